// The attempts a request is given, with a stand-in for the request and for
// the caller's question: which attempts are made (through the proxy or
// directly), when the caller is asked, and the outcome record they end
// with, which carries a refused certificate or a cancel by itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "basalt/registry.h"
#include "iscript/uninstall/http/http.h"

namespace
{

const char SETTINGS[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// What the stand-ins answer, in order, and what they were asked.
struct Exchanges {
    std::vector<HttpResult> results;
    std::vector<int> answers;
    std::vector<int> viaProxy; // one entry per attempt
    size_t asked = 0;
};

int Attempt(void *context, int useProxy, HttpResult *result)
{
    Exchanges *run = (Exchanges *)context;
    size_t made = run->viaProxy.size();
    run->viaProxy.push_back(useProxy);
    *result = made < run->results.size() ? run->results[made] : HttpResult{HTTP_UNREACHABLE, 0};
    return result->outcome == HTTP_DONE;
}

int AskAgain(void *context)
{
    Exchanges *run = (Exchanges *)context;
    return run->asked < run->answers.size() && run->answers[run->asked++];
}

class AttemptsTest : public ::testing::Test
{
  protected:
    void SetUp() override { RegRemoveKey(REG_ROOT_CURRENT_USER, SETTINGS); }
    void TearDown() override { RegRemoveKey(REG_ROOT_CURRENT_USER, SETTINGS); }

    void SetProxy(const char *server, const char *overrideList = nullptr)
    {
        RegKey key = 0;
        ASSERT_EQ(RegCreate(&key, REG_ROOT_CURRENT_USER, SETTINGS), 1);
        RegSetInt32(key, "ProxyEnable", 1);
        RegSetString(key, "ProxyServer", server);
        if (overrideList)
            RegSetString(key, "ProxyOverride", overrideList);
        RegClose(&key);
    }
};

struct AttemptsCase {
    const char *name;
    int proxy; // the settings name a proxy
    std::vector<HttpResult> results;
    std::vector<int> answers;
    std::vector<int> viaProxy;
    size_t asked;
    HttpResult result;
};

TEST_F(AttemptsTest, TheOutcomeDecidesWhetherToTryAgain)
{
    const HttpResult unreachable = {HTTP_UNREACHABLE, 0}, done = {HTTP_DONE, 200};
    const AttemptsCase cases[] = {
        {"direct at once", 0, {done}, {}, {0}, 0, done},
        {"the user gives up", 0, {unreachable}, {0}, {0}, 1, unreachable},
        {"again until done", 0, {unreachable, {HTTP_SERVER_ERROR, 404}, done}, {1, 1}, {0, 0, 0}, 2, done},
        {"the server's error is kept", 0, {{HTTP_SERVER_ERROR, 500}}, {0}, {0}, 1, {HTTP_SERVER_ERROR, 500}},
        {"proxy, then direct", 1, {unreachable, done}, {}, {1, 0}, 0, done},
        {"proxy, direct, asked", 1, {unreachable, unreachable, done}, {1}, {1, 0, 0}, 1, done},
        // Outcomes that no further attempt can change end the attempts
        // without a question.
        {"certificate through the proxy",
         1,
         {{HTTP_UNVERIFIED_CERTIFICATE, 0}},
         {1},
         {1},
         0,
         {HTTP_UNVERIFIED_CERTIFICATE, 0}},
        {"certificate directly",
         0,
         {{HTTP_UNVERIFIED_CERTIFICATE, 0}},
         {1},
         {0},
         0,
         {HTTP_UNVERIFIED_CERTIFICATE, 0}},
        {"cancelled", 1, {unreachable, {HTTP_CANCELLED, 0}}, {1}, {1, 0}, 0, {HTTP_CANCELLED, 0}},
        {"name refused", 0, {{HTTP_REFUSED_NAME, 0}}, {1}, {0}, 0, {HTTP_REFUSED_NAME, 0}},
        // A server's refusal is final, through the proxy too: a request
        // with a body is not sent to it a second time. The proxy's own
        // refusal comes as the server not reached, and the direct attempt
        // follows.
        {"refused directly", 0, {{HTTP_REFUSED, 404}}, {1}, {0}, 0, {HTTP_REFUSED, 404}},
        {"refused through the proxy", 1, {{HTTP_REFUSED, 403}, done}, {1}, {1}, 0, {HTTP_REFUSED, 403}},
        {"the proxy's refusal, then the server's",
         1,
         {{HTTP_UNREACHABLE, 502}, {HTTP_REFUSED, 404}},
         {1},
         {1, 0},
         0,
         {HTTP_REFUSED, 404}},
        {"refused after asking",
         0,
         {unreachable, {HTTP_REFUSED, 301}},
         {1, 1},
         {0, 0},
         1,
         {HTTP_REFUSED, 301}},
    };
    for (const AttemptsCase &c : cases) {
        RegRemoveKey(REG_ROOT_CURRENT_USER, SETTINGS);
        if (c.proxy)
            SetProxy("127.0.0.1:3128");
        Url url;
        SplitUrl("http://updates.example.test/v.txt", &url);
        Exchanges run;
        run.results = c.results;
        run.answers = c.answers;
        HttpResult result = {-1, -1};
        int proxyFailed = 0;
        int done = HttpAttempts("phase %d\n", &url, &proxyFailed, Attempt, AskAgain, &run, &result);
        EXPECT_EQ(run.viaProxy, c.viaProxy) << c.name;
        EXPECT_EQ(run.asked, c.asked) << c.name;
        EXPECT_EQ(result.outcome, c.result.outcome) << c.name;
        EXPECT_EQ(result.status, c.result.status) << c.name;
        EXPECT_EQ(done, c.result.outcome == HTTP_DONE) << c.name;
    }
}

// The proxy phase follows the URL's scheme: an "https://" URL with only an
// "http=" entry goes directly.
TEST_F(AttemptsTest, TheProxyPhaseOnlyWithAProxyForTheScheme)
{
    SetProxy("http=127.0.0.1:3128");
    const struct {
        const char *url;
        std::vector<int> viaProxy;
    } cases[] = {{"http://updates.example.test/v.txt", {1, 0}}, {"https://updates.example.test/v.txt", {0}}};
    for (const auto &c : cases) {
        Url url;
        SplitUrl(c.url, &url);
        Exchanges run;
        run.answers = {0};
        HttpResult result;
        int proxyFailed = 0;
        HttpAttempts("phase %d\n", &url, &proxyFailed, Attempt, AskAgain, &run, &result);
        EXPECT_EQ(run.viaProxy, c.viaProxy) << c.url;
    }
}

// A proxy that failed once is not tried again by the run's later requests;
// one that worked, or failed by the server behind it being refused for a
// reason no attempt changes, still is.
TEST_F(AttemptsTest, AFailedProxyIsLeftOutForTheRestOfTheRun)
{
    SetProxy("127.0.0.1:3128");
    const HttpResult unreachable = {HTTP_UNREACHABLE, 0}, done = {HTTP_DONE, 200};
    const struct {
        const char *name;
        std::vector<HttpResult> first;
        std::vector<int> firstViaProxy;
        int failed;
        std::vector<int> secondViaProxy; // the next request, which the stand-in leaves unanswered
    } cases[] = {
        {"unreachable", {unreachable, done}, {1, 0}, 1, {0}},
        {"a server error", {{HTTP_SERVER_ERROR, 502}, done}, {1, 0}, 1, {0}},
        {"done", {done}, {1}, 0, {1, 0}},
        {"a refused certificate", {{HTTP_UNVERIFIED_CERTIFICATE, 0}}, {1}, 0, {1, 0}},
    };
    for (const auto &c : cases) {
        Url url;
        SplitUrl("http://updates.example.test/v.txt", &url);
        int proxyFailed = 0;
        Exchanges first;
        first.results = c.first;
        HttpResult result;
        HttpAttempts("phase %d\n", &url, &proxyFailed, Attempt, AskAgain, &first, &result);
        EXPECT_EQ(first.viaProxy, c.firstViaProxy) << c.name;
        EXPECT_EQ(proxyFailed, c.failed) << c.name;
        Exchanges second;
        HttpAttempts("phase %d\n", &url, &proxyFailed, Attempt, AskAgain, &second, &result);
        EXPECT_EQ(second.viaProxy, c.secondViaProxy) << c.name;
    }
}

// Hosts that "ProxyOverride" names go directly, the others through the proxy.
TEST_F(AttemptsTest, HostsOfTheOverrideListGoDirectly)
{
    SetProxy("127.0.0.1:3128", "<local>;*.intranet.test");
    const struct {
        const char *url;
        std::vector<int> viaProxy;
    } cases[] = {
        {"http://localhost:8080/v.txt", {0}},
        {"http://127.0.0.1/v.txt", {0}},
        {"http://files.intranet.test/v.txt", {0}},
        {"http://updates.example.test/v.txt", {1, 0}},
    };
    for (const auto &c : cases) {
        Url url;
        SplitUrl(c.url, &url);
        Exchanges run;
        HttpResult result;
        int proxyFailed = 0;
        HttpAttempts("phase %d\n", &url, &proxyFailed, Attempt, AskAgain, &run, &result);
        EXPECT_EQ(run.viaProxy, c.viaProxy) << c.url;
    }
}

} // namespace

// The texts of an HTTP request, from the URL's record: host part, target
// and Host line, the request header (as sent directly and through a proxy),
// the proxy entry of the Internet settings and its form in the log, and the
// user-agent texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "iscript/uninstall/http/http.h"

namespace
{

Url Split(const char *url)
{
    Url record;
    SplitUrl(url, &record);
    return record;
}

TEST(HttpRequestTarget, HostPartEndsInASlashWithoutThePort)
{
    struct Case {
        const char *url, *hostPart, *path, *proxied;
    } cases[] = {
        {"http://updates.example.test/tidemark/version.txt", "http://updates.example.test/",
         "/tidemark/version.txt", "http://updates.example.test/tidemark/version.txt"},
        {"http://127.0.0.1:8080/v.txt", "http://127.0.0.1/", "/v.txt", "http://127.0.0.1:8080/v.txt"},
        {"http://127.0.0.1:8080", "http://127.0.0.1/", "", "http://127.0.0.1:8080"},
        {"http://updates.example.test", "http://updates.example.test/", "", "http://updates.example.test"},
        {"updates.example.test/v.txt", "updates.example.test/", "/v.txt", "updates.example.test/v.txt"},
        // The first ':' of the host cuts it; "b:81" is no port.
        {"http://a:b:81/x", "http://a/", "/x", "http://a/x"},
        // The scheme's own port is not repeated, credentials never go out.
        {"http://jane:s3cret@updates.example.test:80/v.txt?x=1#top", "http://updates.example.test/",
         "/v.txt?x=1", "http://updates.example.test/v.txt?x=1"},
    };
    for (const Case &c : cases) {
        Url url = Split(c.url);
        char hostPart[HTTP_TARGET_SIZE], path[HTTP_TARGET_SIZE], proxied[HTTP_TARGET_SIZE];
        EXPECT_EQ(HttpHostPart(&url, hostPart, sizeof hostPart), 1);
        EXPECT_EQ(HttpRequestTarget(&url, 0, path, sizeof path), 1);
        EXPECT_EQ(HttpRequestTarget(&url, 1, proxied, sizeof proxied), 1);
        EXPECT_STREQ(hostPart, c.hostPart) << c.url;
        EXPECT_STREQ(path, c.path) << c.url;
        EXPECT_STREQ(proxied, c.proxied) << c.url;
    }
}

// Blanks and bytes outside the URL alphabet go out as %XX, in the path
// and the query alike; what is already encoded, and the delimiters, stay.
TEST(HttpRequestTarget, BytesOutsideTheUrlAlphabetArePercentEncoded)
{
    struct Case {
        const char *url, *path, *proxied;
    } cases[] = {
        {"http://h.example/tidemark notes/version.txt", "/tidemark%20notes/version.txt",
         "http://h.example/tidemark%20notes/version.txt"},
        {"http://h.example/a%20b/c.txt?q=a b&r=\"x\"", "/a%20b/c.txt?q=a%20b&r=%22x%22",
         "http://h.example/a%20b/c.txt?q=a%20b&r=%22x%22"},
        {"http://h.example/\xC3\xA9t\xC3\xA9/<{|}>\\^`.exe", "/%C3%A9t%C3%A9/%3C%7B%7C%7D%3E%5C%5E%60.exe",
         "http://h.example/%C3%A9t%C3%A9/%3C%7B%7C%7D%3E%5C%5E%60.exe"},
        {"http://h.example/-._~:@!$&'()*+,;=/x?a=/b", "/-._~:@!$&'()*+,;=/x?a=/b",
         "http://h.example/-._~:@!$&'()*+,;=/x?a=/b"},
    };
    for (const Case &c : cases) {
        Url url = Split(c.url);
        char path[HTTP_TARGET_SIZE], proxied[HTTP_TARGET_SIZE];
        EXPECT_EQ(HttpRequestTarget(&url, 0, path, sizeof path), 1) << c.url;
        EXPECT_EQ(HttpRequestTarget(&url, 1, proxied, sizeof proxied), 1) << c.url;
        EXPECT_STREQ(path, c.path) << c.url;
        EXPECT_STREQ(proxied, c.proxied) << c.url;
    }
}

// A URL of blanks only fits the target's room encoded, and a room too small
// for the encoded target refuses it whole rather than cut an escape.
TEST(HttpRequestTarget, TheEncodedTargetFitsOrIsRefused)
{
    const std::string blanks = "http://h.example/" + std::string(URL_TEXT_SIZE - 1 - 17, ' ');
    Url url = Split(blanks.c_str());
    ASSERT_EQ(url.cut, 0);
    char target[HTTP_TARGET_SIZE];
    ASSERT_EQ(HttpRequestTarget(&url, 1, target, sizeof target), 1);
    EXPECT_EQ(std::strlen(target), 16 + 1 + 3 * (URL_TEXT_SIZE - 1 - 17));
    char small[12];
    EXPECT_EQ(HttpPercentEncode("/a b", small, 5), 0);
    EXPECT_STREQ(small, "/a");
    EXPECT_EQ(HttpPercentEncode("/a b", small, 7), 1);
    EXPECT_STREQ(small, "/a%20b");
}

TEST(HttpFormatRequest, AUrlOfAtMost319Characters)
{
    const std::string start = "http://h.example/";
    const std::string longest = start + std::string(URL_TEXT_SIZE - 1 - start.size(), 'x');
    Url url;
    ASSERT_EQ(SplitUrl(longest.c_str(), &url), 1);
    char buffer[2048];
    int length;
    ASSERT_EQ(HttpFormatRequest(buffer, sizeof buffer, &url, 0, "GET", nullptr, 0, &length), 1);
    EXPECT_EQ(std::string(buffer, (size_t)length),
              "GET " + longest.substr(start.size() - 1) + " HTTP/1.0\r\nHost: h.example\r\n" +
                  "Accept-Encoding: identity\r\nConnection: close\r\n\r\n");

    const std::string tooLong = longest + "x";
    EXPECT_EQ(SplitUrl(tooLong.c_str(), &url), 0);
    EXPECT_EQ(url.cut, 1);
}

TEST(HttpFormatRequest, NoHostNoRequest)
{
    Url url = Split("http://:8080/v.txt");
    char buffer[256];
    int length = -1;
    EXPECT_EQ(HttpFormatRequest(buffer, sizeof buffer, &url, 0, "GET", nullptr, 0, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_STREQ(buffer, "");
}

TEST(HttpHostLine, TheHostAndAPortOtherThanTheSchemes)
{
    struct Case {
        const char *url, *host;
        int found;
    } cases[] = {
        {"http://updates.example.test/tidemark/version.txt", "updates.example.test", 1},
        {"http://127.0.0.1:8080/v.txt", "127.0.0.1:8080", 1},
        {"http://127.0.0.1:8080", "127.0.0.1:8080", 1},
        {"http://updates.example.test:80/v.txt", "updates.example.test", 1}, // the scheme's own port
        {"HTTP://updates.example.test:80/v.txt", "updates.example.test", 1},
        {"https://updates.example.test/v.txt", "updates.example.test", 1},
        {"https://updates.example.test:8443/v.txt", "updates.example.test:8443", 1},
        {"https://updates.example.test:443/v.txt", "updates.example.test", 1},
        {"http://updates.example.test:0/v.txt", "updates.example.test", 1}, // port 0 is none
        {"http://jane:s3cret@updates.example.test:81/v.txt", "updates.example.test:81", 1},
        {"updates.example.test:81/v.txt", "updates.example.test:81", 1},
        {"http://localhost/tidemark/v.txt", "localhost", 1},
        {"http://localhost:8080/tidemark/v.txt", "localhost:8080", 1},
        {"http://updates.example.test:/v.txt", "updates.example.test", 1}, // an empty port is none
        {"http://:8080/v.txt", "", 0},
        // The host that is connected to: the one after the last '@'.
        {"http://a@evil.example@updates.example.test/v.txt", "updates.example.test", 1},
        {"http://updates.example.test#@evil.example/", "updates.example.test", 1},
        // An IPv6 address keeps its brackets, with or without a port.
        {"http://[::1]/v.txt", "[::1]", 1},
        {"http://[::1]:8080/v.txt", "[::1]:8080", 1},
        {"https://[2001:db8::7]:443/v.txt", "[2001:db8::7]", 1},
        {"http://[]/v.txt", "", 0},
    };
    for (const Case &c : cases) {
        Url url = Split(c.url);
        char host[HTTP_HOST_LINE_SIZE];
        EXPECT_EQ(HttpHostLine(&url, host, sizeof host), c.found) << c.url;
        EXPECT_STREQ(host, c.host) << c.url;
    }
}

std::string Header(const char *method, const char *target, const char *agent, const char *host, int length,
                   int capacity = 1024)
{
    char buffer[1025];
    std::memset(buffer, '#', sizeof buffer);
    int headerLength = -1;
    int fitted = HttpFormatHeader(buffer, capacity, method, target, agent, host, length, &headerLength);
    EXPECT_EQ(buffer[capacity], '#') << "written past the capacity";
    EXPECT_EQ(headerLength, (int)std::strlen(buffer));
    return fitted ? std::string(buffer) : "(cut) " + std::string(buffer);
}

TEST(HttpFormatHeader, LinesInTheirOrder)
{
    // Directly: the target is the path.
    EXPECT_EQ(Header("GET", "/v.txt", "Agent (host)", "127.0.0.1", 0),
              "GET /v.txt HTTP/1.0\r\nUser-Agent: Agent (host)\r\nHost: 127.0.0.1\r\n"
              "Accept-Encoding: identity\r\nConnection: close\r\n\r\n");
    // Through a proxy the target is the whole URL; a body length gets its line.
    EXPECT_EQ(Header("POST", "http://reg.example.test:81/post", "Agent", "reg.example.test:81", 42),
              "POST http://reg.example.test:81/post HTTP/1.0\r\nUser-Agent: Agent\r\n"
              "Host: reg.example.test:81\r\nContent-Length: 42\r\nAccept-Encoding: identity\r\nConnection: "
              "close\r\n\r\n");
    // No user agent, no path.
    EXPECT_EQ(Header("GET", "", nullptr, "h.example", 0),
              "GET  HTTP/1.0\r\nHost: h.example\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n");
}

TEST(HttpFormatHeader, RefusedWhenTheCapacityIsTooSmall)
{
    std::string header = Header("GET", "/v.txt", nullptr, "h.example.test", 0, 40);
    EXPECT_EQ(header.substr(0, 6), "(cut) ");
    EXPECT_EQ(header.size() - 6, 39u);
}

// One rule for both schemes: the scheme's own entry, else the common proxy
// (the first entry), and no proxy when the first entry is another
// protocol's.
TEST(HttpProxy, TheSchemesEntryElseTheCommonProxy)
{
    struct Case {
        const char *entryName, *setting, *proxy;
    } cases[] = {
        {"http=", "proxy.example:3128", "proxy.example:3128"},
        {"http=", "ftp=f.example:21;http=p.example:3128;https=s.example:443", "p.example:3128"},
        {"http=", "HTTP=p.example:3128", "p.example:3128"},
        // Without "http=" the first entry is used unchanged.
        {"http=", "a.example:1;b.example:2", "a.example:1"},
        {"http=", "jane:pa=ss@p.example:3128", "jane:pa=ss@p.example:3128"},
        // Entries for other protocols only: plain HTTP goes directly, not to a
        // host named "https=s.example".
        {"http=", "https=s.example:443", ""},
        {"http=", "ftp=f.example:21;https=s.example:443", ""},
        {"https=", "ftp=127.0.0.1:1;http=127.0.0.1:8080;https=127.0.0.1:8443", "127.0.0.1:8443"},
        {"https=", "HTTPS=proxy.example:3128;http=other:80", "proxy.example:3128"},
        {"https=", "proxy.example:3128", "proxy.example:3128"},
        {"https=", "proxy.example:3128;other:1", "proxy.example:3128"},
        {"https=", "http=127.0.0.1:8080;ftp=127.0.0.1:21", ""},
        {"https=", "", ""},
    };
    for (const Case &c : cases) {
        char proxy[HTTP_PROXY_SIZE];
        std::strcpy(proxy, c.setting);
        EXPECT_EQ(HttpProxyEntry(proxy, c.entryName), 1);
        EXPECT_STREQ(proxy, c.proxy) << c.entryName << " " << c.setting;
    }
}

TEST(HttpProxy, CredentialsStayOutOfTheLog)
{
    struct Case {
        const char *proxy, *shown;
    } cases[] = {
        {"p.example:3128", "p.example:3128"},
        {"jane:s3cret@p.example:3128", "***@p.example:3128"},
        {"http://jane:s3cret@p.example:3128", "http://***@p.example:3128"},
        {"jane:p@ss/w:rd@p.example:3128", "***@p.example:3128"},
    };
    for (const Case &c : cases) {
        char shown[HTTP_PROXY_SIZE];
        HttpProxyForLog(c.proxy, shown, sizeof shown);
        EXPECT_STREQ(shown, c.shown) << c.proxy;
    }
}

// A URL in the log as the proxy is: its user information is "***", an '@'
// after the host (in the path or query) leaves it as it is.
TEST(SplitUrl, CredentialsStayOutOfTheShownUrl)
{
    struct Case {
        const char *url, *shown;
    } cases[] = {
        {"http://dl.example/setup.exe", "http://dl.example/setup.exe"},
        {"http://jane:s3cret@dl.example/setup.exe", "http://***@dl.example/setup.exe"},
        {"https://jane@dl.example:8443/v.txt?u=a@b", "https://***@dl.example:8443/v.txt?u=a@b"},
        {"http://a:b@c@dl.example/x@y.exe", "http://***@dl.example/x@y.exe"},
        {"http://@dl.example/", "http://***@dl.example/"},
        {"jane:s3cret@dl.example/setup.exe", "***@dl.example/setup.exe"},
        {"http://dl.example/mail@me.exe", "http://dl.example/mail@me.exe"},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(Split(c.url).shown, c.shown) << c.url;
}

// The hosts a "ProxyOverride" list sends past the proxy, as Windows' own
// clients read it.
TEST(HttpProxy, OverrideListSendsMatchingHostsPastTheProxy)
{
    struct Case {
        const char *list, *host;
        int bypassed;
    } cases[] = {
        {"", "localhost", 0},
        {"<local>", "localhost", 1},
        {"<local>", "intranet", 1},
        {"<LOCAL>", "intranet", 1},
        {"<local>", "127.0.0.1", 1},
        {"<local>", "127.8.9.10", 1},
        {"<local>", "::1", 1},
        {"<local>", "128.0.0.1", 0},
        {"<local>", "updates.example.test", 0},
        {"<local>", "fe80::1", 0},
        {"localhost", "LocalHost", 1},
        {"localhost", "localhost.example", 0},
        {"local", "localhost", 0},
        {"*.example.test", "updates.example.test", 1},
        {"*.example.test", "example.test", 0},
        {"*.example.test", "updates.example.test.evil", 0},
        {"upd*.test", "updates.example.test", 1},
        {"*", "anything.at.all", 1},
        {"10.*", "10.1.2.3", 1},
        {"10.*", "110.1.2.3", 0},
        {"[::1]", "::1", 1},
        {"a.example;b.example", "b.example", 1},
        {"a.example; b.example ;", "b.example", 1},
        {";;", "b.example", 0},
        {"<local>;localhost;127.0.0.1", "127.0.0.1", 1},
        {"a.example;<local>", "updates.example.test", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HttpProxyBypassed(c.list, c.host), c.bypassed) << "'" << c.list << "' " << c.host;
}

TEST(HttpUserAgent, PrefixProgramAndMakerHost)
{
    char agent[USER_AGENT_SIZE];
    EXPECT_EQ(HttpUserAgent(agent, sizeof agent, "Corvane Update Check %s (", "Uninstall"), 1);
    EXPECT_EQ(std::string(agent), std::string("Corvane Update Check Uninstall (") + MAKER_WEB_HOST + ")");
    char small[20];
    EXPECT_EQ(HttpUserAgent(small, sizeof small, "Corvane Update Check %s (", "Uninstall"), 0);
    EXPECT_STREQ(small, "Corvane Update Chec");
}

} // namespace

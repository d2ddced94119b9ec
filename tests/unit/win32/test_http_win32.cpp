// The HTTP client under Wine: the request a loopback peer receives directly
// and through the proxy that HKEY_CURRENT_USER's Internet settings name, the
// proxy rules, the failures with their log lines and outcomes, and how much
// of a reply the update check keeps.
#include "loopback_peer.h"

#include <cstring>
#include <string>

#include "basalt/socket.h"
#include "basalt/tls.h"
#include "iscript/uninstall/update/update.h"
#include "unit/portable/log_capture.h"

namespace
{

const char SETTINGS[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char AGENT[] = "Corvane Update Check Uninstall (test)";
const int BUFFER_SIZE = 20480;

class HttpTest : public LoggedTest
{
  protected:
    void SetUp() override
    {
        StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
        ASSERT_EQ(NetStartup(), 1);
        RegDeleteKeyA(HKEY_CURRENT_USER, SETTINGS);
    }
    void TearDown() override
    {
        RegDeleteKeyA(HKEY_CURRENT_USER, SETTINGS);
        NetShutdown();
        LoggedTest::TearDown();
    }

    void SetProxy(DWORD enable, const std::string &server)
    {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, SETTINGS, 0, NULL, 0, KEY_ALL_ACCESS, NULL, &key, NULL),
                  0);
        RegSetValueExA(key, "ProxyEnable", 0, REG_DWORD, (const BYTE *)&enable, sizeof enable);
        RegSetValueExA(key, "ProxyServer", 0, REG_SZ, (const BYTE *)server.c_str(), (DWORD)server.size() + 1);
        RegCloseKey(key);
    }

    static int TakeAll(void *, const ResponseReader *, const char *, int) { return 1; }
    static int AnyAnswer(void *, const ResponseReader *) { return 1; }
    static int RefuseErrors(void *, const ResponseReader *reader) { return reader->header.status == 200; }

    // One GET exchange that takes whatever comes back: 1 once the request
    // went out and the reply was read; its outcome in result.
    int Request(const std::string &url, int useProxy, HttpResult *result = nullptr)
    {
        Url record;
        SplitUrl(url.c_str(), &record);
        const ResponseSink sink = {TakeAll, AnyAnswer, NULL, 1};
        const HttpRequest request = {&record,  "GET",  AGENT,       NULL,  0,
                                     useProxy, buffer, BUFFER_SIZE, &sink, NULL};
        HttpResult own;
        return HttpExchange(&request, result ? result : &own);
    }

    // The update check's attempt on url; its outcome.
    HttpResult Check(const std::string &url, int capacity)
    {
        InstallScript script = {};
        UpdateRequest request = {&script, {}, buffer, capacity, "again?"};
        SplitUrl(url.c_str(), &request.url);
        HttpResult result = {-1, -1};
        UpdateCheck(&request, 0, &result);
        return result;
    }

    bool Logged(const std::string &line) { return LogContent().find(LogLines(line)) != std::string::npos; }

    char buffer[BUFFER_SIZE];
};

TEST_F(HttpTest, DirectRequestWithoutProxySettings)
{
    LoopbackPeer peer;
    peer.Serve(LoopbackPeer::REPLY_AND_CLOSE);
    ASSERT_EQ(Request(peer.Url("/tidemark/version.txt"), 1), 1);
    std::string expected = "GET /tidemark/version.txt HTTP/1.0\r\nUser-Agent: " + std::string(AGENT) +
                           "\r\nHost: 127.0.0.1:" + std::to_string(peer.port) +
                           "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(peer.Request(), expected);
    EXPECT_TRUE(Logged("Contacting 'http://127.0.0.1/' '/tidemark/version.txt'\n"));
    EXPECT_TRUE(Logged("Proxy Disabled (0x00000000) : None\n"));
}

TEST_F(HttpTest, ThroughTheHttpEntryOfTheProxySetting)
{
    LoopbackPeer proxy;
    proxy.Serve(LoopbackPeer::REPLY_AND_CLOSE);
    std::string entry = "127.0.0.1:" + std::to_string(proxy.port);
    SetProxy(1, "ftp=127.0.0.1:1;http=" + entry + ";https=127.0.0.1:2");
    ASSERT_EQ(Request("http://updates.example.test:81/v.txt", 1), 1);
    // The whole URL is the target; the Host line names the URL's host and port.
    EXPECT_EQ(
        proxy.Request(),
        "GET http://updates.example.test:81/v.txt HTTP/1.0\r\nUser-Agent: " + std::string(AGENT) +
            "\r\nHost: updates.example.test:81\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(Logged("Proxy Enabled (0x00000001) : " + entry + "\n"));
}

TEST_F(HttpTest, DirectWhenTheProxyIsOffOrNotAsked)
{
    LoopbackPeer proxy;
    std::string entry = "127.0.0.1:" + std::to_string(proxy.port);
    struct Case {
        DWORD enable;
        int useProxy;
    } cases[] = {{0, 1}, {1, 0}};
    for (const Case &c : cases) {
        SetProxy(c.enable, entry);
        LoopbackPeer server;
        server.Serve(LoopbackPeer::REPLY_AND_CLOSE);
        ASSERT_EQ(Request(server.Url("/v.txt"), c.useProxy), 1);
        EXPECT_EQ(server.Request().substr(0, 20), "GET /v.txt HTTP/1.0\r");
    }
    EXPECT_EQ(LogContent().find("Proxy Enabled"), std::string::npos);
    EXPECT_TRUE(Logged("Proxy Disabled (0x00000000) : None\n"));
}

TEST_F(HttpTest, ProxyCredentialsAreNotLogged)
{
    LoopbackPeer proxy;
    proxy.Serve(LoopbackPeer::REPLY_AND_CLOSE);
    SetProxy(1, "jane:s3cret@127.0.0.1:" + std::to_string(proxy.port));
    ASSERT_EQ(Request("http://updates.example.test/v.txt", 1), 1);
    EXPECT_EQ(proxy.Request().substr(0, 38), "GET http://updates.example.test/v.txt ");
    EXPECT_TRUE(Logged("Proxy Enabled (0x00000001) : ***@127.0.0.1:" + std::to_string(proxy.port) + "\n"));
    EXPECT_EQ(LogContent().find("s3cret"), std::string::npos);
}

TEST_F(HttpTest, FailuresNameTheCallersUrl)
{
    int refused = LoopbackPeer::RefusedPort();
    SetProxy(1, "127.0.0.1:" + std::to_string(refused));
    EXPECT_EQ(Request("http://updates.example.test/v.txt", 1), 0);
    EXPECT_TRUE(Logged("Unable to connect to machine 127.0.0.1:" + std::to_string(refused) +
                       " for URL 'http://updates.example.test/v.txt'\n"));

    EXPECT_EQ(Request("http://no-such-host.invalid/v.txt", 0), 0);
    EXPECT_TRUE(Logged("Unable to get machine for URL 'http://no-such-host.invalid/v.txt'\n"));
}

// The check's reading: nothing received fails the attempt; a reply longer
// than the buffer is kept up to its last byte but one, which ends the text.
TEST_F(HttpTest, TheCheckReadsNoMoreThanItsBufferHolds)
{
    const int CAPACITY = 256;
    const std::string shortReply = "HTTP/1.0 200 OK\r\n\r\n\x16"
                                   "1Brightwater Labs Tidemark Notes\x16"
                                   "0";
    struct Case {
        std::string reply;
        int result;
        std::string text;
    } cases[] = {
        {"", 0, ""},
        {shortReply, 1, shortReply},
        {std::string(4 * CAPACITY, 'r'), 1, std::string(CAPACITY - 1, 'r')},
    };
    for (const Case &c : cases) {
        LoopbackPeer peer;
        peer.Serve(LoopbackPeer::REPLY_AND_CLOSE, c.reply);
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(Check(peer.Url("/v.txt"), CAPACITY).outcome == HTTP_DONE, c.result) << c.reply.size();
        if (c.result)
            EXPECT_EQ(std::string(buffer), c.text) << c.reply.size();
        EXPECT_EQ(buffer[CAPACITY], '#') << "written past the capacity";
    }
}

// The host connected to is the one the Host line names and the target
// leaves out, whatever user information comes before it.
TEST_F(HttpTest, TheHostLineNamesTheHostConnectedTo)
{
    LoopbackPeer peer;
    peer.Serve(LoopbackPeer::REPLY_AND_CLOSE);
    std::string authority = "127.0.0.1:" + std::to_string(peer.port);
    ASSERT_EQ(Request("http://jane@evil.example@" + authority + "/v.txt?x=1#top", 0), 1);
    EXPECT_EQ(peer.Request(), "GET /v.txt?x=1 HTTP/1.0\r\nUser-Agent: " + std::string(AGENT) + "\r\nHost: " +
                                  authority + "\r\nAccept-Encoding: identity\r\nConnection: close\r\n\r\n");
}

int CancelAlways(void)
{
    return 1;
}

// What an exchange came to, in its record: the caller decides what to ask
// or tell from it.
TEST_F(HttpTest, TheOutcomeOfAnExchange)
{
    const int CAPACITY = 4096;
    struct Case {
        const char *name;
        const char *reply;
        int outcome, status, refusal;
    } cases[] = {
        {"done", "HTTP/1.0 200 OK\r\n\r\nversion", HTTP_DONE, 200, REFUSAL_STATUS},
        {"an old server's reply", "version", HTTP_DONE, 0, REFUSAL_STATUS},
        // A server's refusal is final, and says what it was.
        {"not found", "HTTP/1.0 404 Not Found\r\n\r\n", HTTP_REFUSED, 404, REFUSAL_STATUS},
        {"a redirect to a file", "HTTP/1.0 302 Found\r\nLocation: file:///C:/x.exe\r\n\r\n", HTTP_REFUSED,
         302, REFUSAL_REDIRECT},
        {"a coding not asked for", "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n\x1f\x8b", HTTP_REFUSED,
         200, REFUSAL_CODING},
        {"a bad length", "HTTP/1.0 200 OK\r\nContent-Length: x\r\n\r\n", HTTP_SERVER_ERROR, 200,
         REFUSAL_STATUS},
        {"chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\nversion\r\n0\r\n\r\n",
         HTTP_DONE, 200, REFUSAL_STATUS},
        {"chunks cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7\r\nver",
         HTTP_SERVER_ERROR, 200, REFUSAL_STATUS},
        {"no reply", "", HTTP_UNREACHABLE, 0, REFUSAL_STATUS},
    };
    for (const Case &c : cases) {
        LoopbackPeer peer;
        peer.Serve(LoopbackPeer::REPLY_AND_CLOSE, c.reply);
        HttpResult result = Check(peer.Url("/v.txt"), CAPACITY);
        EXPECT_EQ(result.outcome, c.outcome) << c.name;
        EXPECT_EQ(result.status, c.status) << c.name;
        if (c.outcome == HTTP_REFUSED)
            EXPECT_EQ(result.refusal, c.refusal) << c.name;
    }

    EXPECT_EQ(
        Check("http://127.0.0.1:" + std::to_string(LoopbackPeer::RefusedPort()) + "/v.txt", CAPACITY).outcome,
        HTTP_UNREACHABLE);

    // The wait hook that asks to cancel makes it a cancel, wherever the
    // exchange was.
    LoopbackPeer silent;
    silent.Serve(LoopbackPeer::STAY_SILENT);
    SocketSetWaitHook(CancelAlways);
    HttpResult result = Check(silent.Url("/v.txt"), CAPACITY);
    SocketSetWaitHook(NULL);
    silent.Release();
    EXPECT_EQ(result.outcome, HTTP_CANCELLED);
}

// Through the proxy a plain request's answer may be the proxy's own: when
// it did not pass the request on, the server counts as not reached (the
// direct attempt follows); every other refusal is the server's, relayed,
// and final. A gateway's 502 or 504 may come after the server took the
// request, so a POST ends with it and is never sent again. Directly every
// refusal is the server's.
TEST_F(HttpTest, TheProxysOwnRefusalsAreTheServerNotReached)
{
    struct Case {
        const char *reply;
        const char *method;
        int useProxy, outcome, status;
    } cases[] = {
        {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n", "POST", 1, HTTP_UNREACHABLE, 407},
        {"HTTP/1.0 407 Proxy Authentication Required\r\n\r\n", "GET", 1, HTTP_UNREACHABLE, 407},
        {"HTTP/1.0 502 Bad Gateway\r\n\r\n", "GET", 1, HTTP_UNREACHABLE, 502},
        {"HTTP/1.0 504 Gateway Timeout\r\n\r\n", "GET", 1, HTTP_UNREACHABLE, 504},
        {"HTTP/1.0 502 Bad Gateway\r\n\r\n", "POST", 1, HTTP_REFUSED, 502},
        {"HTTP/1.0 504 Gateway Timeout\r\n\r\n", "POST", 1, HTTP_REFUSED, 504},
        {"HTTP/1.0 403 Forbidden\r\n\r\n", "POST", 1, HTTP_REFUSED, 403},
        {"HTTP/1.0 500 Internal Server Error\r\n\r\n", "GET", 1, HTTP_REFUSED, 500},
        {"HTTP/1.0 502 Bad Gateway\r\n\r\n", "GET", 0, HTTP_REFUSED, 502},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.reply);
        LoopbackPeer peer;
        peer.Serve(LoopbackPeer::REPLY_AND_CLOSE, c.reply);
        SetProxy(1, "127.0.0.1:" + std::to_string(peer.port));
        std::string url = c.useProxy ? "http://updates.example.test/v.txt" : peer.Url("/v.txt");
        HttpResult result = {-1, -1, -1};
        Url record;
        SplitUrl(url.c_str(), &record);
        const ResponseSink sink = {TakeAll, RefuseErrors, NULL, 1};
        int post = c.method[0] == 'P';
        const HttpRequest request = {&record,      c.method,   AGENT,  post ? "body" : NULL,
                                     post ? 4 : 0, c.useProxy, buffer, BUFFER_SIZE,
                                     &sink,        NULL};
        EXPECT_EQ(HttpExchange(&request, &result), 0);
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.status, c.status);
    }
}

TEST_F(HttpTest, TlsSendAllOfNothingAndOnAClosedSocket)
{
    NetSocket *socket;
    SocketCreate(&socket);
    EXPECT_EQ(TlsSendAll(socket, "x", 0), 1);
    EXPECT_EQ(TlsSendAll(socket, "x", 1), 0);
    SocketDestroy(&socket);
}

} // namespace

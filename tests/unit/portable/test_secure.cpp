// The texts of HTTPS requests: the URLs that ask for TLS (and their port)
// and the CONNECT request.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "iscript/uninstall/http/http.h"

namespace
{

TEST(HttpIsSecure, OnlyTheHttpsSchemeInAnyCaseWithItsPort)
{
    struct Case {
        const char *url;
        int secure, port;
    } cases[] = {
        {"https://updates.example.test/version.txt", 1, 443},
        {"HTTPS://localhost:8443/version.txt", 1, 8443},
        {"HttpS://updates.example.test", 1, 443},
        {"https://updates.example.test:443/v.txt", 1, 443},
        {"http://localhost/version.txt", 0, 80},
        {"https:/localhost/version.txt", 0, 0},
        {"httpsx://localhost/", 0, 0},
        {"localhost/https://x", 0, 0},
        {"", 0, 0},
    };
    for (const Case &c : cases) {
        Url url;
        SplitUrl(c.url, &url);
        EXPECT_EQ(HttpIsSecure(&url), c.secure) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
    }
}

TEST(HttpFormatConnect, TheTunnelToTheUrlsHostAndPort)
{
    char buffer[256];
    int length = -1;
    Url url;
    SplitUrl("https://jane@localhost:8443/v.txt", &url);
    ASSERT_EQ(HttpFormatConnect(buffer, sizeof buffer, &url, "Agent (x)", &length), 1);
    EXPECT_STREQ(buffer,
                 "CONNECT localhost:8443 HTTP/1.0\r\nHost: localhost:8443\r\nUser-Agent: Agent (x)\r\n\r\n");
    EXPECT_EQ(length, (int)std::strlen(buffer));
    SplitUrl("https://h.example/", &url);
    ASSERT_EQ(HttpFormatConnect(buffer, sizeof buffer, &url, NULL, &length), 1);
    EXPECT_STREQ(buffer, "CONNECT h.example:443 HTTP/1.0\r\nHost: h.example:443\r\n\r\n");
    SplitUrl("https://[::1]:8443/v.txt", &url);
    ASSERT_EQ(HttpFormatConnect(buffer, sizeof buffer, &url, NULL, &length), 1);
    EXPECT_STREQ(buffer, "CONNECT [::1]:8443 HTTP/1.0\r\nHost: [::1]:8443\r\n\r\n");
}

TEST(HttpFormatConnect, ARequestLongerThanTheBufferIsRefusedWithinIt)
{
    const std::string host(120, 'h');
    Url url;
    SplitUrl(("https://" + host + "/").c_str(), &url);
    char buffer[201];
    std::memset(buffer, '#', sizeof buffer);
    int length = -1;
    EXPECT_EQ(HttpFormatConnect(buffer, 200, &url, NULL, &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[200], '#') << "written past the capacity";
}

} // namespace

// The socket layer's parts that need no Winsock: the URL splitter, the
// dotted-quad parser, the error texts, the address codes and the slices of a
// timed wait.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "basalt/socket.h"
#include "log_capture.h"

namespace
{

struct SplitCase {
    const char *url;
    const char *scheme, *host;
    int port;
    const char *directory, *fileName, *user, *password;
};

TEST(SplitUrl, SchemeHostPortPathAndUser)
{
    const SplitCase cases[] = {
        {"http://www.example.com:8080/dir/sub/file.txt", "http", "www.example.com", 8080, "/dir/sub/",
         "file.txt", "", ""},
        // The scheme's default port, its name matched in any case.
        {"HTTP://www.example.com/x", "HTTP", "www.example.com", 80, "/", "x", "", ""},
        {"https://h.example/", "https", "h.example", 443, "/", "", "", ""},
        {"ftp://files.example", "ftp", "files.example", 21, "", "", "", ""},
        {"shout://radio.example/live", "shout", "radio.example", 8000, "/", "live", "", ""},
        {"gopher://old.example/x", "gopher", "old.example", 0, "/", "x", "", ""},
        // A port of 0 counts as none.
        {"http://www.example.com:0/f", "http", "www.example.com", 80, "/", "f", "", ""},
        // A port beyond an int is held at its end rather than wrapped (2^32 + 80 is not 80).
        {"http://www.example.com:4294967376/f", "http", "www.example.com", INT_MAX, "/", "f", "", ""},
        // However many digits the port has, leading zeros included.
        {"http://www.example.com:000000000000000000000000000000008080/f", "http", "www.example.com", 8080,
         "/", "f", "", ""},
        {"http://user:secret@www.example.com:81/f", "http", "www.example.com", 81, "/", "f", "user",
         "secret"},
        {"http://user@www.example.com/f", "http", "www.example.com", 80, "/", "f", "user", ""},
        // More than ten characters before "://" are no scheme: its ':' marks a port of 0.
        {"verylongscheme://host.example/f", "", "verylongscheme", 0, "/", "f", "", ""},
        // The path begins at the first '/' after the first dot.
        {"http://localhost/dir/file.txt", "http", "localhost/dir/file.txt", 80, "", "", "", ""},
        {"http://localhost:8080/v.txt", "http", "localhost", 8080, "", "", "", ""},
        {"http://localhost/a.b/c", "http", "localhost/a.b", 80, "/", "c", "", ""},
        // Proxy texts: a host with or without a port, no scheme.
        {"127.0.0.1:3128", "", "127.0.0.1", 3128, "", "", "", ""},
        {"proxy.example", "", "proxy.example", 0, "", "", "", ""},
        {"", "", "", 0, "", "", "", ""},
    };
    for (const SplitCase &c : cases) {
        char scheme[URL_SCHEME_SIZE], host[URL_HOST_SIZE], directory[40], fileName[40];
        char user[URL_USER_SIZE], password[URL_PASSWORD_SIZE];
        int port = -1;
        EXPECT_EQ(SplitUrl(c.url, scheme, host, &port, directory, sizeof directory, fileName, sizeof fileName,
                           user, password),
                  1);
        EXPECT_STREQ(scheme, c.scheme) << c.url;
        EXPECT_STREQ(host, c.host) << c.url;
        EXPECT_EQ(port, c.port) << c.url;
        EXPECT_STREQ(directory, c.directory) << c.url;
        EXPECT_STREQ(fileName, c.fileName) << c.url;
        EXPECT_STREQ(user, c.user) << c.url;
        EXPECT_STREQ(password, c.password) << c.url;
    }
}

TEST(SplitUrl, FieldsAreCutToTheirSizes)
{
    const std::string longHost(200, 'h');
    const std::string longUser(100, 'u'), longPassword(100, 'p');
    const std::string url = "http://" + longUser + ":" + longPassword + "@" + longHost +
                            ".example/a/very/long/directory/name/" + std::string(50, 'f');
    char scheme[URL_SCHEME_SIZE], host[URL_HOST_SIZE + 1], directory[11], fileName[9];
    char user[URL_USER_SIZE + 1], password[URL_PASSWORD_SIZE + 1];
    std::memset(host, '#', sizeof host);
    std::memset(user, '#', sizeof user);
    std::memset(password, '#', sizeof password);
    std::memset(directory, '#', sizeof directory);
    std::memset(fileName, '#', sizeof fileName);
    int port;
    SplitUrl(url.c_str(), scheme, host, &port, directory, 10, fileName, 8, user, password);
    EXPECT_EQ(std::string(host), longHost.substr(0, URL_HOST_SIZE - 1));
    EXPECT_EQ(std::string(user), longUser.substr(0, URL_USER_SIZE - 1));
    EXPECT_EQ(std::string(password), longPassword.substr(0, URL_PASSWORD_SIZE - 1));
    EXPECT_STREQ(directory, "/a/very/l");
    EXPECT_STREQ(fileName, "fffffff");
    // Nothing beyond the fields.
    EXPECT_EQ(host[URL_HOST_SIZE], '#');
    EXPECT_EQ(user[URL_USER_SIZE], '#');
    EXPECT_EQ(password[URL_PASSWORD_SIZE], '#');
    EXPECT_EQ(directory[10], '#');
    EXPECT_EQ(fileName[8], '#');
}

TEST(ParseDottedQuad, PartsDotsAndStrayCharacters)
{
    struct Case {
        const char *text;
        int parsed;
        std::vector<int> bytes;
    } cases[] = {
        {"127.0.0.1", 1, {127, 0, 0, 1}},
        {"300.1.2.256", 1, {44, 1, 2, 0}}, // low eight bits
        {"1.2.3.", 1, {1, 2, 3, 0}},       // an empty part is 0
        {"1..2.3", 1, {1, 0, 2, 3}},
        {"...", 1, {0, 0, 0, 0}},
        {"99999999999999999999.0.0.1", 1, {255, 0, 0, 1}}, // 10^20 - 1, longer than any int
        {"1.2.3", 0, {}},
        {"1.2.3.4.5", 0, {}},
        {"1.2.3.a", 0, {}},
        {"a.1.2.3", 0, {}},
        {"-1.2.3.4", 0, {}},
        {" 1.2.3.4", 0, {}},
        {"", 0, {}},
    };
    for (const Case &c : cases) {
        unsigned char address[IP_ADDRESS_SIZE] = {9, 9, 9, 9};
        EXPECT_EQ(ParseDottedQuad(c.text, address), c.parsed) << c.text;
        std::vector<int> expected = c.parsed ? c.bytes : std::vector<int>{9, 9, 9, 9};
        EXPECT_EQ(std::vector<int>(address, address + IP_ADDRESS_SIZE), expected) << c.text;
    }
}

class NetErrors : public LoggedTest
{
};

TEST_F(NetErrors, TableTextsAndTheUnknownCode)
{
    StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
    EXPECT_STREQ(NetErrorTextOf(0), "No Error");
    EXPECT_STREQ(NetErrorTextOf(10061), "Connection refused");
    EXPECT_STREQ(NetErrorTextOf(10035), "Resource temporarily unavailable");
    EXPECT_STREQ(NetErrorTextOf(11001), "Host not found");
    EXPECT_STREQ(NetErrorTextOf(10092), "WINSOCK.DLL version out of range");
    EXPECT_EQ(LogContent(), "");
    EXPECT_STREQ(NetErrorTextOf(12345), "Unknown error code");
    EXPECT_EQ(LogContent(), LogLines("\nUnknown (12345) (0x00003039)\n"));
}

TEST(SocketAddress, CodesAndAddressBytes)
{
    unsigned char bytes[IP_ADDRESS_SIZE];
    SocketAddressBytes(SOCKET_ADDRESS_BROADCAST, bytes);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{255, 255, 255, 255}));
    SocketAddressBytes(SOCKET_ADDRESS_ANY, bytes);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{0, 0, 0, 0}));
    SocketAddressBytes(SOCKET_ADDRESS_NONE, bytes);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{255, 255, 255, 255}));
    const unsigned char loopback[IP_ADDRESS_SIZE] = {127, 0, 0, 1};
    SocketAddressBytes(loopback, bytes);
    EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{127, 0, 0, 1}));
}

// The (seconds, microseconds) slices of a wait of limitMs.
std::vector<std::pair<long, long>> Slices(int limitMs)
{
    std::vector<std::pair<long, long>> slices;
    int remaining = limitMs;
    do {
        long seconds, microseconds;
        SocketWaitSlice(&remaining, &seconds, &microseconds);
        slices.emplace_back(seconds, microseconds);
    } while (remaining > 0);
    return slices;
}

TEST(SocketWaitSlice, WholeSecondsThenTheRest)
{
    using Slice = std::pair<long, long>;
    EXPECT_EQ(Slices(2500), (std::vector<Slice>{{1, 0}, {1, 0}, {0, 500000}}));
    EXPECT_EQ(Slices(1000), (std::vector<Slice>{{1, 0}}));
    EXPECT_EQ(Slices(999), (std::vector<Slice>{{0, 999000}}));
    EXPECT_EQ(Slices(SOCKET_TIMEOUT_MS), std::vector<Slice>(300, Slice{1, 0}));
}

} // namespace

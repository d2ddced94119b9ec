// The socket layer's parts that need no Winsock: the URL splitter (IPv6
// addresses in brackets included), the dotted-quad parser, the texts of
// addresses and a host's list of them, the error texts, the address codes and the slices of a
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
    const char *path, *fileName, *user, *password;
};

TEST(SplitUrl, SchemeHostPortPathAndUser)
{
    const SplitCase cases[] = {
        {"http://www.example.com:8080/dir/sub/file.txt", "http", "www.example.com", 8080, "/dir/sub/file.txt",
         "file.txt", "", ""},
        // The scheme's default port, its name matched in any case.
        {"HTTP://www.example.com/x", "HTTP", "www.example.com", 80, "/x", "x", "", ""},
        {"https://h.example/", "https", "h.example", 443, "/", "", "", ""},
        {"ftp://files.example", "ftp", "files.example", 21, "", "", "", ""},
        {"shout://radio.example/live", "shout", "radio.example", 8000, "/live", "live", "", ""},
        {"gopher://old.example/x", "gopher", "old.example", 0, "/x", "x", "", ""},
        // A port of 0 counts as none.
        {"http://www.example.com:0/f", "http", "www.example.com", 80, "/f", "f", "", ""},
        // A port beyond an int is held at its end rather than wrapped (2^32 + 80 is not 80).
        {"http://www.example.com:4294967376/f", "http", "www.example.com", INT_MAX, "/f", "f", "", ""},
        // However many digits the port has, leading zeros included.
        {"http://www.example.com:000000000000000000000000000000008080/f", "http", "www.example.com", 8080,
         "/f", "f", "", ""},
        {"http://user:secret@www.example.com:81/f", "http", "www.example.com", 81, "/f", "f", "user",
         "secret"},
        {"http://user@www.example.com/f", "http", "www.example.com", 80, "/f", "f", "user", ""},
        // More than ten characters before "://" are no scheme: its ':' marks a port of 0.
        {"verylongscheme://host.example/f", "", "verylongscheme", 0, "//host.example/f", "f", "", ""},
        // The host ends at the first '/', whatever dots follow.
        {"http://localhost/dir/file.txt", "http", "localhost", 80, "/dir/file.txt", "file.txt", "", ""},
        {"http://localhost:8080/v.txt", "http", "localhost", 8080, "/v.txt", "v.txt", "", ""},
        {"http://localhost/a.b/c", "http", "localhost", 80, "/a.b/c", "c", "", ""},
        // The host follows the last '@' of the authority; the user
        // information before it may hold more.
        {"http://a@b.example@c.example/f", "http", "c.example", 80, "/f", "f", "a@b.example", ""},
        {"http://jane:p@ss@c.example:81/f", "http", "c.example", 81, "/f", "f", "jane", "p@ss"},
        // A '@' after the authority is the path's.
        {"http://c.example/x@evil.example/f", "http", "c.example", 80, "/x@evil.example/f", "f", "", ""},
        // The query and the fragment end the host and the path.
        {"http://c.example?x=/y@evil.example", "http", "c.example", 80, "", "", "", ""},
        {"http://c.example#@evil.example/", "http", "c.example", 80, "", "", "", ""},
        {"http://c.example:81/dl/setup.exe?v=2#top", "http", "c.example", 81, "/dl/setup.exe", "setup.exe",
         "", ""},
        // Proxy texts: a host with or without a port, no scheme.
        {"127.0.0.1:3128", "", "127.0.0.1", 3128, "", "", "", ""},
        {"proxy.example", "", "proxy.example", 0, "", "", "", ""},
        {"", "", "", 0, "", "", "", ""},
    };
    for (const SplitCase &c : cases) {
        Url url;
        url.port = -1;
        EXPECT_EQ(SplitUrl(c.url, &url), 1);
        EXPECT_STREQ(url.text, c.url);
        EXPECT_STREQ(url.scheme, c.scheme) << c.url;
        EXPECT_STREQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_STREQ(url.path, c.path) << c.url;
        EXPECT_STREQ(url.fileName, c.fileName) << c.url;
        EXPECT_STREQ(url.user, c.user) << c.url;
        EXPECT_STREQ(url.password, c.password) << c.url;
        EXPECT_EQ(url.cut, 0) << c.url;
    }
}

// An IPv6 address is written in brackets: its colons are no port's, and the
// host is what the brackets hold. A bracket that is not closed, or text
// between the closing one and the port, is no address of that form.
TEST(SplitUrl, IPv6AddressesInBrackets)
{
    const SplitCase cases[] = {
        {"http://[::1]/v.txt", "http", "::1", 80, "/v.txt", "v.txt", "", ""},
        {"http://[::1]:8080/v.txt", "http", "::1", 8080, "/v.txt", "v.txt", "", ""},
        {"https://[2001:db8::7]", "https", "2001:db8::7", 443, "", "", "", ""},
        {"https://[2001:DB8:0:0:8:800:200C:417A]:8443/d/setup.exe?x", "https", "2001:DB8:0:0:8:800:200C:417A",
         8443, "/d/setup.exe", "setup.exe", "", ""},
        {"http://jane:pw@[::1]:81/f", "http", "::1", 81, "/f", "f", "jane", "pw"},
        {"http://[::ffff:127.0.0.1]:81/f", "http", "::ffff:127.0.0.1", 81, "/f", "f", "", ""},
        {"[::1]:3128", "", "::1", 3128, "", "", "", ""},
        {"http://[]:81/f", "http", "", 81, "/f", "f", "", ""},
        {"http://[::1]x:81/f", "http", "::1", 80, "/f", "f", "", ""},
        {"http://[::1/f", "http", "[", 80, "/f", "f", "", ""},
        {"http://h.example:81]/f", "http", "h.example", 81, "/f", "f", "", ""},
    };
    for (const SplitCase &c : cases) {
        Url url;
        EXPECT_EQ(SplitUrl(c.url, &url), 1);
        EXPECT_STREQ(url.scheme, c.scheme) << c.url;
        EXPECT_STREQ(url.host, c.host) << c.url;
        EXPECT_EQ(url.port, c.port) << c.url;
        EXPECT_STREQ(url.path, c.path) << c.url;
        EXPECT_STREQ(url.fileName, c.fileName) << c.url;
        EXPECT_STREQ(url.user, c.user) << c.url;
        EXPECT_STREQ(url.password, c.password) << c.url;
    }
}

NetAddress Address(int family, std::vector<int> bytes)
{
    NetAddress address = {};
    address.family = family;
    for (size_t i = 0; i < bytes.size(); i++)
        address.bytes[i] = (unsigned char)bytes[i];
    return address;
}

TEST(NetAddressText, DottedQuadsAndShortenedIPv6)
{
    const struct {
        NetAddress address;
        const char *text;
    } cases[] = {
        {Address(NET_FAMILY_IPV4, {127, 0, 0, 1}), "127.0.0.1"},
        {Address(NET_FAMILY_IPV4, {255, 255, 255, 255}), "255.255.255.255"},
        {Address(NET_FAMILY_IPV6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}), "[::1]"},
        {Address(NET_FAMILY_IPV6, {}), "[::]"},
        {Address(NET_FAMILY_IPV6, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}),
         "[2001:db8::7]"},
        {Address(NET_FAMILY_IPV6, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), "[fe80::]"},
        // A single zero group stays; of two equal runs the first is shortened.
        {Address(NET_FAMILY_IPV6, {0, 1, 0, 0, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7}), "[1:0:2:3:4:5:6:7]"},
        {Address(NET_FAMILY_IPV6, {0, 1, 0, 0, 0, 0, 0, 2, 0, 3, 0, 0, 0, 0, 0, 4}), "[1::2:3:0:0:4]"},
        {Address(NET_FAMILY_IPV6, {0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 4}), "[1:0:0:2::4]"},
        {Address(NET_FAMILY_IPV6, {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                   0xff, 0xff, 0xff, 0xff}),
         "[ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff]"},
    };
    for (const auto &c : cases) {
        char text[NET_ADDRESS_TEXT_SIZE];
        EXPECT_EQ(NetAddressText(&c.address, text, sizeof text), 1) << c.text;
        EXPECT_STREQ(text, c.text);
    }
}

// The host keeps every address in order up to its capacity; its address
// field is the first IPv4 one.
TEST(HostAddressAdd, InOrderUpToTheCapacity)
{
    HostAddress host = {};
    const NetAddress v6 = Address(NET_FAMILY_IPV6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    const NetAddress first = Address(NET_FAMILY_IPV4, {127, 0, 0, 1}),
                     second = Address(NET_FAMILY_IPV4, {10, 0, 0, 2});
    EXPECT_EQ(HostAddressAdd(&host, &v6), 1);
    EXPECT_EQ(std::vector<unsigned char>(host.address, host.address + 4), std::vector<unsigned char>(4, 0));
    EXPECT_EQ(HostAddressAdd(&host, &first), 1);
    EXPECT_EQ(HostAddressAdd(&host, &second), 1);
    EXPECT_EQ(host.addressCount, 3);
    EXPECT_EQ(host.addresses[0].family, NET_FAMILY_IPV6);
    EXPECT_EQ(std::memcmp(host.addresses[2].bytes, second.bytes, 4), 0);
    EXPECT_EQ(std::vector<unsigned char>(host.address, host.address + 4),
              std::vector<unsigned char>({127, 0, 0, 1}));
    while (host.addressCount < HOST_ADDRESS_CAPACITY)
        EXPECT_EQ(HostAddressAdd(&host, &second), 1);
    EXPECT_EQ(HostAddressAdd(&host, &v6), 0);
    EXPECT_EQ(host.addressCount, HOST_ADDRESS_CAPACITY);
}

TEST(SplitUrl, TheQueryKeepsItsMarkAndLosesTheFragment)
{
    Url url;
    ASSERT_EQ(SplitUrl("http://c.example/v.txt?product=tidemark&v=1.5#notes", &url), 1);
    EXPECT_STREQ(url.path, "/v.txt");
    EXPECT_STREQ(url.query, "?product=tidemark&v=1.5");
}

TEST(SplitUrl, FieldsAreCutToTheirSizes)
{
    const std::string longHost(200, 'h');
    const std::string longUser(100, 'u'), longPassword(100, 'p');
    const std::string url = "http://" + longUser + ":" + longPassword + "@" + longHost + ".example/f";
    Url record;
    std::memset(&record, '#', sizeof record);
    EXPECT_EQ(SplitUrl(url.c_str(), &record), 0);
    EXPECT_EQ(record.cut, 1);
    EXPECT_EQ(std::string(record.host), longHost.substr(0, URL_HOST_SIZE - 1));
    EXPECT_EQ(std::string(record.user), longUser.substr(0, URL_USER_SIZE - 1));
    EXPECT_EQ(std::string(record.password), longPassword.substr(0, URL_PASSWORD_SIZE - 1));
    EXPECT_STREQ(record.path, "/f");

    // A path that would not fit is cut to its field, the URL text to its own.
    const std::string longPath = "http://h.example/" + std::string(2 * URL_PATH_SIZE, 'd');
    EXPECT_EQ(SplitUrl(longPath.c_str(), &record), 0);
    EXPECT_EQ(std::string(record.text), longPath.substr(0, URL_TEXT_SIZE - 1));
    EXPECT_EQ(std::string(record.path), longPath.substr(16, URL_PATH_SIZE - 1));
    EXPECT_STREQ(record.host, "h.example");

    // The longest URL that fits.
    const std::string longest = "http://h.example/" + std::string(URL_TEXT_SIZE - 1 - 17, 'x');
    EXPECT_EQ(SplitUrl(longest.c_str(), &record), 1);
    EXPECT_EQ(SplitUrl((longest + "x").c_str(), &record), 0);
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

// The receiver's own small parts: whose address is stored, and the texts it
// writes for CSV, JSON, HTML and from Windows-1252.
#include <gtest/gtest.h>

#include <string>

#include "regserver/export.h"
#include "regserver/page.h"
#include "regserver/registration.h"
#include "regserver/server.h"

namespace
{

TEST(Receiver, TheSenderIsTheForwardedOneOnlyFromLoopback)
{
    struct Case {
        const char *peer, *forwardedFor, *sender;
    } cases[] = {
        {"127.0.0.1", "", "127.0.0.1"},
        {"127.0.0.1", "198.51.100.7", "198.51.100.7"},
        {"127.0.0.1", "203.0.113.9, 198.51.100.7", "198.51.100.7"}, // what nginx added, not what came to it
        {"127.0.0.1", " 198.51.100.7 ", "198.51.100.7"},
        {"127.0.0.1", " , ", "127.0.0.1"},
        {"::1", "2001:db8::5", "2001:db8::5"},
        {"::ffff:127.0.0.1", "198.51.100.7", "198.51.100.7"},
        {"192.0.2.44", "198.51.100.7", "192.0.2.44"}, // anyone may claim a header
        {"2001:db8::1", "198.51.100.7", "2001:db8::1"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SenderAddress(c.peer, c.forwardedFor), c.sender) << c.peer << " / " << c.forwardedFor;
}

TEST(Receiver, OnlyPeersOnThisMachineAreLoopback)
{
    struct Case {
        const char *peer;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.255.0.9", true},
        {"::1", true},
        {"::ffff:127.0.0.1", true},
        {"192.0.2.44", false},
        {"10.0.0.1", false},
        {"2001:db8::1", false},
        {"::ffff:192.0.2.44", false},
        {"1270.0.0.1", false},
        {"::127.0.0.1", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsLoopbackPeer(c.peer), c.loopback) << c.peer;
}

TEST(Receiver, TextsAreQuotedForWhereTheyGo)
{
    struct Case {
        std::string text, csv, json, html;
    } cases[] = {
        {"plain", "plain", "\"plain\"", "plain"},
        {"a,b", "\"a,b\"", "\"a,b\"", "a,b"},
        {"say \"hi\"", "\"say \"\"hi\"\"\"", "\"say \\\"hi\\\"\"", "say &quot;hi&quot;"},
        {"two\r\nlines", "\"two\r\nlines\"", "\"two\\u000d\\u000alines\"", "two\r\nlines"},
        {"<b>&'x'\\", "<b>&'x'\\", "\"<b>&'x'\\\\\"", "&lt;b&gt;&amp;&#39;x&#39;\\"},
        {"", "", "\"\"", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CsvField(c.text), c.csv) << c.text;
        EXPECT_EQ(JsonString(c.text), c.json) << c.text;
        EXPECT_EQ(HtmlEscape(c.text), c.html) << c.text;
    }
}

TEST(Receiver, Windows1252BecomesUtf8)
{
    struct Case {
        std::string bytes, text;
    } cases[] = {
        {"Jos\xE9", "Jos\xC3\xA9"},
        {"\x80 \x8A\x9F", "\xE2\x82\xAC \xC5\xA0\xC5\xB8"},
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"}, // undefined: the same numbers
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
        {"\x99", "\xE2\x84\xA2"},
        {"ascii", "ascii"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Windows1252ToUtf8((const unsigned char *)c.bytes.data(), (int)c.bytes.size()), c.text);
}

} // namespace

// The response header as its chunks arrive (wherever they split it, the body
// saved is the same), the announced length read strictly, and the status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iscript/uninstall/update/http.h"

namespace
{

struct Received {
    ResponseHeader header;
    std::string body;
};

// Feeds the response in pieces cut at the offsets into one buffer the way the
// download does: the header collects at the start, then each chunk lands at
// the body's start and only its body bytes are kept.
Received Receive(const std::string &response, const std::vector<size_t> &cuts)
{
    std::vector<char> buffer(response.size() + 1);
    Received out{};
    int position = 0;
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(response.size());
    for (size_t end : ends) {
        int length = (int)(end - from);
        response.copy(buffer.data() + position, (size_t)length, from);
        buffer[(size_t)position + (size_t)length] = 0;
        from = end;
        int body = position;
        if (!out.header.complete) {
            if (!ResponseHeaderTake(&out.header, buffer.data(), length, &body, &length)) {
                position += length;
                continue;
            }
            position = body;
        }
        out.body.append(buffer.data() + body, (size_t)length);
    }
    return out;
}

const char BodyBytes[] = "MZ\x90\0\x03\0body with \r\n\r\n inside";
const std::string Body(BodyBytes, sizeof BodyBytes - 1);
const std::string BodyLength = std::to_string(Body.size());

TEST(ResponseHeader, EveryCutGivesTheSameBody)
{
    const std::string response =
        "HTTP/1.0 200 OK\r\nContent-Length: " + BodyLength + "\r\nServer: test\r\n\r\n" + Body;
    for (size_t cut = 1; cut < response.size(); cut++) {
        Received got = Receive(response, {cut});
        ASSERT_TRUE(got.header.complete) << cut;
        EXPECT_EQ(got.body, Body) << "cut at " << cut;
        EXPECT_EQ(got.header.contentLength, (int)Body.size()) << "cut at " << cut;
    }
    // Every byte a chunk of its own.
    std::vector<size_t> bytes;
    for (size_t i = 1; i < response.size(); i++)
        bytes.push_back(i);
    Received got = Receive(response, bytes);
    EXPECT_EQ(got.body, Body);
    EXPECT_EQ(got.header.contentLength, (int)Body.size());
}

TEST(ResponseHeader, TheLengthIsOneNumberOfAtMost31Bits)
{
    struct Case {
        const char *fields;
        int found, bad, length;
    } cases[] = {
        {"Content-Length: 30", 1, 0, 30},
        {"content-length: 30", 1, 0, 30},
        {"CONTENT-LENGTH:30", 1, 0, 30},
        {"Content-Length: \t30 \t", 1, 0, 30},
        {"Content-Length: 0", 1, 0, 0},
        {"Content-Length: 2147483647", 1, 0, 2147483647},
        {"Content-Type: text/plain", 0, 0, 0},
        {"X-Content-Length: 30", 0, 0, 0}, // another field's name
        // Anything but one number is a bad response, and no length.
        {"Content-Length: 2147483648", 1, 1, 0},
        {"Content-Length: 4294967301", 1, 1, 0},
        {"Content-Length: 99999999999999999999999", 1, 1, 0},
        {"Content-Length: -1", 1, 1, 0},
        {"Content-Length: +30", 1, 1, 0},
        {"Content-Length: x30", 1, 1, 0},
        {"Content-Length: 30x", 1, 1, 0},
        {"Content-Length: 3 0", 1, 1, 0},
        {"Content-Length: 30, 30", 1, 1, 0},
        {"Content-Length: \xA0"
         "30",
         1, 1, 0},
        {"Content-Length:", 1, 1, 0},
        // Two fields: the same value is one length, two values are none.
        {"Content-Length: 30\r\nContent-Length: 30", 1, 0, 30},
        {"Content-Length: 30\r\nContent-Length: 31", 1, 1, 0},
        {"Content-Length: 31\r\nServer: x\r\ncontent-length: 30", 1, 1, 0},
    };
    for (const Case &c : cases) {
        Received got = Receive(std::string("HTTP/1.0 200 OK\r\n") + c.fields + "\r\n\r\n" + Body, {});
        EXPECT_TRUE(got.header.complete) << c.fields;
        EXPECT_EQ(got.header.lengthFound, c.found) << c.fields;
        EXPECT_EQ(got.header.lengthBad, c.bad) << c.fields;
        EXPECT_EQ(got.header.contentLength, c.length) << c.fields;
        EXPECT_EQ(ResponseAcceptable(&got.header), !c.bad) << c.fields;
        EXPECT_EQ(got.body, Body) << c.fields;
    }
}

TEST(ResponseHeader, OnlyA2xxStatusLineCountsAndNoneKeepsTheOldRule)
{
    struct Case {
        const char *statusLine;
        int present, status, acceptable;
    } cases[] = {
        {"HTTP/1.0 200 OK", 1, 200, 1},
        {"HTTP/1.1 204 No Content", 1, 204, 1},
        {"http/1.0 299 Fine", 1, 299, 1},
        {"HTTP/1.0 404 Not Found", 1, 404, 0},
        {"HTTP/1.1 500 RegSuccess", 1, 500, 0},
        {"HTTP/1.0 302 Found", 1, 302, 0},
        {"HTTP/1.0 199 Early", 1, 199, 0},
        {"HTTP/1.0 2000 OK", 1, 0, 0}, // no three-digit code
        {"HTTP/1.0 OK", 1, 0, 0},
        {"HTTP/1.0", 1, 0, 0},
        // Without a status line (an old server's reply) the reply counts.
        {"Server: old", 0, 0, 1},
        {"\x16"
         "1Brightwater Labs Tidemark Notes",
         0, 0, 1},
    };
    for (const Case &c : cases) {
        Received got =
            Receive(std::string(c.statusLine) + "\r\nContent-Length: " + BodyLength + "\r\n\r\n" + Body, {});
        ASSERT_TRUE(got.header.complete) << c.statusLine;
        EXPECT_EQ(got.header.statusLine, c.present) << c.statusLine;
        EXPECT_EQ(got.header.status, c.status) << c.statusLine;
        EXPECT_EQ(ResponseAcceptable(&got.header), c.acceptable) << c.statusLine;
    }
}

TEST(ResponseHeader, ALengthInTheBodyIsNotTheHeaders)
{
    std::string body = "Content-Length: 5\r\n";
    Received got = Receive("HTTP/1.0 200 OK\r\n\r\n" + body, {});
    EXPECT_TRUE(got.header.complete);
    EXPECT_EQ(got.header.lengthFound, 0);
    EXPECT_EQ(got.body, body);
}

TEST(ResponseHeader, AHeaderWithoutItsBlankLineNeverCompletes)
{
    const std::string response = "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r";
    Received got = Receive(response, {5, 20});
    EXPECT_FALSE(got.header.complete);
    EXPECT_EQ(got.body, "");
    EXPECT_EQ(got.header.collected, (int)response.size());
}

} // namespace

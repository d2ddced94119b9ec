// The response header as its chunks arrive (wherever they split it, the body
// saved is the same) and the announced length.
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

TEST(ResponseHeader, TheLengthFieldInAnyCaseAndItsBlanks)
{
    struct Case {
        const char *field;
        int found, length;
    } cases[] = {
        {"Content-Length: 30", 1, 30},        {"content-length: 30", 1, 30}, {"CONTENT-LENGTH:30", 1, 30},
        {"Content-Length: \t\xA0 30", 1, 30}, // blanks, controls and high bytes skipped
        {"Content-Length: x30", 1, 0},        {"Content-Length:", 1, 0}, // the blank line is not a number
        {"Content-Type: text/plain", 0, 0},
    };
    for (const Case &c : cases) {
        Received got = Receive(std::string("HTTP/1.0 200 OK\r\n") + c.field + "\r\n\r\n" + Body, {});
        EXPECT_TRUE(got.header.complete) << c.field;
        EXPECT_EQ(got.header.lengthFound, c.found) << c.field;
        EXPECT_EQ(got.header.contentLength, c.length) << c.field;
        EXPECT_EQ(got.body, Body) << c.field;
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

// The response header as its chunks arrive (wherever they split it, the body
// saved is the same), the announced length read strictly, and the status;
// and the reader that hands the body on, with a stand-in for the network.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "iscript/uninstall/http/http.h"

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

// The network, played back: the response in chunks of a given size, then
// the end.
struct Playback {
    std::string response;
    size_t chunk;
    size_t at = 0;
    int receives = 0;
};

int PlayBack(void *source, char *buffer, int capacity, int *received)
{
    Playback *playback = (Playback *)source;
    size_t length = std::min({playback->chunk, playback->response.size() - playback->at, (size_t)capacity});
    *received = (int)length;
    if (!length)
        return 0;
    std::memcpy(buffer, playback->response.data() + playback->at, length);
    playback->at += length;
    playback->receives++;
    return 1;
}

// What a sink was handed: the body bytes in order, and where it may stop.
struct Collected {
    std::string body;
    int takes = 0;
    int stopAfter = 0; // 0: never stops
};

int Collect(void *context, const ResponseReader *reader, const char *body, int length)
{
    (void)reader;
    Collected *collected = (Collected *)context;
    collected->body.append(body, (size_t)length);
    return ++collected->takes != collected->stopAfter;
}

int Complete(void *context, const ResponseReader *reader)
{
    (void)context;
    return reader->header.complete;
}

struct ReadCase {
    const char *name;
    std::string response;
    int keepBody, capacity, stopAfter;
    std::string body; // what the sink was handed
    int end, complete, good;
};

TEST(ResponseRead, TheBodyHandedOnAndWhereTheReadEnds)
{
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Length: " + BodyLength + "\r\n\r\n";
    const std::string open = "HTTP/1.0 200 OK\r\n\r\n";
    const ReadCase cases[] = {
        {"announced", head + Body, 1, 4096, 0, Body, RESPONSE_COMPLETE, 1, 1},
        {"announced, not kept", head + Body, 0, 4096, 0, Body, RESPONSE_COMPLETE, 1, 1},
        // Bytes past the announced length are not the body, and no receive waits for them.
        {"more than announced", head + Body + "trailing", 0, 4096, 0, Body, RESPONSE_COMPLETE, 1, 1},
        {"short of the length", head + Body.substr(0, 5), 0, 4096, 0, Body.substr(0, 5), RESPONSE_CLOSED, 0,
         1},
        {"no length: to the close", open + Body, 0, 4096, 0, Body, RESPONSE_CLOSED, 0, 1},
        // Without keeping the body a small buffer carries any length.
        {"not kept, small buffer", head + Body, 0, (int)head.size() + 4, 0, Body, RESPONSE_COMPLETE, 1, 1},
        {"kept, small buffer", head + Body, 1, (int)head.size() + 4, 0, Body.substr(0, 3), RESPONSE_FULL, 0,
         1},
        {"header beyond the buffer", head + Body, 1, 10, 0, "", RESPONSE_FULL, 0, 0},
        {"the sink stops", open + Body, 1, 4096, 2, Body.substr(0, 1), RESPONSE_STOPPED, 0, 1},
        {"nothing", "", 1, 4096, 0, "", RESPONSE_CLOSED, 0, 0},
    };
    for (const ReadCase &c : cases) {
        for (size_t chunk : {1, 7, 4096}) {
            Playback playback{c.response, chunk};
            Collected collected;
            collected.stopAfter = c.stopAfter ? (int)(c.response.find("\r\n\r\n") + 4 + c.stopAfter - 1) : 0;
            if (chunk != 1 && c.stopAfter)
                continue; // where a stop falls depends on the chunks
            ResponseSink sink = {Collect, Complete, &collected, c.keepBody};
            std::vector<char> buffer((size_t)c.capacity + 1, '#');
            ResponseReader reader;
            int good = ResponseRead(&reader, buffer.data(), c.capacity, PlayBack, &playback, &sink);
            std::string label = std::string(c.name) + " in chunks of " + std::to_string(chunk);
            EXPECT_EQ(collected.body, c.body) << label;
            EXPECT_EQ(reader.end, c.end) << label;
            EXPECT_EQ(reader.bodyComplete, c.complete) << label;
            EXPECT_EQ(good, c.good) << label;
            EXPECT_EQ(reader.received, !c.response.empty()) << label;
            EXPECT_EQ(reader.body, (long long)c.body.size()) << label;
            EXPECT_EQ(buffer[(size_t)c.capacity], '#') << label << ": written past the capacity";
            EXPECT_EQ(buffer[(size_t)reader.held], 0) << label << ": not terminated";
        }
    }
}

// A kept body stays behind its header: the buffer holds the whole reply.
TEST(ResponseRead, AKeptBodyFollowsItsHeaderInTheBuffer)
{
    const std::string response = "HTTP/1.0 200 OK\r\n\r\nversion file";
    Playback playback{response, 5};
    Collected collected;
    ResponseSink sink = {Collect, Complete, &collected, 1};
    char buffer[256];
    ResponseReader reader;
    ASSERT_EQ(ResponseRead(&reader, buffer, sizeof buffer, PlayBack, &playback, &sink), 1);
    EXPECT_EQ(std::string(buffer), response);
    EXPECT_EQ(reader.held, (int)response.size());
    EXPECT_EQ(reader.header.collected, 19);
}

// The codings a response names and its Location, read from the fields in
// any case: chunked is read, identity changes nothing, anything else is
// refused by name; the length fields do not count beside chunks.
TEST(ResponseHeader, CodingsAndTheLocation)
{
    struct Case {
        const char *fields;
        int chunked, refused;
        const char *coding;
        int lengthFound;
        const char *location;
    } cases[] = {
        {"Transfer-Encoding: chunked", 1, 0, "", 0, ""},
        {"transfer-encoding:CHUNKED  ", 1, 0, "", 0, ""},
        {"Transfer-Encoding: chunked\r\nContent-Length: 12", 1, 0, "", 0, ""},
        {"Transfer-Encoding: identity\r\nContent-Length: 12", 0, 0, "", 1, ""},
        {"Transfer-Encoding: gzip, chunked", 1, 1, "gzip", 0, ""},
        {"Transfer-Encoding: chunked, chunked", 1, 1, "chunked", 0, ""},
        {"Transfer-Encoding: chunked\r\nTransfer-Encoding: x-compress", 1, 1, "x-compress", 0, ""},
        {"Transfer-Encoding: deflate;q=1", 0, 1, "deflate", 0, ""},
        {"Content-Encoding: gzip\r\nContent-Length: 12", 0, 1, "gzip", 1, ""},
        {"Content-Encoding: identity", 0, 0, "", 0, ""},
        {"Content-Encoding: chunked", 0, 1, "chunked", 0, ""},
        {"Location:  https://new.example/v.txt  ", 0, 0, "", 0, "https://new.example/v.txt"},
        {"location:/tidemark notes/v.txt", 0, 0, "", 0, "/tidemark notes/v.txt"},
        {"X-Transfer-Encoding: gzip\r\nContent-Locations: /x", 0, 0, "", 0, ""},
    };
    for (const Case &c : cases) {
        Received got = Receive("HTTP/1.1 200 OK\r\n" + std::string(c.fields) + "\r\n\r\nbody", {});
        ASSERT_TRUE(got.header.complete) << c.fields;
        EXPECT_EQ(got.header.chunked, c.chunked) << c.fields;
        EXPECT_EQ(got.header.codingRefused, c.refused) << c.fields;
        EXPECT_STREQ(got.header.coding, c.coding) << c.fields;
        EXPECT_EQ(got.header.lengthFound, c.lengthFound) << c.fields;
        EXPECT_EQ(got.header.locationFound, c.location[0] != 0) << c.fields;
        EXPECT_STREQ(got.header.location, c.location) << c.fields;
        EXPECT_EQ(ResponseAcceptable(&got.header), !c.refused) << c.fields;
    }
}

TEST(ResponseHeader, RefusalsAndRedirects)
{
    struct Case {
        const char *head;
        int refuses, refusal, redirects;
    } cases[] = {
        {"HTTP/1.0 200 OK", 0, REFUSAL_STATUS, 0},
        {"HTTP/1.0 404 Not Found", 1, REFUSAL_STATUS, 0},
        {"HTTP/1.1 301 Moved\r\nLocation: /x", 1, REFUSAL_STATUS, 1},
        {"HTTP/1.1 302 Found\r\nLocation: x", 1, REFUSAL_STATUS, 1},
        {"HTTP/1.1 303 See Other\r\nLocation: x", 1, REFUSAL_STATUS, 1},
        {"HTTP/1.1 307 Temporary\r\nLocation: x", 1, REFUSAL_STATUS, 1},
        {"HTTP/1.1 308 Permanent\r\nLocation: x", 1, REFUSAL_STATUS, 1},
        {"HTTP/1.1 301 Moved", 1, REFUSAL_STATUS, 0},
        {"HTTP/1.1 304 Not Modified\r\nLocation: x", 1, REFUSAL_STATUS, 0},
        {"HTTP/1.1 300 Choices\r\nLocation: x", 1, REFUSAL_STATUS, 0},
        {"HTTP/1.1 200 OK\r\nContent-Encoding: br", 1, REFUSAL_CODING, 0},
        {"an old server's body", 0, REFUSAL_STATUS, 0},
    };
    for (const Case &c : cases) {
        std::string response = std::string(c.head) + "\r\n\r\n";
        Received got = Receive(response, {});
        int refusal = -1;
        EXPECT_EQ(ResponseRefuses(&got.header, &refusal), c.refuses) << c.head;
        if (c.refuses)
            EXPECT_EQ(refusal, c.refusal) << c.head;
        EXPECT_EQ(ResponseRedirects(&got.header), c.redirects) << c.head;
    }
}

struct ChunkCase {
    const char *name;
    std::string raw, decoded;
    int intact, done;
};

// The chunked coding as its bytes arrive: fed whole, byte by byte and in
// pieces, the data is the same, framing errors are caught where they are,
// with the data before them, and the end is the trailer's blank line.
TEST(ChunkDecode, TheFramingWhereverTheBytesAreCut)
{
    const std::string longLine(HTTP_CHUNK_LINE_LIMIT, 'x');
    const ChunkCase cases[] = {
        {"one chunk", "5\r\nhello\r\n0\r\n\r\n", "hello", 1, 1},
        {"hex in both cases", "3\r\nabc\r\na\r\n0123456789\r\nB\r\nABCDEFGHIJK\r\n0\r\n\r\n",
         "abc0123456789ABCDEFGHIJK", 1, 1},
        {"leading zeros", "0003\r\nabc\r\n000\r\n\r\n", "abc", 1, 1},
        {"extensions skipped", "3;name=\"v;x\"\r\nabc\r\n0 ;last\r\n\r\n", "abc", 1, 1},
        {"a trailer", "3\r\nabc\r\n0\r\nX-Sum: 1\r\nY: 2\r\n\r\n", "abc", 1, 1},
        {"blank lines inside the data", "4\r\n\r\n\r\n\r\n0\r\n\r\n", "\r\n\r\n", 1, 1},
        {"bytes after the end are left", "1\r\nx\r\n0\r\n\r\n5\r\nextra\r\n", "x", 1, 1},
        {"not yet ended", "5\r\nhel", "hel", 1, 0},
        {"the last chunk without its blank line", "1\r\nx\r\n0\r\n", "x", 1, 0},
        {"a size line at its limit", "1;" + longLine.substr(3) + "\r\nx\r\n0\r\n\r\n", "x", 1, 1},
        {"no size", "\r\nabc\r\n", "", 0, 0},
        {"a size that is not hex", "3\r\nabc\r\ng\r\n", "abc", 0, 0},
        {"a sign before the size", "+3\r\nabc\r\n", "", 0, 0},
        {"no CRLF after the data", "3\r\nabcd\r\n", "abc", 0, 0},
        {"CR without LF after the data", "3\r\nabc\rX", "abc", 0, 0},
        {"a bare LF after the size", "3\nabc\r\n", "", 0, 0},
        {"a bare LF in an extension", "3;x\nabc\r\n", "", 0, 0},
        {"a size above 2^31 - 1", "80000000\r\n", "", 0, 0},
        {"the largest size", "7FFFFFFF\r\nab", "ab", 1, 0},
        {"a size line over its limit", "1;" + longLine + "\r\nx\r\n", "", 0, 0},
        {"a trailer over its limit", "0\r\nX: " + longLine + "\r\n\r\n", "", 0, 0},
        {"a bare LF in the trailer", "0\r\nX: 1\n\r\n", "", 0, 0},
    };
    for (const ChunkCase &c : cases) {
        for (size_t piece : {(size_t)1, (size_t)2, (size_t)5, c.raw.size()}) {
            ChunkDecoder decoder = {};
            std::string decoded;
            int intact = 1;
            for (size_t at = 0; at < c.raw.size() && intact; at += piece) {
                std::string bytes = c.raw.substr(at, piece);
                int length = -1;
                intact = ChunkDecode(&decoder, &bytes[0], (int)bytes.size(), &length);
                decoded.append(bytes, 0, (size_t)length);
            }
            std::string label = std::string(c.name) + " in pieces of " + std::to_string(piece);
            EXPECT_EQ(decoded, c.decoded) << label;
            EXPECT_EQ(intact, c.intact) << label;
            EXPECT_EQ(ChunkDecodeDone(&decoder), c.done) << label;
        }
    }
}

struct ChunkedReadCase {
    const char *name;
    std::string response;
    int keepBody;
    std::string body, kept; // handed to the sink; the buffer's bytes with a kept body
    int end, complete, good;
};

// The reader decodes chunks for a kept body (the buffer holds the header
// and the data, as the version file is searched) and for a streamed one; a
// body cut short or broken ends the read without the sink's judgement, and
// an interim answer before the header is left out.
TEST(ResponseRead, AChunkedBodyIsDecodedInPlace)
{
    const std::string head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const std::string chunks = "7\r\n\x16"
                               "1Tidem\r\n10\r\nark Notes\x16"
                               "21.6\r\n\r\n0\r\n\r\n";
    const std::string data = "\x16"
                             "1Tidemark Notes\x16"
                             "21.6\r\n";
    const std::string interim = "HTTP/1.1 100 Continue\r\nX: 1\r\n\r\n";
    const ChunkedReadCase cases[] = {
        {"kept", head + chunks, 1, data, head + data, RESPONSE_COMPLETE, 1, 1},
        {"streamed", head + chunks, 0, data, "", RESPONSE_COMPLETE, 1, 1},
        {"after an interim answer", interim + head + chunks, 1, data, head + data, RESPONSE_COMPLETE, 1, 1},
        {"two interim answers", interim + interim + head + chunks, 0, data, "", RESPONSE_COMPLETE, 1, 1},
        {"cut short", head + chunks.substr(0, 20), 1, data.substr(0, 11), head + data.substr(0, 11),
         RESPONSE_BROKEN, 0, 0},
        {"broken framing", head + "3\r\nabcd", 1, "abc", head + "abc", RESPONSE_BROKEN, 0, 0},
    };
    for (const ChunkedReadCase &c : cases) {
        for (size_t chunk : {1, 3, 4096}) {
            Playback playback{c.response, chunk};
            Collected collected;
            ResponseSink sink = {Collect, Complete, &collected, c.keepBody};
            std::vector<char> buffer(4097, '#');
            ResponseReader reader;
            int good = ResponseRead(&reader, buffer.data(), 4096, PlayBack, &playback, &sink);
            std::string label = std::string(c.name) + " in chunks of " + std::to_string(chunk);
            EXPECT_EQ(collected.body, c.body) << label;
            EXPECT_EQ(reader.end, c.end) << label;
            EXPECT_EQ(reader.bodyComplete, c.complete) << label;
            EXPECT_EQ(good, c.good) << label;
            EXPECT_EQ(reader.body, (long long)c.body.size()) << label;
            EXPECT_EQ(buffer[(size_t)reader.held], 0) << label << ": not terminated";
            if (c.keepBody)
                EXPECT_EQ(std::string(buffer.data(), (size_t)reader.held), c.kept) << label;
        }
    }
}

// A redirect ends the read at its header: the sink is handed nothing and
// not asked to judge.
TEST(ResponseRead, ARedirectHandsOnNothing)
{
    const std::string response =
        "HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 4\r\n\r\nbody";
    for (size_t chunk : {1, 4096}) {
        Playback playback{response, chunk};
        Collected collected;
        ResponseSink sink = {Collect, Complete, &collected, 1};
        char buffer[256];
        ResponseReader reader;
        EXPECT_EQ(ResponseRead(&reader, buffer, sizeof buffer, PlayBack, &playback, &sink), 0);
        EXPECT_EQ(reader.end, RESPONSE_REDIRECT);
        EXPECT_EQ(collected.body, "");
        EXPECT_STREQ(reader.header.location, "/elsewhere");
    }
}

// While the header is incomplete its first bytes already tell whether a
// status line begins it.
TEST(ResponseHeader, AStatusLineIsKnownBeforeTheHeaderEnds)
{
    struct Case {
        const char *start;
        int statusLine;
    } cases[] = {{"HTTP/1.0 200 OK\r\nServer:", 1}, {"http/1.1 5", 1}, {"HTTP", 0}, {"RegSuccess", 0}};
    for (const Case &c : cases) {
        Received got = Receive(c.start, {});
        EXPECT_FALSE(got.header.complete) << c.start;
        EXPECT_EQ(got.header.statusLine, c.statusLine) << c.start;
    }
}

} // namespace

// libFuzzer target for the response header and the reader: the input's
// first bytes choose where the response is cut into chunks (and whether the
// reader keeps the body), the rest is the response; the body taken must be
// exactly what follows the first blank line, wherever the cuts fall, and
// nothing when there is none; a length field is found exactly when a line of
// the header begins with one (and the body is not chunked), and a length taken is exactly the digits of
// every such line. The reader, fed the same chunks, leaves out interim
// (1xx) answers, hands on that body cut to the announced length, or
// decoded from its chunks as a decoder of the tests' own decodes them
// (ending broken at a framing error or a cut), hands on nothing for a
// redirect, calls the body complete exactly when all of it came, and
// writes nothing past its buffer.
#include <algorithm>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "iscript/uninstall/http/http.h"

enum { CUT_BYTES = 4 };

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzStart("fuzz_response", ".txt");
    return 0;
}

struct Chunks {
    const std::string *response;
    const uint8_t *cuts;
    size_t from, cut;
};

// The response in the chunks the input's first bytes choose, each cut to
// the room the reader gives.
static int NextChunk(void *source, char *buffer, int capacity, int *received)
{
    Chunks *chunks = (Chunks *)source;
    size_t length = 1 + chunks->cuts[chunks->cut++ % CUT_BYTES] % 64;
    length = std::min({length, chunks->response->size() - chunks->from, (size_t)capacity});
    *received = (int)length;
    if (!length)
        return 0;
    memcpy(buffer, chunks->response->data() + chunks->from, length);
    chunks->from += length;
    return 1;
}

static int TakeBody(void *context, const ResponseReader *, const char *body, int length)
{
    ((std::string *)context)->append(body, (size_t)length);
    return 1;
}

static int AnyResponse(void *, const ResponseReader *)
{
    return 1;
}

enum { DECODED_DONE, DECODED_OPEN, DECODED_BAD };

// The chunked body raw decoded into *out: its data up to the last chunk's
// trailer, the first framing error or the end of raw.
static int Dechunk(const std::string &raw, std::string *out)
{
    const size_t lineLimit = HTTP_CHUNK_LINE_LIMIT;
    size_t at = 0;
    for (;;) {
        size_t cr = raw.find('\r', at);
        std::string line = raw.substr(at, cr == std::string::npos ? std::string::npos : cr - at);
        size_t digits = line.find_first_not_of("0123456789abcdefABCDEF");
        digits = digits == std::string::npos ? line.size() : digits;
        long long size = 0;
        for (size_t i = 0; i < digits; i++) {
            size = size * 16 + (long long)std::stoi(line.substr(i, 1), nullptr, 16);
            if (size > 0x7FFFFFFF)
                return DECODED_BAD;
        }
        int more = digits < line.size() || cr != std::string::npos;
        if (line.size() + (cr != std::string::npos) > lineLimit || (more && digits == 0) ||
            (digits < line.size() && (!line[digits] || !strchr("; \t", line[digits]))) ||
            line.find('\n') != std::string::npos)
            return DECODED_BAD;
        if (cr == std::string::npos || cr + 1 == raw.size())
            return DECODED_OPEN;
        if (raw[cr + 1] != '\n')
            return DECODED_BAD;
        at = cr + 2;
        if (size == 0)
            break;
        out->append(raw, at, (size_t)size);
        if (raw.size() - at < (size_t)size + 2)
            return raw.size() - at <= (size_t)size || raw[at + (size_t)size] == '\r' ? DECODED_OPEN
                                                                                     : DECODED_BAD;
        if (raw.compare(at + (size_t)size, 2, "\r\n") != 0)
            return DECODED_BAD;
        at += (size_t)size + 2;
    }
    for (size_t counted = 0;;) {
        size_t cr = raw.find('\r', at);
        size_t end = cr == std::string::npos ? raw.size() : cr + 1;
        counted += end - at;
        if (counted > lineLimit || raw.substr(at, end - at).find('\n') != std::string::npos)
            return DECODED_BAD;
        if (cr == std::string::npos || cr + 1 == raw.size())
            return DECODED_OPEN;
        if (raw[cr + 1] != '\n')
            return DECODED_BAD;
        if (cr == at)
            return DECODED_DONE;
        at = cr + 2;
    }
}

static void CheckReader(const std::string &response, const std::string &final, const uint8_t *cuts,
                        const ResponseHeader &header, const std::string &body)
{
    int keepBody = cuts[0] >> 7;
    int capacity = (int)response.size() + 2;
    std::vector<char> buffer((size_t)capacity + 1, '#');
    Chunks chunks = {&response, cuts, 0, 0};
    std::string handed;
    ResponseSink sink = {TakeBody, AnyResponse, &handed, keepBody};
    ResponseReader reader;
    ResponseRead(&reader, buffer.data(), capacity, NextChunk, &chunks, &sink);
    if (buffer[(size_t)capacity] != '#' || reader.held >= capacity || buffer[(size_t)reader.held] != 0)
        abort();
    if (reader.header.complete != header.complete || reader.header.contentLength != header.contentLength ||
        reader.header.chunked != header.chunked)
        abort();
    if (ResponseRedirects(&header)) {
        if (!handed.empty() || reader.end != RESPONSE_REDIRECT)
            abort();
        return;
    }
    if (header.complete && header.chunked) {
        std::string decoded;
        int state = Dechunk(body, &decoded);
        if (handed != decoded || reader.body != (long long)decoded.size() ||
            reader.bodyComplete != (state == DECODED_DONE) ||
            (reader.end == RESPONSE_BROKEN) != (state != DECODED_DONE))
            abort();
        std::string kept = final.substr(0, (size_t)header.collected) + decoded;
        if (keepBody &&
            (reader.held != (int)kept.size() || kept.compare(0, kept.size(), buffer.data(), kept.size())))
            abort();
        return;
    }
    std::string expected = body;
    if (header.lengthFound && expected.size() > (size_t)header.contentLength)
        expected.resize((size_t)header.contentLength);
    if (handed != expected || reader.body != (long long)expected.size())
        abort();
    int complete = header.lengthFound && body.size() >= (size_t)header.contentLength;
    if (reader.bodyComplete != complete || (reader.end == RESPONSE_COMPLETE) != complete)
        abort();
    if (keepBody && final.compare(0, (size_t)reader.held, buffer.data(), (size_t)reader.held) != 0)
        abort();
}

// The response without the interim (1xx) answers at its start.
static std::string FinalAnswer(const std::string &response)
{
    std::string rest = response;
    for (;;) {
        size_t end = rest.find("\r\n\r\n");
        int status = 0;
        if (end == std::string::npos || !ResponseStatus(rest.data(), (int)end, &status) || status < 100 ||
            status > 199)
            return rest;
        rest = rest.substr(end + 4);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < CUT_BYTES)
        return 0;
    std::string whole((const char *)data + CUT_BYTES, size - CUT_BYTES);
    std::string response = FinalAnswer(whole);
    std::vector<char> buffer(response.size() + 1);
    ResponseHeader header = {};
    std::string body;
    int position = 0;
    size_t from = 0, cut = 0;
    while (from < response.size()) {
        size_t length = 1 + data[cut++ % CUT_BYTES] % 64;
        if (length > response.size() - from)
            length = response.size() - from;
        memcpy(buffer.data() + position, response.data() + from, length);
        buffer[(size_t)position + length] = 0;
        from += length;
        int bodyOffset = position, bodyLength = (int)length;
        if (!header.complete) {
            if (!ResponseHeaderTake(&header, buffer.data(), (int)length, &bodyOffset, &bodyLength)) {
                position += (int)length;
                continue;
            }
            position = bodyOffset;
        }
        body.append(buffer.data() + bodyOffset, (size_t)bodyLength);
    }
    size_t end = response.find("\r\n\r\n");
    if ((end != std::string::npos) != (header.complete != 0))
        abort();
    if (end != std::string::npos && body != response.substr(end + 4))
        abort();
    // The length field counts in any letter case, at a line's start, only
    // inside the header; a good one is the same digits on every such line.
    std::string head = end == std::string::npos ? "" : response.substr(0, end);
    std::vector<std::string> values;
    for (size_t line = 0; line <= head.size();) {
        size_t stop = head.find('\n', line);
        if (stop == std::string::npos)
            stop = head.size();
        std::string text = head.substr(line, stop - line);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (strncasecmp(text.c_str(), "content-length:", 15) == 0)
            values.push_back(text.substr(15));
        line = stop + 1;
    }
    CheckReader(whole, response, data, header, body);
    if (!header.complete)
        return 0;
    // With chunks the length fields do not count.
    if (header.chunked ? header.lengthFound || header.contentLength
                       : values.empty() != (header.lengthFound == 0))
        abort();
    if (header.lengthFound && !header.lengthBad) {
        for (const std::string &value : values) {
            size_t digits = value.find_first_of("0123456789");
            if (digits == std::string::npos || atoll(value.c_str() + digits) != header.contentLength ||
                value.find_first_not_of(" \t0123456789") != std::string::npos)
                abort();
        }
    }
    return 0;
}

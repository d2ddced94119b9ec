// libFuzzer target for the response header and the reader: the input's
// first bytes choose where the response is cut into chunks (and whether the
// reader keeps the body), the rest is the response; the body taken must be
// exactly what follows the first blank line, wherever the cuts fall, and
// nothing when there is none; a length field is found exactly when a line of
// the header begins with one, and a length taken is exactly the digits of
// every such line. The reader, fed the same chunks, hands on that body cut
// to the announced length, calls it complete exactly when all of that
// length came, and writes nothing past its buffer.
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

static void CheckReader(const std::string &response, const uint8_t *cuts, const ResponseHeader &header,
                        const std::string &body)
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
    if (reader.header.complete != header.complete || reader.header.contentLength != header.contentLength)
        abort();
    std::string expected = body;
    if (header.lengthFound && expected.size() > (size_t)header.contentLength)
        expected.resize((size_t)header.contentLength);
    if (handed != expected || reader.body != (long long)expected.size())
        abort();
    int complete = header.lengthFound && body.size() >= (size_t)header.contentLength;
    if (reader.bodyComplete != complete || (reader.end == RESPONSE_COMPLETE) != complete)
        abort();
    if (keepBody && response.compare(0, (size_t)reader.held, buffer.data(), (size_t)reader.held) != 0)
        abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < CUT_BYTES)
        return 0;
    std::string response((const char *)data + CUT_BYTES, size - CUT_BYTES);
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
    CheckReader(response, data, header, body);
    if (!header.complete)
        return 0;
    if (values.empty() != (header.lengthFound == 0))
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

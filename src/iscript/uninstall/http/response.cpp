// The one reader of responses: the header as its chunks arrive (where it
// ends, at the first blank line wherever the chunks split it; its status
// line; the length that its "Content-Length" fields announce, read
// strictly: one decimal number of at most 2^31 - 1, the same in every such
// field), then the body handed to the caller's sink, and when the body is
// complete.
#include "iscript/uninstall/http/http.h"
#include "basalt/diag.h"
#include "basalt/text.h"

static const char HeaderEnd[] = "\r\n\r\n";
static const char LengthField[] = "Content-Length:";
static const char StatusStart[] = "HTTP/";
enum {
    HEADER_END_LENGTH = sizeof HeaderEnd - 1,
    LENGTH_FIELD_LENGTH = sizeof LengthField - 1,
    STATUS_START_LENGTH = sizeof StatusStart - 1,
    LENGTH_LIMIT = 0x7FFFFFFF
};

static int IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

static int IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The value of one "Content-Length" line in [value, end): blanks, digits,
// blanks; 0 when it is anything else or above LENGTH_LIMIT.
static int ReadLengthValue(const char *value, const char *end, int *length)
{
    while (value < end && IsBlank(*value))
        value++;
    if (value == end || !IsDigit(*value))
        return 0;
    long long number = 0;
    for (; value < end && IsDigit(*value); value++) {
        number = number * 10 + (*value - '0');
        if (number > LENGTH_LIMIT)
            return 0;
    }
    while (value < end && IsBlank(*value))
        value++;
    if (value != end)
        return 0;
    *length = (int)number;
    return 1;
}

// Every line of the header's first length bytes that is a length field.
static void ReadContentLength(ResponseHeader *header, const char *buffer, int length)
{
    for (int line = 0; line < length;) {
        int end = line;
        while (end < length && buffer[end] != '\n')
            end++;
        int valueEnd = end > line && buffer[end - 1] == '\r' ? end - 1 : end;
        if (valueEnd - line >= LENGTH_FIELD_LENGTH &&
            TextEqualNNoCase(buffer + line, LengthField, LENGTH_FIELD_LENGTH)) {
            int value = 0;
            if (!ReadLengthValue(buffer + line + LENGTH_FIELD_LENGTH, buffer + valueEnd, &value) ||
                (header->lengthFound && value != header->contentLength))
                header->lengthBad = 1;
            header->lengthFound = 1;
            header->contentLength = value;
        }
        line = end + 1;
    }
    if (header->lengthBad)
        header->contentLength = 0;
}

int ResponseStatus(const char *text, int length, int *status)
{
    *status = 0;
    if (length < STATUS_START_LENGTH || !TextEqualNNoCase(text, StatusStart, STATUS_START_LENGTH))
        return 0;
    int at = STATUS_START_LENGTH;
    while (at < length && text[at] != ' ' && text[at] != '\r' && text[at] != '\n')
        at++;
    while (at < length && text[at] == ' ')
        at++;
    if (at + 3 <= length && IsDigit(text[at]) && IsDigit(text[at + 1]) && IsDigit(text[at + 2]) &&
        (at + 3 == length || !IsDigit(text[at + 3])))
        *status = (text[at] - '0') * 100 + (text[at + 1] - '0') * 10 + (text[at + 2] - '0');
    return 1;
}

int ResponseHeaderTake(ResponseHeader *header, const char *buffer, int chunkLength, int *bodyOffset,
                       int *bodyLength)
{
    int end = header->collected + chunkLength;
    // The blank line may have begun in the bytes already collected.
    int from = header->collected > HEADER_END_LENGTH - 1 ? header->collected - (HEADER_END_LENGTH - 1) : 0;
    for (int at = from; at + HEADER_END_LENGTH <= end; at++) {
        if (!TextEqualN(buffer + at, HeaderEnd, HEADER_END_LENGTH))
            continue;
        header->complete = 1;
        header->statusLine = ResponseStatus(buffer, at, &header->status);
        ReadContentLength(header, buffer, at);
        *bodyOffset = at + HEADER_END_LENGTH;
        *bodyLength = end - *bodyOffset;
        header->collected = *bodyOffset;
        return 1;
    }
    header->collected = end;
    int status;
    header->statusLine = ResponseStatus(buffer, end, &status);
    return 0;
}

int ResponseAcceptable(const ResponseHeader *header)
{
    if (header->statusLine && (header->status < 200 || header->status > 299)) {
        LogPrint("Server refused the request (status %d)\n", header->status);
        return 0;
    }
    if (header->lengthBad) {
        LogPrint("Bad Content-Length in the response\n");
        return 0;
    }
    return 1;
}

int ResponseBodyComplete(const ResponseHeader *header, long long bodyLength)
{
    return header->complete && header->lengthFound && bodyLength >= header->contentLength;
}

// The room for the next receive: behind what is held, or, for a body that
// is not kept, behind the header.
static int NextChunkAt(const ResponseReader *reader, const ResponseSink *sink)
{
    return reader->header.complete && !sink->keepBody ? reader->header.collected : reader->held;
}

int ResponseRead(ResponseReader *reader, char *buffer, int capacity, ResponseReceive receive, void *source,
                 const ResponseSink *sink)
{
    ResponseReader start = {};
    *reader = start;
    reader->buffer = buffer;
    reader->capacity = capacity;
    reader->end = RESPONSE_CLOSED;
    buffer[0] = 0;
    for (;;) {
        if (reader->bodyComplete) {
            reader->end = RESPONSE_COMPLETE;
            break;
        }
        int at = NextChunkAt(reader, sink);
        if (at >= capacity - 1) {
            reader->end = RESPONSE_FULL;
            break;
        }
        int received = 0;
        if (!receive(source, buffer + at, capacity - 1 - at, &received))
            break;
        buffer[at + received] = 0;
        reader->chunkAt = at;
        reader->chunkLength = received;
        reader->received = 1;
        reader->held = at + received;
        int body = at, length = received;
        if (!reader->header.complete &&
            !ResponseHeaderTake(&reader->header, buffer, received, &body, &length))
            length = 0;
        if (reader->header.complete && reader->header.lengthFound &&
            length > reader->header.contentLength - reader->body)
            length = (int)(reader->header.contentLength - reader->body);
        reader->body += length;
        reader->bodyComplete = ResponseBodyComplete(&reader->header, reader->body);
        if (!sink->take(sink->context, reader, buffer + body, length)) {
            reader->end = RESPONSE_STOPPED;
            break;
        }
    }
    return sink->judge(sink->context, reader);
}

// The one reader of responses: the header as its chunks arrive (where it
// ends, at the first blank line wherever the chunks split it; its status
// line; the length that its "Content-Length" fields announce, read
// strictly: one decimal number of at most 2^31 - 1, the same in every such
// field; its codings and its Location), then the body, decoded from its
// chunks when it comes in them, handed to the caller's sink, and when the
// body is complete.
#include "iscript/uninstall/http/http.h"
#include "basalt/diag.h"
#include "basalt/text.h"

static const char HeaderEnd[] = "\r\n\r\n";
static const char LengthField[] = "Content-Length:";
static const char TransferField[] = "Transfer-Encoding:";
static const char ContentCodingField[] = "Content-Encoding:";
static const char LocationField[] = "Location:";
static const char StatusStart[] = "HTTP/";
enum {
    HEADER_END_LENGTH = sizeof HeaderEnd - 1,
    LENGTH_FIELD_LENGTH = sizeof LengthField - 1,
    STATUS_START_LENGTH = sizeof StatusStart - 1,
    LENGTH_LIMIT = 0x7FFFFFFF,
    STATUS_INTERIM_FIRST = 100,
    STATUS_INTERIM_LAST = 199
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

static void TakeLength(ResponseHeader *header, const char *value, const char *end)
{
    int length = 0;
    if (!ReadLengthValue(value, end, &length) || (header->lengthFound && length != header->contentLength))
        header->lengthBad = 1;
    header->lengthFound = 1;
    header->contentLength = length;
}

static void RefuseCoding(ResponseHeader *header, const char *name, int length)
{
    if (header->codingRefused)
        return;
    header->codingRefused = 1;
    if (length > HTTP_CODING_SIZE - 1)
        length = HTTP_CODING_SIZE - 1;
    for (int i = 0; i < length; i++)
        header->coding[i] = name[i];
    header->coding[length] = 0;
}

// The comma-separated codings of a field in [value, end), each without its
// parameters: "identity" changes nothing; in a transfer field "chunked" is
// read when it is the last; anything else is refused.
static void TakeCodings(ResponseHeader *header, const char *value, const char *end, int transfer)
{
    while (value < end) {
        while (value < end && (IsBlank(*value) || *value == ','))
            value++;
        const char *name = value;
        while (value < end && !IsBlank(*value) && *value != ',' && *value != ';')
            value++;
        int length = (int)(value - name);
        while (value < end && *value != ',')
            value++;
        if (length == 0 || (length == 8 && TextEqualNNoCase(name, "identity", 8)))
            continue;
        if (transfer && !header->chunked && length == 7 && TextEqualNNoCase(name, "chunked", 7))
            header->chunked = 1;
        else
            RefuseCoding(header, name, length);
    }
}

static void TakeLocation(ResponseHeader *header, const char *value, const char *end)
{
    while (value < end && IsBlank(*value))
        value++;
    while (end > value && IsBlank(end[-1]))
        end--;
    int length = (int)(end - value);
    header->locationFound = 1;
    header->locationCut = length > URL_TEXT_SIZE - 1;
    if (header->locationCut)
        length = URL_TEXT_SIZE - 1;
    for (int i = 0; i < length; i++)
        header->location[i] = value[i];
    header->location[length] = 0;
}

// 1 when the line [line, end) is the field name; its value in *value.
static int IsField(const char *line, const char *end, const char *name, int nameLength, const char **value)
{
    if (end - line < nameLength || !TextEqualNNoCase(line, name, nameLength))
        return 0;
    *value = line + nameLength;
    return 1;
}

// Every line of the header's first length bytes that is a field the reader
// uses. With chunks the length fields do not count.
static void ReadFields(ResponseHeader *header, const char *buffer, int length)
{
    for (int line = 0; line < length;) {
        int end = line;
        while (end < length && buffer[end] != '\n')
            end++;
        const char *from = buffer + line;
        const char *valueEnd = buffer + (end > line && buffer[end - 1] == '\r' ? end - 1 : end);
        const char *value;
        if (IsField(from, valueEnd, LengthField, sizeof LengthField - 1, &value))
            TakeLength(header, value, valueEnd);
        else if (IsField(from, valueEnd, TransferField, sizeof TransferField - 1, &value))
            TakeCodings(header, value, valueEnd, 1);
        else if (IsField(from, valueEnd, ContentCodingField, sizeof ContentCodingField - 1, &value))
            TakeCodings(header, value, valueEnd, 0);
        else if (IsField(from, valueEnd, LocationField, sizeof LocationField - 1, &value))
            TakeLocation(header, value, valueEnd);
        line = end + 1;
    }
    if (header->chunked)
        header->lengthFound = header->lengthBad = 0;
    if (header->lengthBad || !header->lengthFound)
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
        ReadFields(header, buffer, at);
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

static int StatusRefuses(const ResponseHeader *header)
{
    return header->statusLine && (header->status < 200 || header->status > 299);
}

int ResponseAcceptable(const ResponseHeader *header)
{
    if (StatusRefuses(header)) {
        LogPrint("Server refused the request (status %d)\n", header->status);
        return 0;
    }
    if (header->lengthBad) {
        LogPrint("Bad Content-Length in the response\n");
        return 0;
    }
    if (header->codingRefused) {
        LogPrint("Response in a coding the program cannot read (%s)\n", header->coding);
        return 0;
    }
    return 1;
}

int ResponseRefuses(const ResponseHeader *header, int *refusal)
{
    *refusal = StatusRefuses(header) ? REFUSAL_STATUS : REFUSAL_CODING;
    return header->complete && (StatusRefuses(header) || header->codingRefused);
}

int ResponseFromProxy(const ResponseHeader *header, int hasBody)
{
    int status = header->status;
    return header->complete && header->statusLine &&
           (status == 407 || (!hasBody && (status == 502 || status == 504)));
}

int ResponseRedirects(const ResponseHeader *header)
{
    int status = header->status;
    return header->complete && header->statusLine && header->locationFound &&
           (status == 301 || status == 302 || status == 303 || status == 307 || status == 308);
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

// An interim (1xx) answer ahead of the header: its bytes are dropped and
// what followed it is taken as the header's start. 0 once the header is
// complete and final, or not yet complete.
static int DropInterimAnswer(ResponseReader *reader, int *body, int *length)
{
    ResponseHeader *header = &reader->header;
    if (!header->complete || !header->statusLine || header->status < STATUS_INTERIM_FIRST ||
        header->status > STATUS_INTERIM_LAST)
        return 0;
    LogPrint("Interim answer (status %d) left out\n", header->status);
    char *buffer = reader->buffer;
    int rest = *length;
    for (int i = 0; i < rest; i++)
        buffer[i] = buffer[*body + i];
    buffer[rest] = 0;
    ResponseHeader fresh = {};
    *header = fresh;
    reader->held = rest;
    reader->chunkAt = 0;
    reader->chunkLength = rest;
    *body = rest;
    *length = 0;
    return ResponseHeaderTake(header, buffer, rest, body, length);
}

// The body bytes of a receive, decoded when they come in chunks; the bytes
// held end behind them. 0 when the chunks broke their framing.
static int TakeBodyBytes(ResponseReader *reader, int body, int *length)
{
    const ResponseHeader *header = &reader->header;
    int intact = 1;
    if (header->chunked) {
        intact = ChunkDecode(&reader->chunks, reader->buffer + body, *length, length);
        reader->held = body + *length;
        reader->buffer[reader->held] = 0;
        reader->chunkLength = reader->held - reader->chunkAt;
    } else if (header->lengthFound && *length > header->contentLength - reader->body) {
        *length = (int)(header->contentLength - reader->body);
    }
    reader->body += *length;
    reader->bodyComplete =
        header->chunked ? ChunkDecodeDone(&reader->chunks) : ResponseBodyComplete(header, reader->body);
    return intact;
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
        if (!reader->header.complete) {
            int complete = ResponseHeaderTake(&reader->header, buffer, received, &body, &length);
            while (complete && DropInterimAnswer(reader, &body, &length))
                ;
            if (!reader->header.complete)
                length = 0;
        }
        if (ResponseRedirects(&reader->header)) {
            reader->end = RESPONSE_REDIRECT;
            return 0;
        }
        // The bytes decoded before a framing error are handed on too.
        int intact = !reader->header.complete || TakeBodyBytes(reader, body, &length);
        int goOn = sink->take(sink->context, reader, buffer + body, length);
        if (!intact) {
            reader->end = RESPONSE_BROKEN;
            return 0;
        }
        if (!goOn) {
            reader->end = RESPONSE_STOPPED;
            break;
        }
    }
    if (reader->header.chunked && !reader->bodyComplete && reader->end == RESPONSE_CLOSED) {
        LogPrint("Chunked body cut short after %I64d bytes\n", reader->body);
        reader->end = RESPONSE_BROKEN;
        return 0;
    }
    return sink->judge(sink->context, reader);
}

// The response header as its chunks arrive: where it ends (the first blank
// line, wherever the chunks split it), its status line, and the length that
// its "Content-Length" fields announce, read strictly: one decimal number of
// at most 2^31 - 1, the same in every such field.
#include "iscript/uninstall/update/http.h"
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

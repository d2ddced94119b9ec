// The response header of a download as its chunks arrive: where it ends (the
// first blank line, wherever the chunks split it) and the length that its
// "Content-Length:" field announces, in any letter case.
#include "iscript/uninstall/update/http.h"
#include "basalt/text.h"

static const char HeaderEnd[] = "\r\n\r\n";
static const char LengthField[] = "Content-Length:";
enum { HEADER_END_LENGTH = sizeof HeaderEnd - 1, LENGTH_FIELD_LENGTH = sizeof LengthField - 1 };

// Blanks and control bytes (not a NUL) and bytes 0x80..0xFF before the number.
static int SkippedBeforeNumber(char c)
{
    return c != 0 && ((signed char)c <= 0x20);
}

// The value of the first "Content-Length:" among the header's length bytes.
static void ReadContentLength(ResponseHeader *header, const char *buffer, int length)
{
    for (int at = 0; at + LENGTH_FIELD_LENGTH <= length; at++) {
        if (!TextEqualNNoCase(buffer + at, LengthField, LENGTH_FIELD_LENGTH))
            continue;
        const char *value = buffer + at + LENGTH_FIELD_LENGTH;
        while (value < buffer + length && SkippedBeforeNumber(*value))
            value++;
        header->lengthFound = 1;
        // The header ends in CR LF, so the digits end inside it.
        header->contentLength = LeadingNumber(value);
        return;
    }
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
        ReadContentLength(header, buffer, at);
        *bodyOffset = at + HEADER_END_LENGTH;
        *bodyLength = end - *bodyOffset;
        header->collected = *bodyOffset;
        return 1;
    }
    header->collected = end;
    return 0;
}

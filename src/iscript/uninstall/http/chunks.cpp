// The chunked transfer coding of a response body: each chunk's hex size
// line (extensions skipped), its data and CRLF, up to the chunk of size 0
// and the trailer's blank line, decoded in place as the bytes arrive.
#include "iscript/uninstall/http/http.h"
#include "basalt/diag.h"

enum {
    CHUNK_SIZE = 0, // the size's hex digits
    CHUNK_EXTENSION,
    CHUNK_SIZE_END, // the size line's CR has come
    CHUNK_DATA,
    CHUNK_DATA_CR,
    CHUNK_DATA_LF,
    CHUNK_TRAILER,
    CHUNK_TRAILER_END, // a trailer line's CR has come
    CHUNK_DONE,
    CHUNK_BAD
};

enum { CHUNK_SIZE_LIMIT = 0x7FFFFFFF };

static int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

static int Bad(ChunkDecoder *decoder, const char *why)
{
    LogPrint("Bad chunk in the response (%s)\n", why);
    decoder->state = CHUNK_BAD;
    return 0;
}

// One framing byte in a state other than CHUNK_DATA; 0 when it breaks the framing.
static int TakeFramingByte(ChunkDecoder *decoder, char c)
{
    switch (decoder->state) {
    case CHUNK_SIZE:
    case CHUNK_EXTENSION:
        if (++decoder->lineLength > HTTP_CHUNK_LINE_LIMIT)
            return Bad(decoder, "size line too long");
        if (c == '\r') {
            if (!decoder->digits)
                return Bad(decoder, "no size");
            decoder->state = CHUNK_SIZE_END;
        } else if (decoder->state == CHUNK_EXTENSION) {
            if (c == '\n')
                return Bad(decoder, "no CRLF after the size");
        } else if (HexValue(c) >= 0 && decoder->state == CHUNK_SIZE) {
            decoder->size = decoder->size * 16 + HexValue(c);
            decoder->digits++;
            if (decoder->size > CHUNK_SIZE_LIMIT)
                return Bad(decoder, "size too large");
        } else if ((c == ';' || c == ' ' || c == '\t') && decoder->digits) {
            decoder->state = CHUNK_EXTENSION;
        } else {
            return Bad(decoder, "size not hex");
        }
        return 1;
    case CHUNK_SIZE_END:
        if (c != '\n')
            return Bad(decoder, "no CRLF after the size");
        decoder->lineLength = decoder->trailerLineAt = 0;
        decoder->state = decoder->size ? CHUNK_DATA : CHUNK_TRAILER;
        return 1;
    case CHUNK_DATA_CR:
    case CHUNK_DATA_LF:
        if (c != (decoder->state == CHUNK_DATA_CR ? '\r' : '\n'))
            return Bad(decoder, "no CRLF after the data");
        if (decoder->state == CHUNK_DATA_LF) {
            decoder->size = decoder->digits = decoder->lineLength = 0;
            decoder->state = CHUNK_SIZE;
        } else {
            decoder->state = CHUNK_DATA_LF;
        }
        return 1;
    case CHUNK_TRAILER:
        if (++decoder->lineLength > HTTP_CHUNK_LINE_LIMIT)
            return Bad(decoder, "trailer too long");
        if (c == '\n')
            return Bad(decoder, "no CRLF in the trailer");
        if (c == '\r')
            decoder->state = CHUNK_TRAILER_END;
        return 1;
    case CHUNK_TRAILER_END:
        if (c != '\n')
            return Bad(decoder, "no CRLF in the trailer");
        // The line was empty when only its CR was counted since it began.
        decoder->state = decoder->lineLength - 1 == decoder->trailerLineAt ? CHUNK_DONE : CHUNK_TRAILER;
        decoder->trailerLineAt = decoder->lineLength;
        return 1;
    }
    return 0;
}

int ChunkDecode(ChunkDecoder *decoder, char *bytes, int length, int *decoded)
{
    int out = 0;
    *decoded = 0;
    for (int at = 0; at < length && decoder->state != CHUNK_DONE;) {
        if (decoder->state == CHUNK_BAD)
            return 0;
        if (decoder->state != CHUNK_DATA) {
            if (!TakeFramingByte(decoder, bytes[at++]))
                return 0;
            continue;
        }
        int run = length - at;
        if (run > decoder->size)
            run = (int)decoder->size;
        for (int i = 0; i < run; i++)
            bytes[out + i] = bytes[at + i];
        out += run;
        at += run;
        *decoded = out;
        decoder->size -= run;
        if (decoder->size == 0)
            decoder->state = CHUNK_DATA_CR;
    }
    return decoder->state != CHUNK_BAD;
}

int ChunkDecodeDone(const ChunkDecoder *decoder)
{
    return decoder->state == CHUNK_DONE;
}

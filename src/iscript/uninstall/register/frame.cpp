// The registration report on its way out: the scramble shared with the
// maker's server, the frame of the POST body (lengths, CRC-32 and the
// six-bit text), and the reading of the server's reply.
#include "iscript/uninstall/register/register.h"
#include "basalt/diag.h"
#include "basalt/encode.h"
#include "basalt/text.h"
#include "iscript/program.h"
#include <string.h>

static_assert(REPORT_SCRAMBLE_MULTIPLIER > 0 && REPORT_SCRAMBLE_DIVISOR > 0,
              "the scramble's multiplier and divisor are positive");

enum { FRAME_HEADER_SIZE = 128 };

static const char FrameHeaderFormat[] = "%.8X%.2X%s%.8X%.8X%.8X";

// i * M / D in 64 bits: exact for every index and setting, as the server computes it.
int ScrambleReport(unsigned char *report, int length)
{
    for (int i = 0; i < length; i++) {
        unsigned long long key = (unsigned long long)i * REPORT_SCRAMBLE_MULTIPLIER / REPORT_SCRAMBLE_DIVISOR;
        report[i] ^= (unsigned char)key;
    }
    return 1;
}

static int FormatHeader(char *header, unsigned int total, unsigned int length, unsigned int encoded,
                        unsigned int crc)
{
    const char *version = AppIdentity.version;
    int fitted = TextFormat(header, FRAME_HEADER_SIZE, FrameHeaderFormat, total,
                            (unsigned int)TextLength(version), version, length, encoded, crc);
    SetLocation("register", __LINE__);
    Assert(fitted, "Frame header too long\n");
    return TextLength(header);
}

int BuildFrame(const unsigned char *report, int length, char *frame, int capacity, int *frameLength)
{
    char header[FRAME_HEADER_SIZE];
    int headerLength = FormatHeader(header, 0, 0, 0, 0);
    unsigned int room = capacity > headerLength ? (unsigned int)(capacity - headerLength) : 0;
    unsigned int encoded = room;
    if (!EncodeSixBit(report, (unsigned int)length, frame + headerLength, &encoded)) {
        SetLocation("register", __LINE__);
        FatalError("Encoder failed (%d / %d)!\n", length, (int)room);
    }
    unsigned int crc = Crc32(frame + headerLength, (int)encoded);
    FormatHeader(header, (unsigned int)headerLength + encoded, (unsigned int)length, encoded, crc);
    memcpy(frame, header, (size_t)headerLength);
    *frameLength = headerLength + (int)encoded;
    return 1;
}

int ReplyShowsSuccess(const char *reply, const char *received)
{
    const char *found;
    return FindTextNoCase(received, "RegSuccess", &found) || FindTextNoCase(reply, "RegSuccess", &found);
}

enum { STATUS_START_LENGTH = 5 };

int ReplyVerdict(const ResponseHeader *header, const char *reply, int length, const char *received)
{
    // Too short yet to tell whether a status line begins it.
    if (!header->complete && length < STATUS_START_LENGTH && TextEqualNNoCase(reply, "HTTP/", length))
        return REPLY_PENDING;
    if (header->statusLine) {
        if (!header->complete)
            return REPLY_PENDING;
        if (!ResponseAcceptable(header))
            return REPLY_FAILED;
    }
    if (ReplyShowsSuccess(reply, received))
        return REPLY_SUCCESS;
    if (ResponseBodyComplete(header, length - header->collected))
        return REPLY_FAILED;
    return REPLY_PENDING;
}

// The registration report on its way out: the frame of the POST body
// (lengths, CRC-32 and the six-bit text, written by the wire module that the
// makers' receiver shares), and the reading of the server's reply.
#include "iscript/uninstall/register/register.h"
#include "basalt/diag.h"
#include "basalt/text.h"
#include "iscript/program.h"

// The wire writes the frame; an overlong version or a buffer too small is a
// fault of the build, fatal.
int BuildFrame(const unsigned char *report, int length, char *frame, int capacity, int *frameLength)
{
    const char *version = AppIdentity.version;
    int headerLength = FrameHeaderLength(version);
    SetLocation("register", __LINE__);
    Assert(headerLength > 0, "Frame header too long\n");
    if (!BuildFrameBody(report, length, version, frame, capacity, frameLength)) {
        int room = capacity > headerLength ? capacity - headerLength : 0;
        SetLocation("register", __LINE__);
        FatalError("Encoder failed (%d / %d)!\n", length, room);
    }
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
    // Behind a status line only the body counts: a header field that holds
    // the marker is no registration.
    const char *body = header->statusLine ? reply + header->collected : reply;
    if (ReplyShowsSuccess(body, received < body ? body : received))
        return REPLY_SUCCESS;
    if (ResponseBodyComplete(header, length - header->collected))
        return REPLY_FAILED;
    return REPLY_PENDING;
}

// One submission of the registration report: the frame posted to the
// server's URL, and the reply read until it shows "RegSuccess", the server
// closes, the wait runs out or the reply buffer is full.
#include "iscript/uninstall/register/register.h"
#include "basalt/diag.h"
#include "basalt/memory.h"
#include "basalt/tls.h"
#include "iscript/program.h"
#include "iscript/progress.h"
#include "iscript/uninstall/update/http.h"

// One byte of the buffer always stays free for the terminating NUL.
static int ReadVerdict(NetSocket *socket, char *reply)
{
    ResponseHeader header = {};
    for (int offset = 0; offset < REPLY_BUFFER_SIZE - 1;) {
        int received;
        if (!TlsReceive(socket, reply + offset, REPLY_BUFFER_SIZE - 1 - offset, &received))
            return 0;
        reply[offset + received] = 0;
        int body, length;
        if (!header.complete)
            ResponseHeaderTake(&header, reply, received, &body, &length);
        int verdict = ReplyVerdict(&header, reply, offset + received, reply + offset);
        if (verdict != REPLY_PENDING)
            return verdict == REPLY_SUCCESS;
        offset += received;
    }
    return 0;
}

int SubmitReport(const char *url, int useProxy, const unsigned char *report, int length)
{
    char *reply = (char *)MemAlloc(REPLY_BUFFER_SIZE, __FILE__, __LINE__);
    const int frameSize = 2 * length;
    char *frame = (char *)MemAlloc(frameSize, __FILE__, __LINE__);
    int frameLength = 0;
    BuildFrame(report, length, frame, frameSize, &frameLength);

    char agent[USER_AGENT_SIZE];
    HttpUserAgent(agent, sizeof agent, "Corvane Register %s (", AppIdentity.programName);
    NetSocket *socket;
    int headerLength;
    int result = 0;
    if (HttpBeginRequest(url, agent, "POST", frameLength, useProxy, &socket, reply, REPLY_BUFFER_SIZE,
                         &headerLength)) {
        if (!TlsSendAll(socket, reply, headerLength)) {
            LogPrint("Unable to output header (%s)\n", NetErrorText(socket));
        } else if (!TlsSendAll(socket, frame, frameLength)) {
            LogPrint("Unable to output Encode (%s)\n", NetErrorText(socket));
        } else {
            ProgressSetPercent(60);
            result = ReadVerdict(socket, reply);
        }
        ProgressSetPercent(80);
        HttpEndRequest(&socket);
    }
    MemFree(&frame, frameSize, __FILE__, __LINE__);
    MemFree(&reply, REPLY_BUFFER_SIZE, __FILE__, __LINE__);
    return result;
}

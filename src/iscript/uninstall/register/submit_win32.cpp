// One submission of the registration report: the frame posted to the
// server's URL, and the reply read until it shows "RegSuccess", the server
// closes, the wait runs out or the reply buffer is full.
#include "iscript/uninstall/register/register.h"
#include "basalt/memory.h"
#include "iscript/program.h"
#include "iscript/progress.h"

static int TakeVerdictChunk(void *context, const ResponseReader *reader, const char *body, int length)
{
    (void)body, (void)length;
    int *verdict = (int *)context;
    *verdict = ReplyVerdict(&reader->header, reader->buffer, reader->held, reader->buffer + reader->chunkAt);
    return *verdict == REPLY_PENDING;
}

static int VerdictSuccess(void *context, const ResponseReader *reader)
{
    (void)reader;
    ProgressSetPercent(80);
    return *(const int *)context == REPLY_SUCCESS;
}

int SubmitReport(const Url *url, int useProxy, const unsigned char *report, int length, HttpResult *result)
{
    char *reply = (char *)MemAlloc(REPLY_BUFFER_SIZE, __FILE__, __LINE__);
    const int frameSize = 2 * length;
    char *frame = (char *)MemAlloc(frameSize, __FILE__, __LINE__);
    int frameLength = 0;
    BuildFrame(report, length, frame, frameSize, &frameLength);

    char agent[USER_AGENT_SIZE];
    HttpUserAgent(agent, sizeof agent, "Corvane Register %s (", AppIdentity.programName);
    int verdict = REPLY_PENDING;
    const ResponseSink sink = {TakeVerdictChunk, VerdictSuccess, &verdict, 1};
    HttpRequest request = {};
    request.url = url;
    request.method = "POST";
    request.userAgent = agent;
    request.body = frame;
    request.bodyLength = frameLength;
    request.useProxy = useProxy;
    request.buffer = reply;
    request.capacity = REPLY_BUFFER_SIZE;
    request.sink = &sink;
    request.progress = ProgressSetPercent;
    int sent = HttpExchange(&request, result);
    MemFree(&frame, frameSize, __FILE__, __LINE__);
    MemFree(&reply, REPLY_BUFFER_SIZE, __FILE__, __LINE__);
    return sent;
}

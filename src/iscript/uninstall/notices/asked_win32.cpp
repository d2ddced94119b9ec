// The attempts of a request as the user sees them: the progress window's
// Cancel ends them, the network's waits keep the windows alive, the user is
// asked whether to try again, and told once why they ended when no attempt
// could change it.
#include "iscript/uninstall/notices/notices.h"
#include "iscript/program.h"
#include "iscript/progress.h"

// The caller's attempt and the question, behind the one context that
// HttpAttempts hands on.
struct AskedRun {
    const AskedAttempts *asked;
    HttpAttempt attempt;
    void *context;
};

static int Attempt(void *context, int useProxy, HttpResult *result)
{
    const AskedRun *run = (const AskedRun *)context;
    return run->attempt(run->context, useProxy, result);
}

static int AskAgain(void *context)
{
    const AskedAttempts *asked = ((const AskedRun *)context)->asked;
    return AskYesNo(asked->retryQuestion, asked->title);
}

int RunAskedAttempts(const AskedAttempts *asked, HttpAttempt attempt, void *context, HttpResult *result)
{
    AskedRun run = {asked, attempt, context};
    ProgressAllowCancel(1);
    SocketSetWaitHook(ProgressPoll);
    HttpAttempts(asked->phaseFormat, asked->url, asked->proxyFailed, Attempt, AskAgain, &run, result);
    SocketSetWaitHook(NULL);
    ProgressAllowCancel(0);
    char notice[REQUEST_NOTICE_SIZE];
    if (RequestNotice(result, asked->serverName, notice, sizeof notice))
        ShowNotice(notice, asked->title);
    return result->outcome == HTTP_DONE;
}

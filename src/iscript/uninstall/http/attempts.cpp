// The attempts a request is given: through the proxy of the Internet
// settings (until it fails once in the run), directly, then directly again
// for as long as the caller's decision (the user's answer) asks.
#include "iscript/uninstall/http/http.h"
#include "basalt/diag.h"

enum { PHASE_PROXY = 0, PHASE_DIRECT = 1, PHASE_ASK = 2, PHASE_COUNT = 3 };

// Without a proxy in the settings the proxy phase would be a second direct
// attempt: it is left out. A refusal ends the attempts in every phase: the
// exchange counts the proxy's own refusals as the server not reached, so a
// refusal here is the server's, and a request with a body is not sent to it
// a second time.
int HttpAttempts(const char *phaseFormat, const Url *url, int *proxyFailed, HttpAttempt attempt,
                 HttpAskAgain askAgain, void *context, HttpResult *result)
{
    result->outcome = HTTP_UNREACHABLE;
    result->status = 0;
    result->refusal = REFUSAL_STATUS;
    int phase = HttpProxyConfigured(url) && !*proxyFailed ? PHASE_PROXY : PHASE_DIRECT;
    for (; phase < PHASE_COUNT && HttpWorthRetrying(result); phase++) {
        LogPrint(phaseFormat, phase);
        if (phase == PHASE_PROXY) {
            if (!attempt(context, 1, result) && HttpWorthRetrying(result)) {
                LogPrint("Proxy failed: not tried again\n");
                *proxyFailed = 1;
            }
        } else if (phase == PHASE_DIRECT)
            attempt(context, 0, result);
        else if (askAgain(context))
            phase = PHASE_PROXY; // the next round is the direct attempt
    }
    return result->outcome == HTTP_DONE;
}

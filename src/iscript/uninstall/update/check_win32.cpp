// The update check: ask, fetch the version file from the script's UPDATE URL
// (through the proxy, then directly, then on the user's request again), find
// the product's record, and either say that the installed version is the
// latest or offer the new one in the new-version dialog.
#include "iscript/uninstall/update/update.h"
#include "basalt/diag.h"
#include "basalt/memory.h"
#include "basalt/text.h"
#include "basalt/winhelpr.h"
#include "iscript/program.h"
#include "iscript/progress.h"
#include "iscript/uninstall/notices/notices.h"

// The whole reply is searched for the records, unless it is no version
// file: a status line other than 2xx, a bad length, or a status line whose
// header never ends. A reply without a status line (an old server's)
// counts as it is.
static int VersionReplyUsable(const ResponseHeader *header)
{
    if (header->complete)
        return ResponseAcceptable(header);
    if (!header->statusLine)
        return 1;
    LogPrint("Response header without its end\n");
    return 0;
}

static int TakeVersionChunk(void *context, const ResponseReader *reader, const char *body, int length)
{
    (void)context, (void)body, (void)length;
    LogPrint("Recieved -> %d [%d]\n", reader->chunkAt, reader->chunkLength);
    return 1;
}

// A reply the user cancelled is not read on, whatever came of it.
static int VersionReplyGood(void *context, const ResponseReader *reader)
{
    (void)context;
    ProgressSetPercent(80);
    return reader->received && !ProgressCancelRequested() && VersionReplyUsable(&reader->header);
}

int UpdateGet(UpdateRequest *request, const char *agentPrefix, int useProxy, const ResponseSink *sink,
              HttpResult *result)
{
    char agent[USER_AGENT_SIZE];
    HttpUserAgent(agent, sizeof agent, agentPrefix, AppIdentity.programName);
    HttpRequest http = {};
    http.url = &request->url;
    http.method = "GET";
    http.userAgent = agent;
    http.useProxy = useProxy;
    http.buffer = request->buffer;
    http.capacity = request->capacity;
    http.sink = sink;
    http.progress = ProgressSetPercent;
    return HttpExchange(&http, result);
}

int UpdateCheck(void *context, int useProxy, HttpResult *result)
{
    const ResponseSink sink = {TakeVersionChunk, VersionReplyGood, NULL, 1};
    return UpdateGet((UpdateRequest *)context, "Corvane Update Check %s (", useProxy, &sink, result);
}

int UpdateAttempts(const char *phaseFormat, HttpAttempt attempt, UpdateRequest *request, HttpResult *result)
{
    const AskedAttempts asked = {
        phaseFormat,  &request->url,  &request->script->proxyFailed, request->retryQuestion,
        UPDATE_TITLE, "update server"};
    return RunAskedAttempts(&asked, attempt, request, result);
}

int EvaluateVersionFile(WindowHandle owner, InstallScript *script, char *text)
{
    (void)owner;
    char key[PRODUCT_KEY_SIZE];
    TextFormat(key, sizeof key, "%s %s", script->companyName, script->productName);
    double current;
    ParseVersionNumber(&current, script->productVersion);
    VersionRecord record;
    if (!ScanVersionFile(text, key, &record))
        return 0;
    LogPrint("Match: %f %f\n", current, record.versionNumber);
    if (current < record.versionNumber) {
        TextCopyBounded(CurrentOffer.installerSha256, record.installerSha256,
                        sizeof CurrentOffer.installerSha256);
        ShowNewVersionDialog(ProgramInstance(), script->ownerWindow, script, record.newVersionText,
                             record.webPageUrl, record.downloadUrl);
        return 1;
    }
    char notice[UPDATE_NOTICE_SIZE];
    TextFormat(notice, sizeof notice, "You are running the latest version of %s %s.", script->companyName,
               script->productName);
    ShowNotice(notice, UPDATE_TITLE);
    return 1;
}

void RunUpdate(WindowHandle owner, InstallScript *script)
{
    if (!script->updateUrl[0])
        return;
    char question[UPDATE_QUESTION_SIZE];
    TextFormat(question, sizeof question, "Would you like to check for an update to %s %s electronically?",
               script->companyName, script->productName);
    if (!AskYesNo(question, UPDATE_TITLE))
        return;
    if (!script->text[0])
        TextCopyBounded(script->text, "UPD", sizeof script->text);

    char *buffer = (char *)MemAlloc(UPDATE_BUFFER_SIZE, __FILE__, __LINE__);
    UpdateRequest request = {
        script,
        {},
        buffer,
        UPDATE_BUFFER_SIZE,
        "There was a problem checking with the update server, would you like to try again?"};
    SplitUrl(script->updateUrl, &request.url);
    ProgressSetPercent(0);
    ProgressShow(1);
    HttpResult result;
    UpdateAttempts("Update on phase %d\n", UpdateCheck, &request, &result);
    ProgressShow(0);
    if (result.outcome == HTTP_DONE) {
        if (!EvaluateVersionFile(owner, script, buffer))
            ShowNotice("Unable to retrieve version info from update server, please check the website.",
                       UPDATE_TITLE);
        if (CurrentOffer.downloadChosen == 1)
            RunDownload(buffer, UPDATE_BUFFER_SIZE, &result);
    }
    MemFree(&buffer, UPDATE_BUFFER_SIZE, __FILE__, __LINE__);
    if (HttpWorthRetrying(&result))
        ShowNotice("Unable to contact the update server, please try again later.", UPDATE_TITLE);
}

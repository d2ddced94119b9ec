// The update check: ask, fetch the version file from the script's UPDATE URL
// (through the proxy, then directly, then on the user's request again), find
// the product's record, and either say that the installed version is the
// latest or offer the new one in the new-version dialog.
#include "iscript/uninstall/update/update.h"
#include "basalt/diag.h"
#include "basalt/memory.h"
#include "basalt/text.h"
#include "basalt/tls.h"
#include "basalt/winhelpr.h"
#include "iscript/program.h"
#include "iscript/progress.h"

// The body is complete once it holds the announced length.
static int BodyComplete(const ResponseHeader *header, int received)
{
    return header->complete && header->lengthFound && received - header->collected >= header->contentLength;
}

// The whole reply is searched for the records, unless it is no version
// file: a status line other than 2xx, a bad length, or a status line whose
// header never ends. A reply without a status line (an old server's)
// counts as it is.
static int VersionReplyUsable(const ResponseHeader *header, const char *text, int length)
{
    int status;
    if (header->complete)
        return ResponseAcceptable(header);
    if (!ResponseStatus(text, length, &status))
        return 1;
    LogPrint("Response header without its end\n");
    return 0;
}

int UpdateCheck(InstallScript *script, const char *url, int useProxy, char *buffer, int capacity)
{
    (void)script;
    NetSocket *socket;
    int result = HTTP_FAILED;
    if (HttpGet(url, "Corvane Update Check %s (", useProxy, &socket, buffer, capacity)) {
        // One byte always stays free for the terminating NUL.
        ResponseHeader header = {};
        int offset = 0, received;
        while (offset < capacity - 1 && !BodyComplete(&header, offset) &&
               TlsReceive(socket, buffer + offset, capacity - 1 - offset, &received)) {
            LogPrint("Recieved -> %d [%d]\n", offset, received);
            int body, length;
            if (!header.complete)
                ResponseHeaderTake(&header, buffer, received, &body, &length);
            offset += received;
            buffer[offset] = 0;
            result = HTTP_DONE;
        }
        // A reply the user cancelled is not read on, whatever came of it.
        if (result == HTTP_DONE &&
            (ProgressCancelRequested() || !VersionReplyUsable(&header, buffer, offset)))
            result = HTTP_FAILED;
    } else if (!socket) {
        return HTTP_FAILED;
    }
    ProgressSetPercent(80);
    HttpEndRequest(&socket);
    return result;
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

int RunUpdate(WindowHandle owner, InstallScript *script)
{
    if (!script->updateUrl[0])
        return 1;
    char question[UPDATE_QUESTION_SIZE];
    TextFormat(question, sizeof question, "Would you like to check for an update to %s %s electronically?",
               script->companyName, script->productName);
    if (!AskYesNo(question, UPDATE_TITLE))
        return 1;
    if (!script->text[0])
        TextCopyBounded(script->text, "UPD", sizeof script->text);

    char *buffer = (char *)MemAlloc(UPDATE_BUFFER_SIZE, __FILE__, __LINE__);
    ProgressSetPercent(0);
    ProgressShow(1);
    int result =
        HttpAttempts("Update on phase %d\n",
                     "There was a problem checking with the update server, would you like to try "
                     "again?",
                     UPDATE_TITLE, UpdateCheck, script, script->updateUrl, buffer, UPDATE_BUFFER_SIZE);
    ProgressShow(0);
    if (result == HTTP_DONE) {
        if (!EvaluateVersionFile(owner, script, buffer))
            ShowNotice("Unable to retrieve version info from update server, please check the website.",
                       UPDATE_TITLE);
        if (CurrentOffer.downloadChosen == 1)
            result = RunDownload(buffer, UPDATE_BUFFER_SIZE);
    }
    MemFree(&buffer, UPDATE_BUFFER_SIZE, __FILE__, __LINE__);
    if (result == HTTP_FAILED)
        ShowNotice("Unable to contact the update server, please try again later.", UPDATE_TITLE);
    return 1;
}

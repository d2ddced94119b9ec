// The update download: the new installer is fetched into a file of its own
// in the product's folder, its body streamed there through the one response
// buffer, checked against the announced length, as a Windows program and by
// its signature, only then moved onto its name, and started with "-Quiet";
// its exit code 1 means the update succeeded. Names that the update may not
// write, and a plain HTTP download after a secure check, are refused.
#include "iscript/uninstall/update/update.h"
#include "basalt/diag.h"
#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/platform.h"
#include "basalt/text.h"
#include "iscript/pathmacro.h"
#include "iscript/program.h"
#include "iscript/progress.h"
#include "iscript/protect.h"
#include "iscript/shell.h"

#ifndef UPDATE_DOWNLOAD_LIMIT
#error "UPDATE_DOWNLOAD_LIMIT, the most bytes a download without a length may bring, is a build setting"
#endif

enum { INSTALLER_SUCCESS = 1 };

static const char UpdateFailedNotice[] =
    "Error attempting to update, please go to the site for the latest version.";

// 1 when both name the same file: the same canonical folder and name.
static int SameFile(const char *one, const char *other)
{
    char folders[2][SYSTEM_PATH_SIZE];
    const char *paths[2] = {one, other};
    for (int i = 0; i < 2; i++) {
        char folder[SAVED_PATH_SIZE];
        TextCopyBounded(folder, paths[i], sizeof folder);
        CutToFolder(folder, sizeof folder);
        if (!GetCanonicalFolder(folder, folders[i], sizeof folders[i]))
            return 0;
    }
    int cut[2] = {LastSeparator(one, TextLength(one)), LastSeparator(other, TextLength(other))};
    return TextEqualNoCase(folders[0], folders[1]) && TextEqualNoCase(one + cut[0] + 1, other + cut[1] + 1);
}

// The uninstaller's own file: UNINSTALL NAME, or the running program.
static int IsUninstaller(const InstallScript *script, const char *path)
{
    char own[SAVED_PATH_SIZE];
    if (script->uninstallName[0] && ExpandPath(script, script->uninstallName, own, sizeof own) &&
        SameFile(path, own))
        return 1;
    return OsModuleFileName(own, sizeof own) && SameFile(path, own);
}

// The target in the installation folder; 0 when the URL names no plain file,
// the path would not fit the file functions (cut short, it would name
// another file), the folder is none a product may live in, or the name is
// the uninstaller's own.
static int TargetPath(const InstallScript *script, const Url *url, char *path)
{
    char name[URL_FILE_NAME_SIZE];
    path[0] = 0;
    if (!DownloadFileName(url, name, sizeof name)) {
        LogPrint("Not a plain file name in '%s'\n", url->shown);
        return 0;
    }
    ExpandPath(script, name, path, SAVED_PATH_SIZE);
    char folder[SAVED_PATH_SIZE], canonical[SYSTEM_PATH_SIZE], product[SYSTEM_PATH_SIZE];
    TextCopyBounded(folder, path, sizeof folder);
    CutToFolder(folder, sizeof folder);
    int allowed = PathFitsSystem(path, name) && IsProductFolderAllowed(folder) &&
                  GetCanonicalFolder(folder, canonical, sizeof canonical) &&
                  GetCanonicalFolder(script->installPath, product, sizeof product) &&
                  TextEqualNoCase(canonical, product);
    if (allowed && IsUninstaller(script, path)) {
        LogPrint("The uninstaller's own file '%s'\n", path);
        allowed = 0;
    }
    if (!allowed) {
        LogPrint("Download refused for '%s'\n", path);
        return 0;
    }
    LogPrint("Save to -> [%s]\n", path);
    return 1;
}

// The body written to the file: once the header was complete and
// acceptable, and, with a length announced, exactly that many bytes (the
// reader stops there); without one, at most UPDATE_DOWNLOAD_LIMIT bytes.
struct BodySave {
    DownloadFile *file;
    int accepted; // the header was acceptable
    int failed;   // the header was not, or the body could not be written or grew too long
};

static int SaveBodyChunk(void *context, const ResponseReader *reader, const char *body, int length)
{
    BodySave *save = (BodySave *)context;
    const ResponseHeader *header = &reader->header;
    if (!header->complete)
        return 1;
    if (!save->accepted) {
        if (!ResponseAcceptable(header)) {
            save->failed = 1;
            return 0;
        }
        save->accepted = 1;
        if (header->lengthFound)
            LogPrint("Filesize = %d (%dk)\n", header->contentLength, header->contentLength / 1024);
    }
    long long written = reader->body - length;
    if (header->lengthFound) {
        ProgressAdvance(header->contentLength ? 60.0 + 40.0 * written / header->contentLength : 100.0);
    } else if (reader->body > UPDATE_DOWNLOAD_LIMIT) {
        LogPrint("Download without a length beyond %I64d bytes\n", (long long)UPDATE_DOWNLOAD_LIMIT);
        save->failed = 1;
        return 0;
    }
    if (!DownloadFileWrite(save->file, body, length)) {
        save->failed = 1;
        return 0;
    }
    LogPrint("Recieved -> [%d / %I64d]\n", length, reader->body);
    return 1;
}

// Without a length only the server's close ends the body: a read that the
// user cancelled left it unfinished.
static int BodySaved(void *context, const ResponseReader *reader)
{
    const BodySave *save = (const BodySave *)context;
    const ResponseHeader *header = &reader->header;
    if (save->failed || !header->complete)
        return 0;
    if (!header->lengthFound)
        return !ProgressCancelRequested();
    if (reader->bodyComplete)
        return 1;
    LogPrint("Sizes to not match (%d != %I64d)\n", header->contentLength, reader->body);
    return 0;
}

int UpdateDownload(void *context, int useProxy, HttpResult *result)
{
    UpdateRequest *request = (UpdateRequest *)context;
    char *path = CurrentOffer.savedFilePath;
    DownloadFile *file = &CurrentOffer.file;
    if (!TargetPath(request->script, &request->url, path) || !DownloadFileCreate(file, path)) {
        result->outcome = HTTP_REFUSED_NAME;
        result->status = 0;
        return 0;
    }
    BodySave save = {file, 0, 0};
    const ResponseSink sink = {SaveBodyChunk, BodySaved, &save, 0};
    if (UpdateGet(request, "Corvane Update Download %s (", useProxy, &sink, result))
        return 1;
    DownloadFileDiscard(file);
    return 0;
}

// 1 when the version file names no SHA-256 for the installer or the held
// file has the one it names: an older release signed by the same publisher
// is refused. The hash is taken through the held handle, so that what is
// checked is what will be started.
static int BodyMatchesRecord(const UpdateOffer *offer, DownloadFile *file, const char *target)
{
    if (!offer->installerSha256[0])
        return 1;
    char body[SHA256_HEX_SIZE];
    if (!DownloadFileHash(file, body))
        return 0;
    if (TextEqualNoCase(body, offer->installerSha256)) {
        LogPrint("SHA-256 of '%s' is the version file's\n", target);
        return 1;
    }
    LogPrint("SHA-256 of '%s' is %s, not %s\n", target, body, offer->installerSha256);
    return 0;
}

// The held file is the installer that the version file names, a Windows
// program, and signed as the container or the build requires.
static int CheckInstaller(DownloadFile *file, const char *target)
{
    unsigned char head[IMAGE_HEAD_SIZE];
    int length;
    char containerPin[SHA256_HEX_SIZE];
    if (!BodyMatchesRecord(&CurrentOffer, file, target) ||
        !DownloadFileHead(file, head, sizeof head, &length))
        return 0;
    if (!IsWindowsProgram(head, length)) {
        LogPrint("Not a Windows program '%s'\n", target);
        return 0;
    }
    return VerifyInstaller(file->path, file->handle, target, ChoosePublisherPin(containerPin));
}

// Runs the saved body when it passes its checks, once it has replaced the
// target; a body that fails them is deleted, and the target is left as it
// was. From the checks until the program has started, the file is held:
// no one can write, rename or replace it in between.
static unsigned int LaunchInstaller(DownloadFile *file, const char *target)
{
    unsigned int exitCode = 0;
    int checkAgain = 0;
    if (!DownloadFileHold(file) || !CheckInstaller(file, target)) {
        DownloadFileDiscard(file);
        return exitCode;
    }
    if (!DownloadFileCommit(file, target, &checkAgain))
        return exitCode;
    if (checkAgain && !CheckInstaller(file, target)) {
        DownloadFileDiscard(file);
        return exitCode;
    }
    StartProgramAndWait(target, "-Quiet", DownloadFileRelease(file), &exitCode);
    return exitCode;
}

int RunDownload(char *buffer, int capacity, HttpResult *result)
{
    UpdateRequest request = {CurrentOffer.script,
                             {},
                             buffer,
                             capacity,
                             "There was a problem downloading the update, would you like to try again?"};
    SplitUrl(CurrentOffer.downloadUrl, &request.url);
    // A version file that came over HTTPS offers nothing over a weaker
    // channel: the download is refused before a byte is asked for, and the
    // user is told as for a download that failed its checks.
    Url check;
    SplitUrl(CurrentOffer.script->updateUrl, &check);
    if (HttpIsSecure(&check) && !HttpIsSecure(&request.url)) {
        LogPrint("Download '%s' refused: plain HTTP after a secure check\n", request.url.shown);
        ShowNotice(UpdateFailedNotice, UPDATE_TITLE);
        result->outcome = HTTP_REFUSED_NAME;
        result->status = 0;
        return 0;
    }
    ProgressSetPercent(0);
    ProgressShow(1);
    UpdateAttempts("Update download on phase %d\n", UpdateDownload, &request, result);
    ProgressShow(0);
    if (result->outcome == HTTP_DONE) {
        if (LaunchInstaller(&CurrentOffer.file, CurrentOffer.savedFilePath) == INSTALLER_SUCCESS)
            ShowNotice("Successfully updated program to latest version!", UPDATE_TITLE);
        else
            ShowNotice(UpdateFailedNotice, UPDATE_TITLE);
    } else if (result->outcome == HTTP_REFUSED_NAME) {
        char name[URL_FILE_NAME_SIZE], notice[UPDATE_NOTICE_SIZE];
        DownloadFileName(&request.url, name, sizeof name);
        TextFormat(notice, sizeof notice,
                   "The update offers a file that cannot be saved in the program's folder (%s), please go to "
                   "the site for the latest version.",
                   name);
        ShowNotice(notice, UPDATE_TITLE);
    }
    return result->outcome == HTTP_DONE;
}

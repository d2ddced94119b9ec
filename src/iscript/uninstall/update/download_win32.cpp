// The update download: the new installer is fetched into the product's
// folder, its body streamed to the file through the one response buffer,
// checked against the announced length and its signature, and started with
// "-Quiet"; its exit code 1 means the update succeeded.
#include "iscript/uninstall/update/update.h"
#include "basalt/diag.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include "iscript/pathmacro.h"
#include "iscript/program.h"
#include "iscript/progress.h"
#include "iscript/shell.h"
#include <stdio.h>

enum { INSTALLER_SUCCESS = 1 };

// The target in the installation folder; 0 when the URL names no plain file
// or the path would not fit the file functions (cut short, it would name
// another file).
static int TargetPath(const InstallScript *script, const char *url, char *path)
{
    char name[HTTP_URL_SIZE];
    path[0] = 0;
    if (!DownloadFileName(url, name, sizeof name)) {
        LogPrint("Not a plain file name in '%s'\n", url);
        return 0;
    }
    ExpandPath(script, name, path, SAVED_PATH_SIZE);
    if (!PathFitsSystem(path, name)) {
        path[0] = 0;
        return 0;
    }
    LogPrint("Save to -> [%s]\n", path);
    return 1;
}

// Receives the response and writes its body to the file; 1 once the header
// was complete (and, with a length announced, exactly that many bytes came).
static int SaveBody(NetSocket *socket, FILE *file, char *buffer, int capacity)
{
    ResponseHeader header = {};
    int position = 0, written = 0, result = 0, received;
    while (position < capacity - 1 &&
           SocketReceive(socket, buffer + position, capacity - 1 - position, &received)) {
        buffer[position + received] = 0;
        int body = position, length = received;
        if (!header.complete) {
            if (!ResponseHeaderTake(&header, buffer, received, &body, &length)) {
                position += received;
                continue;
            }
            if (header.lengthFound)
                LogPrint("Filesize = %d (%dk)\n", header.contentLength, header.contentLength / 1024);
            // From here on every chunk overwrites the last one at the body's start.
            position = body;
        }
        if (header.contentLength > 0)
            ProgressSetPercent(60.0 + 40.0 * written / header.contentLength);
        fwrite(buffer + body, 1, (size_t)length, file);
        written += length;
        LogPrint("Recieved -> [%d / %d]\n", length, written);
        result = 1;
    }
    if (header.contentLength <= 0 || header.contentLength == written)
        return result;
    LogPrint("Sizes to not match (%d != %d)\n", header.contentLength, written);
    return 0;
}

int UpdateDownload(InstallScript *script, const char *url, int useProxy, char *buffer, int capacity)
{
    char *path = CurrentOffer.savedFilePath;
    if (!TargetPath(script, url, path))
        return 0;
    FILE *file = fopen(path, "wb");
    if (!file) {
        LogPrint("Unable to open file '%s'\n", path);
        return 0;
    }
    NetSocket *socket;
    int result = 0;
    if (HttpGet(url, "Corvane Update Download %s (", useProxy, &socket, buffer, capacity))
        result = SaveBody(socket, file, buffer, capacity);
    fclose(file);
    HttpEndRequest(&socket);
    return result;
}

// Runs the saved file when its signature holds; a file that fails the check
// is deleted, never started.
static unsigned int LaunchInstaller(const char *path)
{
    unsigned int exitCode = 0;
    if (VerifyInstaller(path, UpdatePublisherPin)) {
        RunProgram(path, "-Quiet", 1, &exitCode);
    } else if (remove(path) != 0) {
        LogPrint("Unable to delete file '%s'\n", path);
    } else {
        LogPrint("Deleted '%s'\n", path);
    }
    return exitCode;
}

int RunDownload(char *buffer, int capacity)
{
    ProgressSetPercent(0);
    ProgressShow(1);
    int result =
        HttpAttempts("Update download on phase %d\n",
                     "There was a problem downloading the update, would you like to try again?", UPDATE_TITLE,
                     UpdateDownload, CurrentOffer.script, CurrentOffer.downloadUrl, buffer, capacity);
    ProgressShow(0);
    if (result) {
        if (LaunchInstaller(CurrentOffer.savedFilePath) == INSTALLER_SUCCESS)
            ShowNotice("Successfully updated program to latest version!", UPDATE_TITLE);
        else
            ShowNotice("Error attempting to update, please go to the site for the latest version.",
                       UPDATE_TITLE);
    }
    return result;
}

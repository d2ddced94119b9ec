// What the removal cannot delete at once. A file in use (held open without
// leave to delete it, or a running program's own file) is queued for
// deletion at the next restart, and so, after it, is each folder that only
// queued things keep from being empty. A read-only file is made writable
// first. A listed file that exists and can be neither deleted nor queued is
// counted as not removed, and so is one whose deletion fails for any reason
// but its absence; the final notice and a quiet uninstall's exit code tell
// both counts.
#include "basalt/diag.h"
#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include "iscript/folderproof.h"
#include "iscript/remove.h"
#include <windows.h>

enum { QUEUED_LIMIT = 256 };

static char Queued[QUEUED_LIMIT][PATH_SIZE];
static int QueuedCount; // paths remembered, at most QUEUED_LIMIT
static int QueuedFiles; // files queued, whether remembered or not
static int FailedFiles;

// A folder is queued, and remembered, without its trailing separator, as
// the system and a folder search name it.
static int Queue(const char *path)
{
    char name[PATH_SIZE];
    if (!TextCopyBounded(name, path, sizeof name))
        return RefuseLongPath(path);
    int length = TextLength(name);
    if (length > 0 && (name[length - 1] == '\\' || name[length - 1] == '/'))
        name[length - 1] = 0;
    if (!QueueDeleteAtRestart(name)) {
        LogPrint("Unable to queue '%s' for deletion\n", path);
        return 0;
    }
    LogPrint("Delete at restart '%s'\n", path);
    if (QueuedCount < QUEUED_LIMIT)
        TextCopyBounded(Queued[QueuedCount++], name, PATH_SIZE);
    return 1;
}

int AnyQueuedForRestart(void)
{
    return QueuedCount > 0;
}

int IsQueuedForRestart(const char *path)
{
    for (int i = 0; i < QueuedCount; i++)
        if (TextEqualAnyCase(Queued[i], path))
            return 1;
    return 0;
}

int QueueFolderForRestart(const char *folder)
{
    return Queue(folder);
}

static int IsFolderName(const char *path)
{
    int length = TextLength(path);
    return length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/');
}

// A deletion through the file's own handle (folderproof.h), as one of DELETE_...
static int DeleteItself(const char *path)
{
    switch (DeleteHeldFile(path)) {
    case FILE_DELETED: return DELETE_DONE;
    case FILE_LINK: return DELETE_LINK;
    default: return DELETE_FAILED;
    }
}

int DeleteListedFile(const char *path)
{
    int deleted = DeleteItself(path);
    if (deleted != DELETE_FAILED)
        return deleted;
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesA(path);
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == FILE_ATTRIBUTE_READONLY &&
        SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY)) {
        deleted = DeleteItself(path);
        if (deleted == DELETE_DONE)
            return deleted;
        error = GetLastError();
        SetFileAttributesA(path, attributes);
        if (deleted == DELETE_LINK)
            return deleted;
    }
    LogPrint("Unable to delete file '%s'\n", path);
    // Nothing there, a name no file can have, or a folder named to be
    // pruned: nothing is left. Any other error leaves the file.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
        IsFolderName(path))
        return DELETE_ABSENT;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) && Queue(path)) {
        QueuedFiles++;
        return DELETE_QUEUED;
    }
    FailedFiles++;
    return DELETE_FAILED;
}

// The uninstaller's own file in use is moved out of the product's way.
int DeleteProgramFile(const char *path)
{
    int deleted = DeleteItself(path);
    if (deleted != DELETE_FAILED)
        return deleted;
    DWORD error = GetLastError();
    if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) && MoveAsideForRestart(path))
        return DELETE_DONE;
    return DeleteListedFile(path);
}

int MoveAsideForRestart(const char *path)
{
    char folder[MAX_PATH];
    char aside[MAX_PATH];
    GetTempFolder(folder, sizeof folder);
    if (!GetTempFileNameA(folder, "Del", 0, aside))
        return 0;
    if (!MoveFileExA(path, aside, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(aside);
        return 0;
    }
    LogPrint("Moved '%s' to '%s'\n", path, aside);
    if (!QueueDeleteAtRestart(aside))
        LogPrint("Unable to queue '%s' for deletion\n", aside);
    return 1;
}

int CountNotRemoved(void)
{
    FailedFiles++;
    return 1;
}

int CountFolderInUse(void)
{
    QueuedFiles++;
    return 1;
}

int RemovalLeftovers(int *queuedCountOut, int *failedCountOut)
{
    FinishRemoval();
    *queuedCountOut = QueuedFiles;
    *failedCountOut = FailedFiles;
    return 1;
}

// The file a download is written to: a new file of its own beside the
// target, created exclusively (never an existing file, nor one through a
// link planted under its name), held open while the body arrives and while
// its signature is checked, then moved onto the target or deleted.
#include "iscript/uninstall/update/update.h"
#include "basalt/diag.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include <windows.h>

enum { TEMPORARY_NAME_TRIES = 64 };

int DownloadFileCreate(DownloadFile *file, const char *target)
{
    file->handle = INVALID_HANDLE_VALUE;
    file->path[0] = 0;
    char folder[SAVED_PATH_SIZE];
    TextCopyBounded(folder, target, sizeof folder);
    CutToFolder(folder, sizeof folder);
    unsigned int unique = GetTickCount() ^ (GetCurrentProcessId() << 16);
    for (int i = 0; i < TEMPORARY_NAME_TRIES; i++, unique++) {
        char path[SAVED_PATH_SIZE];
        if (!TextFormat(path, sizeof path, "%sUpd%.4X.tmp", folder, unique & 0xFFFF) ||
            !PathFitsSystem(path, target))
            return 0;
        // CREATE_NEW fails on anything of that name, a link included.
        HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, NULL);
        if (handle != INVALID_HANDLE_VALUE) {
            file->handle = handle;
            TextCopyBounded(file->path, path, sizeof file->path);
            LogPrint("Download to -> [%s]\n", path);
            return 1;
        }
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            LogPrint("Unable to create file '%s' (%lu)\n", path, error);
            return 0;
        }
    }
    LogPrint("Unable to create a file beside '%s'\n", target);
    return 0;
}

int DownloadFileWrite(DownloadFile *file, const char *bytes, int length)
{
    while (length > 0) {
        DWORD written = 0;
        if (!WriteFile((HANDLE)file->handle, bytes, (DWORD)length, &written, NULL) || written == 0) {
            LogPrint("Unable to write file '%s' (%lu)\n", file->path, GetLastError());
            return 0;
        }
        bytes += written;
        length -= (int)written;
    }
    return 1;
}

static void CloseHandleOf(DownloadFile *file)
{
    if (file->handle != INVALID_HANDLE_VALUE)
        CloseHandle((HANDLE)file->handle);
    file->handle = INVALID_HANDLE_VALUE;
}

int DownloadFileDiscard(DownloadFile *file)
{
    CloseHandleOf(file);
    if (!file->path[0])
        return 1;
    int deleted = DeleteFileA(file->path) != 0;
    if (deleted)
        LogPrint("Deleted '%s'\n", file->path);
    else
        LogPrint("Unable to delete file '%s'\n", file->path);
    file->path[0] = 0;
    return deleted;
}

int DownloadFileCommit(DownloadFile *file, const char *target)
{
    CloseHandleOf(file);
    // Replaces the name itself: a link of that name is replaced, not followed.
    if (!MoveFileExA(file->path, target, MOVEFILE_REPLACE_EXISTING)) {
        LogPrint("Unable to replace '%s' (%lu)\n", target, GetLastError());
        DownloadFileDiscard(file);
        return 0;
    }
    LogPrint("Saved '%s'\n", target);
    file->path[0] = 0;
    return 1;
}

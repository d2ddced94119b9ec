// The file a download is written to: a new file of its own beside the
// target, created exclusively (never an existing file, nor one through a
// link planted under its name), held open while the body arrives; then held
// for reading only, with no one else let write, rename or delete it, from its
// checks through its move onto the target until the program has started.
#include "iscript/uninstall/update/update.h"
#include "basalt/diag.h"
#include "basalt/paths.h"
#include "basalt/syscall.h"
#include "basalt/text.h"
#include <windows.h>

enum { TEMPORARY_NAME_TRIES = 64, HASH_CHUNK_SIZE = 16384 };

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

// Read and delete access (to move it by its handle), shared for reading
// only: a program is started from a file no one holds for writing, and its
// loader asks to share reading and deleting. A link put in its place is
// opened as itself, and fails the checks.
static HANDLE OpenHeld(const char *path)
{
    return CreateFileA(path, GENERIC_READ | DELETE, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
}

int DownloadFileHold(DownloadFile *file)
{
    CloseHandleOf(file);
    HANDLE handle = OpenHeld(file->path);
    if (handle == INVALID_HANDLE_VALUE) {
        LogPrint("Unable to hold file '%s' (%lu)\n", file->path, GetLastError());
        return 0;
    }
    file->handle = handle;
    return 1;
}

int DownloadFileHead(DownloadFile *file, unsigned char *head, int size, int *length)
{
    DWORD read = 0;
    *length = 0;
    if (SetFilePointer((HANDLE)file->handle, 0, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
        !ReadFile((HANDLE)file->handle, head, (DWORD)size, &read, NULL)) {
        LogPrint("Unable to read file '%s' (%lu)\n", file->path, GetLastError());
        return 0;
    }
    *length = (int)read;
    return 1;
}

int DownloadFileHash(DownloadFile *file, char hex[SHA256_HEX_SIZE])
{
    unsigned char chunk[HASH_CHUNK_SIZE];
    DWORD read = 0;
    Sha256State hash;
    Sha256Start(&hash);
    int readable = SetFilePointer((HANDLE)file->handle, 0, NULL, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
    while (readable && (readable = ReadFile((HANDLE)file->handle, chunk, sizeof chunk, &read, NULL)) &&
           read > 0)
        Sha256Add(&hash, chunk, read);
    if (!readable) {
        LogPrint("Unable to read file '%s' (%lu)\n", file->path, GetLastError());
        return 0;
    }
    Sha256EndHex(&hash, hex);
    return 1;
}

enum { MOVE_DONE = 0, MOVE_UNAVAILABLE = 1, MOVE_FAILED = 2 };

// Moves the held file by its handle, so that it stays held under its new
// name: MOVE_UNAVAILABLE when the system cannot (before Vista).
static int MoveHeld(DownloadFile *file, const char *target)
{
    auto setInformation = SYSCALL(SetFileInformationByHandle);
    if (!setInformation)
        return MOVE_UNAVAILABLE;
    struct {
        FILE_RENAME_INFO info;
        WCHAR room[SAVED_PATH_SIZE];
    } rename;
    ZeroMemory(&rename, sizeof rename);
    int characters = MultiByteToWideChar(CP_ACP, 0, target, -1, rename.info.FileName, SAVED_PATH_SIZE);
    if (!characters)
        return MOVE_FAILED;
    rename.info.ReplaceIfExists = TRUE;
    rename.info.FileNameLength = (DWORD)(characters - 1) * sizeof(WCHAR);
    return setInformation((HANDLE)file->handle, FileRenameInfo, &rename, sizeof rename) ? MOVE_DONE
                                                                                        : MOVE_FAILED;
}

// A move by handle that failed is final: a move by name after it would let
// go of the file that was checked.
int DownloadFileCommit(DownloadFile *file, const char *target, int *checkAgain)
{
    *checkAgain = 0;
    // Replaces the name itself: a link of that name is replaced, not followed.
    int moved = MoveHeld(file, target);
    if (moved == MOVE_UNAVAILABLE) {
        // Without the move by handle the file is let go for the move, and
        // what is then held under the target's name is checked again.
        CloseHandleOf(file);
        moved = MoveFileExA(file->path, target, MOVEFILE_REPLACE_EXISTING) ? MOVE_DONE : MOVE_FAILED;
        *checkAgain = moved == MOVE_DONE;
    }
    if (moved == MOVE_FAILED) {
        LogPrint("Unable to replace '%s' (%lu)\n", target, GetLastError());
        DownloadFileDiscard(file);
        return 0;
    }
    TextCopyBounded(file->path, target, sizeof file->path);
    if (*checkAgain && !DownloadFileHold(file)) {
        file->path[0] = 0;
        return 0;
    }
    LogPrint("Saved '%s'\n", target);
    return 1;
}

void *DownloadFileRelease(DownloadFile *file)
{
    void *handle = file->handle == INVALID_HANDLE_VALUE ? NULL : file->handle;
    file->handle = INVALID_HANDLE_VALUE;
    file->path[0] = 0;
    return handle;
}

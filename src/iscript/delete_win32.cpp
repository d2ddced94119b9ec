// The deletion of one file or one empty folder. Each is opened as itself (a
// link as the link, never what it leads to) with leave to delete it, proven
// through that handle to be the file or folder of its name in its held
// folder (folderproof_win32.cpp), and marked for deletion when the handle
// closes. Where the system cannot do that (before Windows Vista), it goes by
// its name.
//
// A read-only file is made writable first. A listed file that another
// program holds open goes at the next restart (restart_win32.cpp); one that
// can be neither deleted nor queued is counted as not removed, and so is
// one whose deletion fails for any reason but its absence from its folder
// (a file the user may not delete would still be there after the restart);
// the final notice and a quiet uninstall's exit code tell both counts.
#include "basalt/diag.h"
#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/syscall.h"
#include "basalt/text.h"
#include "iscript/removal.h"
#include <windows.h>

// SetFileInformationByHandle (Windows Vista on); null before Vista, when
// files and folders go by their names.
static int DeletesThroughHandles(void)
{
    return SYSCALL(SetFileInformationByHandle) != NULL;
}

// Marks the open file or folder for deletion when its handle closes.
static int MarkForDeletion(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    return SYSCALL(SetFileInformationByHandle)(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// 1 when the open file is the one its path names: a final path that is the
// path's own text was reached through no link at all; otherwise it must be
// where the held folders lead, and a short name in the text is looked up in
// its long form.
static int IsItself(const HeldFolders *held, HANDLE handle, const char *path)
{
    if (!SystemTellsFinalPaths())
        return 1;
    char final[SYSTEM_PATH_SIZE];
    char expected[SYSTEM_PATH_SIZE];
    if (!GetHandleFinalPath(handle, final, sizeof final))
        return 0;
    if (PathEqual(final, path))
        return 1;
    if (ExpectedFilePath(held, path, expected, sizeof expected) && SameFinalPath(final, expected))
        return 1;
    char longName[SYSTEM_PATH_SIZE];
    DWORD length = GetLongPathNameA(path, longName, sizeof longName);
    return length > 0 && length < sizeof longName && !PathEqual(longName, path) &&
           ExpectedFilePath(held, longName, expected, sizeof expected) && SameFinalPath(final, expected);
}

// Deletes the file through a handle of its own once its final path proves
// it to be the file of its name in its held folder: a file that is a link
// goes as the link where the system opens links as themselves, and is
// never deleted through (REMOVE_LINK). REMOVE_FAILED with the system's
// error, as DeleteFileA gives it.
static int DeleteHeldFile(const Removal *removal, const char *path)
{
    if (!DeletesThroughHandles())
        return DeleteFileA(path) ? REMOVE_DONE : REMOVE_FAILED;
    HANDLE handle = CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return REMOVE_FAILED;
    int outcome = REMOVE_LINK;
    if (IsItself(&removal->held, handle, path))
        outcome = MarkForDeletion(handle) ? REMOVE_DONE : REMOVE_FAILED;
    DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    return outcome;
}

static int IsFolderName(const char *path)
{
    int length = TextLength(path);
    return length > 0 && (path[length - 1] == '\\' || path[length - 1] == '/');
}

int DeleteListedFile(Removal *removal, const char *path)
{
    int deleted = DeleteHeldFile(removal, path);
    if (deleted != REMOVE_FAILED)
        return deleted;
    DWORD error = GetLastError();
    DWORD attributes = GetFileAttributesA(path);
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) == FILE_ATTRIBUTE_READONLY &&
        SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY)) {
        deleted = DeleteHeldFile(removal, path);
        if (deleted == REMOVE_DONE)
            return deleted;
        error = GetLastError();
        SetFileAttributesA(path, attributes);
        if (deleted == REMOVE_LINK)
            return deleted;
    }
    LogPrint("Unable to delete file '%s'\n", path);
    // Nothing there in the folder held, a name no file can have, or a
    // folder named to be pruned: nothing is left. A folder of the way not
    // found is one gone since it was held; that and any other error leave
    // the file.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_INVALID_NAME || IsFolderName(path))
        return REMOVE_ABSENT;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && error == ERROR_SHARING_VIOLATION &&
        QueueForRestart(&removal->restart, path)) {
        removal->queuedFiles++;
        return REMOVE_QUEUED;
    }
    removal->failedFiles++;
    return REMOVE_FAILED;
}

// The uninstaller's own file in use is moved out of the product's way.
int DeleteProgramFile(Removal *removal, const char *path)
{
    int deleted = DeleteHeldFile(removal, path);
    if (deleted != REMOVE_FAILED)
        return deleted;
    DWORD error = GetLastError();
    if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
        MoveAsideForRestart(removal, path))
        return REMOVE_DONE;
    return DeleteListedFile(removal, path);
}

// The folder opened as itself (a link as the link) with leave to delete it.
static int RemoveThroughHandle(const char *folder, const char *expected)
{
    if (!DeletesThroughHandles()) {
        if (RemoveDirectoryA(folder))
            return REMOVE_DONE;
        return GetLastError() == ERROR_SHARING_VIOLATION ? REMOVE_IN_USE : REMOVE_FAILED;
    }
    HANDLE handle = CreateFileA(folder, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? REMOVE_IN_USE : REMOVE_FAILED;
    int outcome = REMOVE_LINK;
    if (FolderLeadsTo(handle, expected))
        outcome = MarkForDeletion(handle) ? REMOVE_DONE : REMOVE_FAILED;
    CloseHandle(handle);
    return outcome;
}

// When the entries of the open folder were last written and changed; 0
// when the system does not tell.
static int ReadEntryTimes(void *folder, FILE_BASIC_INFO *times)
{
    auto query = SYSCALL(GetFileInformationByHandleEx);
    return folder && query && query((HANDLE)folder, FileBasicInfo, times, sizeof *times);
}

int RemoveEmptyFolder(Removal *removal, const char *folder, const char *base, int *seenGone)
{
    *seenGone = 0;
    char expected[SYSTEM_PATH_SIZE];
    if (!LetGoOfFolder(&removal->held, folder, base, expected, sizeof expected))
        return REMOVE_FAILED;
    // When the held parent's entry times moved across the removal, its entry
    // went: that spares a look-up of the missing name, which some systems
    // answer by reading the whole parent. A folder that stays leaves the
    // times as they were and is looked up; only another program changing the
    // same parent in that instant could make it look gone.
    void *parent = HeldParentHandle(&removal->held, folder);
    FILE_BASIC_INFO before;
    FILE_BASIC_INFO after;
    int timed = ReadEntryTimes(parent, &before);
    int outcome = RemoveThroughHandle(folder, expected);
    if (outcome == REMOVE_DONE) {
        ForgetRemovedFolder(&removal->held, folder);
        *seenGone = timed && ReadEntryTimes(parent, &after) &&
                    (after.LastWriteTime.QuadPart != before.LastWriteTime.QuadPart ||
                     after.ChangeTime.QuadPart != before.ChangeTime.QuadPart);
    }
    return outcome;
}

int RemoveFolderLink(Removal *removal, const char *link, const char *base)
{
    HeldFolders *held = &removal->held;
    int seenGone;
    if (held->removedLinkCount == REMOVED_LINK_LIMIT || RemovedLinkAbove(held, link) ||
        RemoveEmptyFolder(removal, link, base, &seenGone) != REMOVE_DONE)
        return 0;
    LogPrint("Deleting '%s'\n", link);
    TextCopyBounded(held->removedLinks[held->removedLinkCount++], link, SYSTEM_PATH_SIZE);
    return 1;
}

// Removal baseline: the least that a removal which never deletes through a
// link can do under Wine, where a file that is a link opens as its target
// and DeleteFileA deletes the target. Each file is opened relative to its
// held folder, its name is asked of the handle (a link names its target),
// and only a file named as listed is marked for deletion before the handle
// closes. A folder whose files are gone goes the same way once the list
// moves on from it, and after the last file its parents do while they are
// empty, never the drive's root or the folders just below it: the folders
// that the uninstaller removes.
//
// Measured per file of 10,000, on one CPU in one run: DeleteFileA 39 us;
// open, mark and close without asking the name 46; with the name from
// NtQueryObject 61.5, from GetFinalPathNameByHandleW 61.4; opened by
// NtOpenFile with the full path 61.0, relative to the held folder 60.3.
#include "baseline_list.h"
#include <winternl.h>
#include <wchar.h>

enum { NAME_INFO_SIZE = 4096 };

struct LinkSafeRemoval {
    HANDLE folder; // the held folder of the files being removed, or null
    WCHAR folderPath[MAX_PATH];
    int folderLength;
    int foldersRemoved;
    int refused; // files and folders not named as listed, or not removed
};

// 1 when the system names the open file or folder path: Wine names it
// "\??\" and the path of what the handle reached.
static int IsNamed(HANDLE handle, const WCHAR *path, int length)
{
    ULONG buffer[NAME_INFO_SIZE / sizeof(ULONG)];
    OBJECT_NAME_INFORMATION *info = (OBJECT_NAME_INFORMATION *)buffer;
    ULONG size;
    if (NtQueryObject(handle, ObjectNameInformation, info, sizeof buffer, &size) != 0)
        return 0;
    const WCHAR *name = info->Name.Buffer;
    int units = info->Name.Length / (int)sizeof(WCHAR);
    return units == length + 4 && wcsncmp(name, L"\\??\\", 4) == 0 && _wcsnicmp(name + 4, path, length) == 0;
}

static int MarkForDeletion(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// Removes the empty folder of the first length units of path as itself.
static int RemoveFolder(LinkSafeRemoval *removal, const WCHAR *path, int length)
{
    WCHAR folder[MAX_PATH];
    wcsncpy(folder, path, (size_t)length);
    folder[length] = 0;
    HANDLE handle = CreateFileW(folder, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    int removed = IsNamed(handle, folder, length) && MarkForDeletion(handle);
    CloseHandle(handle);
    if (removed)
        removal->foldersRemoved++;
    return removed;
}

// Lets go of the held folder and removes it.
static void LeaveFolder(LinkSafeRemoval *removal)
{
    if (!removal->folder)
        return;
    CloseHandle(removal->folder);
    removal->folder = NULL;
    if (!RemoveFolder(removal, removal->folderPath, removal->folderLength))
        removal->refused++;
}

static int HoldFolder(LinkSafeRemoval *removal, const WCHAR *path, int length)
{
    if (removal->folder && removal->folderLength == length &&
        wcsncmp(removal->folderPath, path, (size_t)length) == 0)
        return 1;
    LeaveFolder(removal);
    wcsncpy(removal->folderPath, path, (size_t)length);
    removal->folderPath[length] = 0;
    removal->folderLength = length;
    HANDLE handle = CreateFileW(removal->folderPath, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                NULL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    removal->folder = handle == INVALID_HANDLE_VALUE ? NULL : handle;
    return removal->folder != NULL;
}

static void RemoveFile(void *state, const char *text)
{
    LinkSafeRemoval *removal = (LinkSafeRemoval *)state;
    WCHAR path[MAX_PATH];
    const WCHAR *separator;
    if (!MultiByteToWideChar(CP_ACP, 0, text, -1, path, MAX_PATH) || !(separator = wcsrchr(path, L'\\')) ||
        !HoldFolder(removal, path, (int)(separator - path))) {
        removal->refused++;
        return;
    }
    UNICODE_STRING name;
    name.Buffer = (PWSTR)(separator + 1);
    name.Length = name.MaximumLength = (USHORT)(wcslen(separator + 1) * sizeof(WCHAR));
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, removal->folder, NULL);
    IO_STATUS_BLOCK status;
    HANDLE file;
    if (NtOpenFile(&file, DELETE | SYNCHRONIZE, &attributes, &status,
                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                   FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT) != 0) {
        removal->refused++;
        return;
    }
    if (!IsNamed(file, path, (int)wcslen(path)) || !MarkForDeletion(file))
        removal->refused++;
    CloseHandle(file);
}

// The last folder, then its parents while they go, none of them the root
// of the drive ("C:\") or a folder just below it ("C:\A").
static void FinishRemoval(void *state)
{
    LinkSafeRemoval *removal = (LinkSafeRemoval *)state;
    if (!removal->folder)
        return;
    WCHAR path[MAX_PATH];
    wcscpy(path, removal->folderPath);
    LeaveFolder(removal);
    for (;;) {
        WCHAR *separator = wcsrchr(path, L'\\');
        WCHAR *first = wcslen(path) > 3 ? wcschr(path + 3, L'\\') : NULL;
        if (!first || first == separator)
            return;
        *separator = 0;
        if (!RemoveFolder(removal, path, (int)(separator - path)))
            return;
    }
}

static void Report(void *state)
{
    const LinkSafeRemoval *removal = (const LinkSafeRemoval *)state;
    printf(", %d folders, %d refused", removal->foldersRemoved, removal->refused);
}

int main(int argc, char **argv)
{
    LinkSafeRemoval removal;
    ZeroMemory(&removal, sizeof removal);
    const Baseline baseline = {RemoveFile, FinishRemoval, Report, &removal};
    return RunBaseline(argc, argv, &baseline);
}

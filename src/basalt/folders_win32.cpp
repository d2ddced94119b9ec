// Folder getters, each giving a path with backslashes only and one trailing
// backslash, the queue of files to delete at the next restart, final paths
// through the system table's GetFinalPathNameByHandleW (syscall.h), and the
// one comparison of a final path with where a name ought to lead.
#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/platform.h"
#include "basalt/syscall.h"
#include "basalt/text.h"
#include <windows.h>

// The delayed move of the NT family first; where it is refused, the rename
// list that the Windows 95/98 start-up works through.
int QueueDeleteAtRestart(const char *path)
{
    if (MoveFileExA(path, NULL, MOVEFILE_DELAY_UNTIL_REBOOT))
        return 1;
    char listPath[PATH_SIZE];
    GetWindowsFolder(listPath, PATH_SIZE);
    TextAppendBounded(listPath, "wininit.ini", PATH_SIZE);
    return AddRenameEntry(listPath, path);
}

// An answer that failed or did not fit the buffer leaves it empty.
static int FinishFolder(char *buffer, int size, DWORD length)
{
    if (length == 0 || length >= (DWORD)size)
        buffer[0] = 0;
    return NormalizeSlashes(buffer, size, 1);
}

// The folder of the running program's file (the drive itself for a file in
// a drive's root).
int GetProgramFolder(char *buffer, int size)
{
    buffer[0] = 0;
    OsModuleFileName(buffer, size);
    NormalizeSlashes(buffer, size, 0);
    return CutToFolder(buffer, size);
}

int GetSystemFolder(char *buffer, int size)
{
    buffer[0] = 0;
    return FinishFolder(buffer, size, GetSystemDirectoryA(buffer, (UINT)size));
}

int GetWindowsFolder(char *buffer, int size)
{
    buffer[0] = 0;
    return FinishFolder(buffer, size, GetWindowsDirectoryA(buffer, (UINT)size));
}

int GetTempFolder(char *buffer, int size)
{
    buffer[0] = 0;
    return FinishFolder(buffer, size, GetTempPathA((DWORD)size, buffer));
}

int GetCurrentFolder(char *buffer, int size)
{
    buffer[0] = 0;
    return FinishFolder(buffer, size, GetCurrentDirectoryA((DWORD)size, buffer));
}

int SystemTellsFinalPaths(void)
{
    return SYSCALL(GetFinalPathNameByHandleW) != NULL;
}

// The wide form: the narrow one asks the system for the name twice (its
// length, then the name), and a removal asks for every file.
int GetHandleFinalPath(void *handle, char *buffer, int size)
{
    auto finalName = SYSCALL(GetFinalPathNameByHandleW);
    if (!finalName)
        return 0;
    WCHAR wide[MAX_PATH + 8];
    DWORD units = finalName((HANDLE)handle, wide, MAX_PATH + 8, 0);
    if (units == 0 || units >= MAX_PATH + 8)
        return 0;
    char final[SYSTEM_PATH_SIZE + 8];
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, final, sizeof final, NULL, NULL) == 0)
        return 0;
    // "\\?\C:\..." and "\\?\UNC\server\share\..." as the program writes them.
    int copied;
    if (TextEqualN(final, "\\\\?\\UNC\\", 8)) {
        final[6] = '\\';
        copied = TextCopyBounded(buffer, final + 6, size);
    } else if (TextEqualN(final, "\\\\?\\", 4)) {
        copied = TextCopyBounded(buffer, final + 4, size);
    } else {
        copied = TextCopyBounded(buffer, final, size);
    }
    return copied && NormalizeSlashes(buffer, size, 0);
}

int GetFolderFinalPath(void *handle, char *buffer, int size)
{
    return GetHandleFinalPath(handle, buffer, size) && AppendBackslash(buffer, size);
}

// Under WoW64 the system leads a 32-bit program's System32 to SysWOW64, all
// but a few of its folders (catroot, drivers\etc and others), and Sysnative
// to the 64-bit System32, so that a final path there may differ from its
// text without any link: both are compared with those names as System32.
static int FoldSystemFolder(const char *path, char *folded, int size)
{
    static const char *const Redirected[] = {"SysWOW64\\", "Sysnative\\"};
    char windows[SYSTEM_PATH_SIZE];
    if (GetWindowsFolder(windows, sizeof windows) && PathStartsWith(path, windows)) {
        int length = TextLength(windows);
        for (const char *name : Redirected)
            if (TextEqualNNoCase(path + length, name, TextLength(name)))
                return TextFormat(folded, size, "%sSystem32\\%s", windows, path + length + TextLength(name));
    }
    return TextCopyBounded(folded, path, size);
}

int SameFinalPath(const char *final, const char *expected)
{
    char foldedFinal[SYSTEM_PATH_SIZE];
    char foldedExpected[SYSTEM_PATH_SIZE];
    return FoldSystemFolder(final, foldedFinal, sizeof foldedFinal) &&
           FoldSystemFolder(expected, foldedExpected, sizeof foldedExpected) &&
           PathEqual(foldedFinal, foldedExpected);
}

int FolderLeadsTo(void *handle, const char *expected)
{
    char final[SYSTEM_PATH_SIZE];
    if (!GetFolderFinalPath(handle, final, sizeof final))
        return !SystemTellsFinalPaths();
    return SameFinalPath(final, expected);
}

// The final path of an existing folder, through junctions and links and
// with long names, where the system offers it (Windows Vista on); 0 when it
// could not be had, and the path is left as it was.
static int FinalPath(char *path, int size)
{
    HANDLE folder = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (folder == INVALID_HANDLE_VALUE)
        return 0;
    char final[MAX_PATH + 8];
    int found = GetFolderFinalPath(folder, final, sizeof final);
    CloseHandle(folder);
    return found && TextCopyBounded(path, final, size);
}

// The final path costs one open of the folder; the long-name look-up, which
// reads every folder of the path, is the way for a system without it.
int GetCanonicalFolder(const char *folder, char *buffer, int size)
{
    char full[MAX_PATH];
    DWORD length = GetFullPathNameA(folder, sizeof full, full, NULL);
    if (length == 0 || length >= sizeof full)
        return 0;
    if (!FinalPath(full, sizeof full)) {
        char longName[MAX_PATH];
        length = GetLongPathNameA(full, longName, sizeof longName);
        if (length > 0 && length < sizeof longName)
            TextCopyBounded(full, longName, sizeof full);
    }
    if (!TextCopyBounded(buffer, full, size))
        return 0;
    NormalizeSlashes(buffer, size, 1);
    length = (DWORD)TextLength(buffer);
    return length > 0 && buffer[length - 1] == '\\';
}

int FolderIsPresent(const char *folder)
{
    DWORD attributes = GetFileAttributesA(folder);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int GetFullFilePath(const char *name, char *buffer, int size)
{
    char full[PATH_SIZE];
    DWORD length = GetFullPathNameA(name, sizeof full, full, NULL);
    return length > 0 && length < sizeof full && TextCopyBounded(buffer, full, size);
}

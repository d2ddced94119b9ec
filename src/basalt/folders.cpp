// Folder getters, each giving a path with backslashes only and one trailing
// backslash, and the queue of files to delete at the next restart.
#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/platform.h"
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

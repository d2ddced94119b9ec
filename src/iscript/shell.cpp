// Shell operations of the script commands: registering and unregistering a
// COM server DLL, starting a program and waiting for its exit code, and the
// paths of the product's Start-menu group and shortcuts.
#include <windows.h>
#include <shlobj.h>
#include "shell.h"
#include "remove.h"
#include "../basalt/diag.h"
#include "../basalt/text.h"
#include "../basalt/winhelpr.h"

char currentGroup[GROUP_SIZE];

typedef HRESULT(STDAPICALLTYPE *ServerEntry)(void);

int RegisterOleServer(const char *path, int flag)
{
    SetLocation("shell", __LINE__);
    CheckPointer(path);
    HMODULE module = LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        LogPrint("Error attempting to load '%s' (0x%.8X)\n", path, (unsigned int)GetLastError());
        return 0;
    }
    const char *name = flag == 1 ? "DllRegisterServer" : "DllUnregisterServer";
    // Through void (*)(void): the one function-pointer type that converts
    // from FARPROC without a cast warning.
    ServerEntry entry = (ServerEntry)(void (*)(void))GetProcAddress(module, name);
    int result = 0;
    if (!entry)
        LogPrint("Couldn't get entry point from '%s'\n", path);
    else if (entry() < 0)
        LogPrint("Failed in executing entry point from '%s'\n", path);
    else
        result = 1;
    FreeLibrary(module);
    return result;
}

int RunProgram(const char *file, const char *parameters, int wait, unsigned int *exitCode)
{
    SetLocation("shell", __LINE__);
    CheckPointer(file);
    SetLocation("shell", __LINE__);
    CheckPointer(exitCode);
    if (!parameters)
        parameters = "";
    *exitCode = 0;
    SHELLEXECUTEINFOA info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    // No UI: a file that cannot be started is logged, not shown in a box
    // that would hold the run until someone answers it.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = "open";
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWDEFAULT;
    if (!ShellExecuteExA(&info)) {
        LogPrint("Unable to execute '%s' '%s' 0x%.8X\n", file, parameters, (unsigned int)GetLastError());
        return 1;
    }
    // A document handed to a program that was already running gives no handle.
    if (!info.hProcess)
        return 1;
    if (wait == 1) {
        do {
            PumpMessages();
        } while (WaitForSingleObject(info.hProcess, 500) == WAIT_TIMEOUT);
        DWORD code = 0;
        if (GetExitCodeProcess(info.hProcess, &code)) {
            *exitCode = code;
        } else {
            DWORD error = GetLastError();
            LogPrint("Failed to get exit code (%d) (0x%.8X)\n", (int)error, (unsigned int)error);
        }
    }
    CloseHandle(info.hProcess);
    return 1;
}

// The text does not fit: the caller gets an empty path and 0, never a cut
// one, because a cut path may name another file that would then be deleted.
static int RefusePath(char *path, const char *name)
{
    LogPrint("Path too long for '%s'\n", name);
    path[0] = 0;
    return 0;
}

int GetGroupPath(const char *group, char *path, int size)
{
    SetLocation("shell", __LINE__);
    CheckPointer(group);
    SetLocation("shell", __LINE__);
    CheckPointer(path);
    char programs[MAX_PATH] = ""; // SHGetPathFromIDListA writes up to MAX_PATH
    LPITEMIDLIST list = NULL;
    if (SUCCEEDED(SHGetSpecialFolderLocation(NULL, CSIDL_PROGRAMS, &list))) {
        SHGetPathFromIDListA(list, programs);
        CoTaskMemFree(list);
    }
    if (!TextCopyBounded(path, programs, size))
        return RefusePath(path, group);
    if (group[0]) {
        int length = TextLength(path);
        if (length > 0 && path[length - 1] != '\\' && !TextAppendBounded(path, "\\", size))
            return RefusePath(path, group);
        if (!TextAppendBounded(path, group, size))
            return RefusePath(path, group);
    }
    return 1;
}

int GetItemPath(char *path, int size, const char *name)
{
    SetLocation("shell", __LINE__);
    CheckPointer(name);
    if (!GetGroupPath(currentGroup, path, size))
        return 0;
    if (!TextAppendBounded(path, "\\", size) || !TextAppendBounded(path, name, size) ||
        !TextAppendBounded(path, ".lnk", size))
        return RefusePath(path, name);
    return 1;
}

int SetCurrentGroup(const char *group)
{
    char path[SHELL_PATH_SIZE];
    GetGroupPath(group, path, sizeof path);
    LogPrint("Delete Group = '%s'\n", path);
    TextCopyBounded(currentGroup, group, sizeof currentGroup);
    return 1;
}

int RemoveShortcut(const char *target, const char *arguments, const char *name)
{
    SetLocation("shell", __LINE__);
    CheckPointer(target);
    SetLocation("shell", __LINE__);
    CheckPointer(arguments);
    LogPrint("Delete Item = '%s' : '%s' ('%s' / '%s')\n", currentGroup, name, target, arguments);
    char path[SHELL_PATH_SIZE];
    if (GetItemPath(path, sizeof path, name))
        RemoveFileAndFolders(path);
    return 1;
}

// Shell operations of the script commands that call the system: registering
// and unregistering a COM server DLL, starting a program and waiting for its
// exit code, and the user's Programs folder.
#include "iscript/shell.h"
#include "basalt/diag.h"
#include "basalt/text.h"
#include "basalt/winhelpr.h"
#include <windows.h>
#include <shlobj.h>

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

int GetProgramsFolder(char *path, int size)
{
    char programs[MAX_PATH] = ""; // SHGetPathFromIDListA writes up to MAX_PATH
    LPITEMIDLIST list = NULL;
    if (SUCCEEDED(SHGetSpecialFolderLocation(NULL, CSIDL_PROGRAMS, &list))) {
        SHGetPathFromIDListA(list, programs);
        CoTaskMemFree(list);
    }
    TextCopyBounded(path, programs, size);
    return 1;
}

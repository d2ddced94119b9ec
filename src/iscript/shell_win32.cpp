// Shell operations of the script commands that call the system: registering
// and unregistering a COM server DLL (in a helper process), starting a
// program and waiting for its exit code, and the user's Programs folder.
#include "iscript/shell.h"
#include "basalt/diag.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include "basalt/winhelpr.h"
#include "iscript/ole.h"
#include <windows.h>
#include <shlobj.h>

typedef HRESULT(STDAPICALLTYPE *ServerEntry)(void);

// The helper's exit code: the outcome in the top byte, and for a DLL that
// did not load the system's error code below it. Any other code is the
// exception that ended the helper.
enum { OLE_CALL_DONE = 0, OLE_CALL_NOT_LOADED = 1, OLE_CALL_NO_ENTRY = 2, OLE_CALL_FAILED = 3 };
enum { OLE_OUTCOME_SHIFT = 24, OLE_ERROR_MASK = 0xFFFFFF };
enum { OLE_CALL_TIMEOUT_MS = 30000, OLE_CALL_POLL_MS = 500 };

static unsigned int OleOutcome(int outcome, DWORD error)
{
    return ((unsigned int)outcome << OLE_OUTCOME_SHIFT) | (error & OLE_ERROR_MASK);
}

// The load and the call, in the helper process.
static unsigned int CallOleServer(const char *path, int flag)
{
    HMODULE module = LoadLibraryExA(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module)
        return OleOutcome(OLE_CALL_NOT_LOADED, GetLastError());
    const char *name = flag == 1 ? "DllRegisterServer" : "DllUnregisterServer";
    // Through void (*)(void): the one function-pointer type that converts
    // from FARPROC without a cast warning.
    ServerEntry entry = (ServerEntry)(void (*)(void))GetProcAddress(module, name);
    unsigned int outcome = OleOutcome(OLE_CALL_DONE, 0);
    if (!entry)
        outcome = OleOutcome(OLE_CALL_NO_ENTRY, 0);
    else if (entry() < 0)
        outcome = OleOutcome(OLE_CALL_FAILED, 0);
    FreeLibrary(module);
    return outcome;
}

// A server that crashes ends the helper with its exception code, without
// the system's crash report.
static LONG WINAPI EndWithException(EXCEPTION_POINTERS *exception)
{
    ExitProcess(exception->ExceptionRecord->ExceptionCode);
}

int OleServerCallMain(const char *commandLine)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(EndWithException);
    const char *option;
    if (!FindTextNoCase(commandLine, OLE_SERVER_CALL_OPTION, &option))
        return (int)OleOutcome(OLE_CALL_NOT_LOADED, ERROR_BAD_ARGUMENTS);
    const char *flag = SkipArguments(option, 1, NULL);
    const char *quoted = flag ? SkipArguments(flag, 1, NULL) : NULL;
    char path[SYSTEM_PATH_SIZE];
    if (!quoted || *quoted != '"' || !TextCopyBounded(path, quoted + 1, sizeof path))
        return (int)OleOutcome(OLE_CALL_NOT_LOADED, ERROR_BAD_ARGUMENTS);
    const char *close;
    if (FindChar(path, '"', &close))
        path[close - path] = 0;
    OleStart();
    unsigned int outcome = CallOleServer(path, *flag == '1' ? 1 : 0);
    OleStop();
    return (int)outcome;
}

// The product's DLL is loaded and called in a helper process, this very
// program started with an option of its own: a server that crashes or never
// returns then fails like one whose entry point reports a failure, and the
// uninstall goes on.
int RegisterOleServer(const char *path, int flag)
{
    CHECK_POINTER(path);
    char program[SYSTEM_PATH_SIZE];
    char command[3 * SYSTEM_PATH_SIZE];
    GetModuleFileNameA(NULL, program, sizeof program);
    program[sizeof program - 1] = 0;
    TextFormat(command, sizeof command, "\"%s\" %s %d \"%s\"", program, OLE_SERVER_CALL_OPTION,
               flag == 1 ? 1 : 0, path);
    STARTUPINFOA startup;
    PROCESS_INFORMATION helper;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    if (!CreateProcessA(program, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &helper)) {
        LogPrint("Error attempting to load '%s' (0x%.8X)\n", path, (unsigned int)GetLastError());
        return 0;
    }
    CloseHandle(helper.hThread);
    DWORD waited = 0;
    DWORD state;
    do {
        PumpMessages();
        state = WaitForSingleObject(helper.hProcess, OLE_CALL_POLL_MS);
        waited += OLE_CALL_POLL_MS;
    } while (state == WAIT_TIMEOUT && waited < OLE_CALL_TIMEOUT_MS);
    DWORD code = 0;
    if (state == WAIT_TIMEOUT) {
        TerminateProcess(helper.hProcess, 1);
        WaitForSingleObject(helper.hProcess, INFINITE);
        LogPrint("COM server '%s' did not return within %d seconds\n", path, OLE_CALL_TIMEOUT_MS / 1000);
        code = (DWORD)-1;
    } else if (!GetExitCodeProcess(helper.hProcess, &code)) {
        code = (DWORD)-1;
    }
    CloseHandle(helper.hProcess);
    if (state == WAIT_TIMEOUT)
        return 0;
    switch (code >> OLE_OUTCOME_SHIFT) {
    case OLE_CALL_DONE:
        if (code == 0)
            return 1;
        break;
    case OLE_CALL_NOT_LOADED:
        LogPrint("Error attempting to load '%s' (0x%.8X)\n", path, (unsigned int)(code & OLE_ERROR_MASK));
        return 0;
    case OLE_CALL_NO_ENTRY: LogPrint("Couldn't get entry point from '%s'\n", path); return 0;
    case OLE_CALL_FAILED: LogPrint("Failed in executing entry point from '%s'\n", path); return 0;
    }
    LogPrint("COM server '%s' crashed (0x%.8X)\n", path, (unsigned int)code);
    return 0;
}

// Waits for the process's end, the windows kept alive meanwhile.
static void WaitForExitCode(HANDLE process, unsigned int *exitCode)
{
    do {
        PumpMessages();
    } while (WaitForSingleObject(process, 500) == WAIT_TIMEOUT);
    DWORD code = 0;
    if (GetExitCodeProcess(process, &code)) {
        *exitCode = code;
    } else {
        DWORD error = GetLastError();
        LogPrint("Failed to get exit code (%d) (0x%.8X)\n", (int)error, (unsigned int)error);
    }
}

// The shell's start of a file with a verb; *process is its handle, or null
// when the shell handed the file to a program already running. No UI: a
// file that cannot be started is logged by the caller, not shown in a box
// that would hold the run until someone answers it.
static int ShellStart(const char *verb, const char *file, const char *parameters, HANDLE *process)
{
    SHELLEXECUTEINFOA info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.nShow = SW_SHOWDEFAULT;
    if (!ShellExecuteExA(&info))
        return 0;
    *process = info.hProcess;
    return 1;
}

int RunProgram(const char *file, const char *parameters, int wait, unsigned int *exitCode)
{
    CHECK_POINTER(file);
    CHECK_POINTER(exitCode);
    if (!parameters)
        parameters = "";
    *exitCode = 0;
    HANDLE process = NULL;
    if (!ShellStart("open", file, parameters, &process)) {
        LogPrint("Unable to execute '%s' '%s' 0x%.8X\n", file, parameters, (unsigned int)GetLastError());
        return 0;
    }
    // A document handed to a program that was already running gives no handle.
    if (!process)
        return 1;
    if (wait == 1)
        WaitForExitCode(process, exitCode);
    CloseHandle(process);
    return 1;
}

// ERROR_ELEVATION_REQUIRED, which the headers of older SDKs lack.
enum { ELEVATION_REQUIRED_ERROR = 740, LOGGED_PARAMETERS_LIMIT = 256 };

// A program whose manifest asks for an administrator's rights cannot be
// created by a process without them: it is started through the shell's
// elevation on the same full path (an .exe is never handed to another
// program), while its image is still held. Null when that fails too.
static HANDLE StartElevated(const char *path, const char *parameters)
{
    HANDLE process = NULL;
    return ShellStart("runas", path, parameters, &process) ? process : NULL;
}

int StartProgramAndWait(const char *path, const char *parameters, void *heldImage, unsigned int *exitCode)
{
    *exitCode = 0;
    char command[COMMAND_LINE_SIZE];
    STARTUPINFOA startup;
    PROCESS_INFORMATION child;
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    HANDLE process = NULL;
    if (!TextFormat(command, sizeof command, "\"%s\" %s", path, parameters)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
    } else if (CreateProcessA(path, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &child)) {
        CloseHandle(child.hThread);
        process = child.hProcess;
    } else if (GetLastError() == ELEVATION_REQUIRED_ERROR) {
        process = StartElevated(path, parameters);
    }
    DWORD error = GetLastError();
    if (heldImage)
        CloseHandle((HANDLE)heldImage);
    if (!process) {
        // Parameters of any length stay within a log line.
        LogPrint("Unable to start '%s' '%.*s' (%d) (0x%.8X)\n", path, LOGGED_PARAMETERS_LIMIT, parameters,
                 (int)error, (unsigned int)error);
        return 0;
    }
    WaitForExitCode(process, exitCode);
    CloseHandle(process);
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

// The program's entry: diagnostics and memory start-up, the run mode chosen
// from the command line, then either the relocation of the program to the
// temporary folder (so that the script may delete the original file) or, in
// the relocated copy, the script run between a fixed start-up and shut-down.
#include "iscript/uninstall/winmain.h"
#include "basalt/diag.h"
#include "basalt/folders.h"
#include "basalt/memory.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include "iscript/iscript.h"
#include "iscript/ole.h"
#include "iscript/progress.h"
#include "iscript/shell.h"
#include "iscript/uninstall/command.h"
#include "iscript/uninstall/ffs.h"
#include <windows.h>

enum {
    OWN_PATH_SIZE = PATH_SIZE,
    // The system's own limit for a command line, terminating NUL included.
    CHILD_COMMAND_SIZE = 32768
};

// The fatal reports of the start-up name the location "winmain" and these
// lines: part of the program's output, not lines of this file.
enum { REPORT_LINE_INIT = 335, REPORT_LINE_LOAD = 358 };

static char OwnPath[OWN_PATH_SIZE];
static InstallScript *Script;

static int Contains(const char *text, const char *pattern)
{
    const char *position;
    return FindTextNoCase(text, pattern, &position);
}

// "-Update" wins over "-InstReg", which wins over "-Register"; "-InstReg"
// alone runs in place, every other mode relocates unless "-Spawn" is given.
static int ChooseMode(const char *commandLine, int *relocate)
{
    int mode = MODE_UNINSTALL;
    if (Contains(commandLine, "-Register"))
        mode = MODE_REGISTER;
    if (Contains(commandLine, "-InstReg"))
        mode = MODE_REGISTER_INSTALLER;
    if (Contains(commandLine, "-Update"))
        mode = MODE_UPDATE;
    *relocate = mode != MODE_REGISTER_INSTALLER && !Contains(commandLine, "-Spawn");
    return mode;
}

static void LogSystemError(const char *format)
{
    DWORD error = GetLastError();
    LogPrint(format, (int)error, (unsigned int)error);
}

// A "Del" name of the temporary folder with the extension ".exe"; the file
// that the system creates for the name is deleted at once.
static int MakeCopyName(char *copyPath)
{
    char folder[MAX_PATH];
    GetTempFolder(folder, sizeof(folder));
    if (!GetTempFileNameA(folder, "Del", 0, copyPath)) {
        LogSystemError("No temporary file name (%d) (0x%.8X)\n");
        return 0;
    }
    DeleteFileA(copyPath);
    int length = TextLength(copyPath);
    if (length >= 4)
        TextCopyBounded(copyPath + length - 4, ".exe", MAX_PATH - (length - 4));
    return 1;
}

// Starts the copy with "-Spawn" and the rest of the command line. A rest that
// would not fit the system's command-line limit is refused, not cut, so the
// copy never runs with half an argument.
static int StartCopy(const char *copyPath, const char *rest)
{
    int started = 0;
    HANDLE self = OpenProcess(SYNCHRONIZE, TRUE, GetCurrentProcessId());
    char command[CHILD_COMMAND_SIZE];
    int fits = rest ? TextFormat(command, sizeof(command), "\"%s\" -Spawn %s", copyPath, rest)
                    : TextFormat(command, sizeof(command), "\"%s\" -Spawn", copyPath);
    STARTUPINFOA startup;
    PROCESS_INFORMATION child;
    ZeroMemory(&startup, sizeof(startup));
    startup.cb = sizeof(startup);
    if (!fits) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        LogSystemError("Failed to create process (%d) (0x%.8X)\n");
    } else if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &child)) {
        LogSystemError("Failed to create process (%d) (0x%.8X)\n");
    } else {
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        started = 1;
    }
    LogPrint("Exec: %s (0x%.8X)\n", command, (unsigned int)(UINT_PTR)self);
    if (self)
        CloseHandle(self);
    return started;
}

// Without its copy the program would end silently and the user would think
// the uninstall had run.
static void TellRelocationFailed(void)
{
    char folder[MAX_PATH];
    char text[MAX_PATH + 160];
    GetTempFolder(folder, sizeof(folder));
    TextFormat(text, sizeof(text),
               "The uninstaller could not start from the temporary folder (%s). Please make sure that "
               "this folder exists and has room, and try again.",
               folder);
    ShowNotice(text, NULL);
}

// A copy that could not be made is not started: a file of that name left
// in the temporary folder by someone else would run instead.
int RelocateSelf(const char *rest)
{
    char ownPath[MAX_PATH] = "";
    char copyPath[MAX_PATH] = "";
    GetModuleFileNameA(NULL, ownPath, sizeof(ownPath) - 1);
    if (!MakeCopyName(copyPath)) {
        TellRelocationFailed();
        return 1;
    }
    LogPrint("Copy: %s -> %s\n", ownPath, copyPath);
    if (!CopyFileA(ownPath, copyPath, FALSE)) {
        LogSystemError("Failed to copy file (%d) (0x%.8X)\n");
        TellRelocationFailed();
        return 1;
    }
    if (!StartCopy(copyPath, rest))
        TellRelocationFailed();
    if (!QueueDeleteAtRestart(copyPath))
        LogPrint("Unable to queue '%s' for deletion\n", copyPath);
    return 1;
}

static void RunScript(HINSTANCE instance, int mode)
{
    ProgressCreate(instance, NULL);
    if (!ScriptLoad(&Script, "install.dat", mode)) {
        SetLocation("winmain", REPORT_LINE_LOAD);
        FatalError("Couldn't load installation script.\n");
    }
    if (!ScriptRun(Script, NULL))
        LogPrint("Script failed somewhere\n");
    ScriptRelease(&Script);
    ProgressDestroy();
}

// The relocated copy (or "-InstReg" in place): start the subsystems, run the
// script from the container in the program's own file, stop them again.
static void RunInstallation(HINSTANCE instance, int mode)
{
    CommonControlsStart();
    CommandRegisterAll();
    if (!Contains(OwnPath, ".exe"))
        TextAppendBounded(OwnPath, ".exe", sizeof(OwnPath));
    if (!OleStart()) {
        SetLocation("winmain", REPORT_LINE_INIT);
        FatalError("Couldn't init install\n");
    }
    if (FfsOpen(OwnPath))
        RunScript(instance, mode);
    else
        ShowNotice("The installation file has been damaged, please download a new copy.", NULL);
    FfsClose();
    OleStop();
    CommandRegistryTeardown();
}

// The relocated copy runs from the temporary folder, where any program of
// the user may leave a DLL: libraries are looked for in the system folder
// only. Systems without the call keep their own order.
static void LimitLibrarySearch(void)
{
    typedef BOOL(WINAPI * SetDirectories)(DWORD flags);
    SetDirectories set = (SetDirectories)(void (*)(void))GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                                                        "SetDefaultDllDirectories");
    if (set)
        set(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int)
{
    LimitLibrarySearch();
    // The helper that calls a COM server for the uninstall: no log, no box.
    if (Contains(GetCommandLineA(), OLE_SERVER_CALL_OPTION)) {
        DiagInit("debug.log", DIAG_NO_MESSAGE_BOX);
        MemInit(MEM_LIMIT_MAXIMUM);
        return OleServerCallMain(GetCommandLineA());
    }
    unsigned int flags = 0;
    ParseDiagOptions(&flags, arguments);
    DiagInit("debug.log", flags);
    MemInit(MEM_LIMIT_MAXIMUM);
    const char *commandLine = GetCommandLineA();
    GetModuleFileNameA(NULL, OwnPath, sizeof(OwnPath) - 1);
    LogPrint("%s Version %s (%s)\n", AppIdentity.programName, AppIdentity.version, AppIdentity.buildName);
    LogPrint("Cmdline '%s' '%s'\n", commandLine, arguments);

    int relocate = 0;
    int mode = ChooseMode(commandLine, &relocate);
    if (relocate)
        RelocateSelf(SkipArguments(commandLine, 1, NULL));
    else
        RunInstallation(instance, mode);

    MemShutdown();
    LockDestroy();
    LogPrint("Successful Exit...\n");
    return 0;
}

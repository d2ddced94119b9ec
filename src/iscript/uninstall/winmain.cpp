// The program's entry: diagnostics and memory start-up, the run mode chosen
// from the command line, then either the relocation of the program to the
// temporary folder (so that the script may delete the original file) or, in
// the relocated copy, the script run between a fixed start-up and shut-down.
#include "iscript/uninstall/winmain.h"
#include "basalt/diag.h"
#include "basalt/folders.h"
#include "basalt/memory.h"
#include "basalt/paths.h"
#include "basalt/socket.h"
#include "basalt/text.h"
#include "iscript/iscript.h"
#include "iscript/ole.h"
#include "iscript/progress.h"
#include "iscript/remove.h"
#include "iscript/shell.h"
#include "iscript/uninstall/command.h"
#include "iscript/uninstall/ffs.h"
#include <windows.h>

// A quiet uninstall's exit codes: those of the Windows Installer, which
// deployment tools read; 1 stays the fatal report's.
enum {
    EXIT_REMOVED = 0,
    EXIT_NOT_REMOVED = 1603,
    EXIT_NOT_INSTALLED = 1605,
    EXIT_ALREADY_RUNNING = 1618,
    EXIT_RESTART_NEEDED = 3010
};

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

// Starts the copy with "-Spawn" and the rest of the command line; returns
// its process handle, or null. A rest that would not fit the system's
// command-line limit is refused, not cut, so the copy never runs with half
// an argument.
static HANDLE StartCopy(const char *copyPath, const char *rest)
{
    HANDLE started = NULL;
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
        started = child.hProcess;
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
// in the temporary folder by someone else would run instead. A quiet
// uninstall waits for its copy and gives back its exit code, so that a
// deployment tool that waits for this process learns the outcome.
int RelocateSelf(const char *rest, int wait, unsigned int *exitCode)
{
    char ownPath[MAX_PATH] = "";
    char copyPath[MAX_PATH] = "";
    *exitCode = wait ? EXIT_NOT_REMOVED : 0;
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
    HANDLE copy = StartCopy(copyPath, rest);
    if (!copy)
        TellRelocationFailed();
    if (!QueueDeleteAtRestart(copyPath))
        LogPrint("Unable to queue '%s' for deletion\n", copyPath);
    if (copy && wait) {
        // A folder that is a process's current folder cannot be removed, and
        // tools often start the uninstaller from the product folder.
        char folder[MAX_PATH];
        GetTempFolder(folder, sizeof(folder));
        SetCurrentDirectoryA(folder);
        DWORD code = EXIT_NOT_REMOVED;
        WaitForSingleObject(copy, INFINITE);
        GetExitCodeProcess(copy, &code);
        LogPrint("Copy ended (%u)\n", (unsigned int)code);
        *exitCode = code;
    }
    if (copy)
        CloseHandle(copy);
    return 1;
}

// The exit code of a quiet uninstall for what INSTALL came to and what the
// removal left.
static unsigned int OutcomeExitCode(int outcome)
{
    int queued, failed;
    RemovalLeftovers(&queued, &failed);
    if (outcome == OUTCOME_REMOVED && failed)
        return EXIT_NOT_REMOVED;
    if (outcome == OUTCOME_REMOVED && queued)
        return EXIT_RESTART_NEEDED;
    switch (outcome) {
    case OUTCOME_NOT_INSTALLED: return EXIT_NOT_INSTALLED;
    case OUTCOME_REFUSED: return EXIT_NOT_REMOVED;
    case OUTCOME_BUSY: return EXIT_ALREADY_RUNNING;
    default: return EXIT_REMOVED;
    }
}

// Returns the quiet uninstall's exit code: a run that stopped on the way
// (a corrupted script, windows that would not close) removed nothing.
static unsigned int RunScript(HINSTANCE instance, int mode)
{
    if (!IsQuiet())
        ProgressCreate(instance, NULL);
    if (!ScriptLoad(&Script, "install.dat", mode)) {
        SetLocation("winmain", REPORT_LINE_LOAD);
        FatalError("Couldn't load installation script.\n");
    }
    unsigned int exitCode = EXIT_NOT_REMOVED;
    if (!ScriptRun(Script, NULL))
        LogPrint("Script failed somewhere\n");
    else
        exitCode = OutcomeExitCode(Script->outcome);
    ScriptRelease(&Script);
    ProgressDestroy();
    return exitCode;
}

// The relocated copy (or "-InstReg" in place): start the subsystems, run the
// script from the container in the program's own file, stop them again.
static unsigned int RunInstallation(HINSTANCE instance, int mode)
{
    CommonControlsStart();
    NetStartup();
    CommandRegisterAll();
    if (!Contains(OwnPath, ".exe"))
        TextAppendBounded(OwnPath, ".exe", sizeof(OwnPath));
    if (!OleStart()) {
        SetLocation("winmain", REPORT_LINE_INIT);
        FatalError("Couldn't init install\n");
    }
    unsigned int exitCode = EXIT_NOT_REMOVED;
    if (FfsOpen(OwnPath))
        exitCode = RunScript(instance, mode);
    else
        ShowNotice("The installation file has been damaged, please download a new copy.", NULL);
    FfsClose();
    OleStop();
    CommandRegistryTeardown();
    NetShutdown();
    return exitCode;
}

// The relocated copy runs from the temporary folder, where any program of
// the user may leave a DLL: libraries are looked for in the system folder
// only. Systems without the call keep their own order.
static void LimitLibrarySearch(void)
{
    BOOL(WINAPI * set)(DWORD flags);
    if (LookUpFunction(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories", &set))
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
    const char *commandLine = GetCommandLineA();
    int relocate = 0;
    int mode = ChooseMode(commandLine, &relocate);
    // "-Quiet" runs an uninstall without a window: no box, no progress, and
    // an exit code that tells the outcome.
    SetQuiet(mode == MODE_UNINSTALL && Contains(commandLine, "-Quiet"));
    unsigned int flags = 0;
    ParseDiagOptions(&flags, arguments);
    DiagInit("debug.log", flags | (IsQuiet() ? DIAG_NO_MESSAGE_BOX : 0));
    MemInit(MEM_LIMIT_MAXIMUM);
    GetModuleFileNameA(NULL, OwnPath, sizeof(OwnPath) - 1);
    LogPrint("%s Version %s (%s)\n", AppIdentity.programName, AppIdentity.version, AppIdentity.buildName);
    LogPrint("Cmdline '%s' '%s'\n", commandLine, arguments);

    unsigned int exitCode = 0;
    if (relocate)
        RelocateSelf(SkipArguments(commandLine, 1, NULL), IsQuiet(), &exitCode);
    else
        exitCode = RunInstallation(instance, mode);

    MemShutdown();
    LockDestroy();
    LogPrint("Successful Exit...\n");
    return IsQuiet() ? (int)exitCode : 0;
}

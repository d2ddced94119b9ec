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
#include "basalt/syscall.h"
#include "basalt/text.h"
#include "iscript/iscript.h"
#include "iscript/ole.h"
#include "iscript/progress.h"
#include "iscript/remove.h"
#include "iscript/shell.h"
#include "iscript/uninstall/command.h"
#include "iscript/uninstall/exitcode.h"
#include "iscript/uninstall/ffs.h"
#include "iscript/uninstall/options.h"
#include <windows.h>

enum { OWN_PATH_SIZE = PATH_SIZE };

// The fatal reports of the start-up name the location "winmain" and these
// lines: part of the program's output, not lines of this file.
enum { REPORT_LINE_INIT = 335, REPORT_LINE_LOAD = 358 };

static char OwnPath[OWN_PATH_SIZE];
static char LogOption[LOG_PATH_SIZE];
// The rest of the command line that the copy gets, with the log's full path.
static char CopyArguments[CHILD_COMMAND_SIZE];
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
    if (HasOption(commandLine, "Register"))
        mode = MODE_REGISTER;
    if (HasOption(commandLine, "InstReg"))
        mode = MODE_REGISTER_INSTALLER;
    if (HasOption(commandLine, "Update"))
        mode = MODE_UPDATE;
    *relocate = mode != MODE_REGISTER_INSTALLER && !HasOption(commandLine, "Spawn");
    return mode;
}

// The exit code of an uninstall for what INSTALL came to and what the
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
    case OUTCOME_DECLINED: return EXIT_DECLINED;
    default: return EXIT_REMOVED;
    }
}

// Returns the uninstall's exit code: a run that stopped on the way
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

// "-log PATH": the log goes to PATH, taken as a full path now, since the
// removal changes the current folder. The relocated copy gets the same full
// path and adds to what this process wrote.
static unsigned int LogFlags(const char *commandLine, const char *arguments, unsigned int flags)
{
    if (!FindLogOption(arguments, LogOption, sizeof LogOption) ||
        !GetFullFilePath(LogOption, LogOption, sizeof LogOption)) {
        LogOption[0] = 0;
        return flags;
    }
    flags |= DIAG_LOGFILE | DIAG_VERBOSE;
    return HasOption(commandLine, "Spawn") ? flags | DIAG_APPEND : flags;
}

static const char *ArgumentsForCopy(const char *rest)
{
    if (rest && LogOption[0] && ReplaceLogOption(rest, LogOption, CopyArguments, sizeof CopyArguments))
        return CopyArguments;
    return rest;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int)
{
    // The relocated copy runs from the temporary folder, where any program of
    // the user may leave a DLL. Systems without the limit keep their own
    // order; the table's libraries come from the system folder either way.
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
    SetQuiet(mode == MODE_UNINSTALL && WantsQuiet(commandLine, arguments));
    unsigned int flags = 0;
    ParseDiagOptions(&flags, arguments);
    flags = LogFlags(commandLine, arguments, flags);
    DiagInit(LogOption[0] ? LogOption : "debug.log", flags | (IsQuiet() ? DIAG_NO_MESSAGE_BOX : 0));
    MemInit(MEM_LIMIT_MAXIMUM);
    GetModuleFileNameA(NULL, OwnPath, sizeof(OwnPath) - 1);
    LogPrint("%s Version %s (%s)\n", AppIdentity.programName, AppIdentity.version, AppIdentity.buildName);
    LogPrint("Cmdline '%s' '%s'\n", commandLine, arguments);

    // The started program ends with its copy's exit code; the copy and a
    // program run in place give an uninstall's outcome, 0 in other modes;
    // the options' help runs nothing.
    unsigned int exitCode = 0;
    if (WantsHelp(arguments)) {
        ShowOptionsHelp();
    } else if (relocate) {
        RelocateSelf(ArgumentsForCopy(SkipArguments(commandLine, 1, NULL)), &exitCode);
    } else {
        TakeOutcomePipe();
        exitCode = RunInstallation(instance, mode);
        if (mode != MODE_UNINSTALL)
            exitCode = 0;
    }

    MemShutdown();
    LockDestroy();
    char exitLine[EXIT_LINE_SIZE];
    FormatExitLine(exitCode, exitLine, sizeof exitLine);
    LogPrint("%s\n", exitLine);
    ReportOutcome(exitCode);
    return (int)exitCode;
}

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

enum { OWN_PATH_SIZE = PATH_SIZE, COMMAND_LOG_SIZE = 1024 };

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

// The exit code of an uninstall for what INSTALL came to and what its
// removal left.
static unsigned int OutcomeExitCode(const InstallScript *script)
{
    int outcome = script->outcome;
    int queued = 0, failed = 0;
    if (script->removal)
        RemovalLeftovers(script->removal, &queued, &failed);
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
        exitCode = OutcomeExitCode(Script);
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

// Without "-log" the log is the program's file name with ".log", beside it.
// The relocated copy's file was made new under a name no one else had, so
// a file or link already at its log's name was put there by someone else:
// its log is made new too, and such a file is refused, never written to.
// "-log PATH": the log goes to PATH, taken as a full path now, since the
// removal changes the current folder. The relocated copy gets the same full
// path and adds to what this process wrote.
static unsigned int LogFlags(ProgramOptions *options, char *logPath, int size)
{
    logPath[0] = 0;
    if (!options->logPath[0])
        return options->spawn ? options->diagFlags | DIAG_NEW_LOG : options->diagFlags;
    if (!GetFullFilePath(options->logPath, logPath, size)) {
        logPath[0] = 0;
        RefuseOptions(options, "the log file \"%s\" cannot be used", options->logPath);
        return options->diagFlags;
    }
    unsigned int flags = options->diagFlags | DIAG_LOGFILE | DIAG_VERBOSE;
    return options->spawn ? flags | DIAG_APPEND : flags;
}

// Each text cut to a part of a log line, so that any command line is logged.
static void LogCommandLine(const char *commandLine, const char *arguments)
{
    char whole[COMMAND_LOG_SIZE];
    char rest[COMMAND_LOG_SIZE];
    int wholeFits = TextCopyBounded(whole, commandLine, sizeof whole);
    int restFits = TextCopyBounded(rest, arguments, sizeof rest);
    LogPrint("Cmdline '%s%s' '%s%s'\n", whole, wholeFits ? "" : "...", rest, restFits ? "" : "...");
}

// A command line the program cannot act on runs nothing: the reason is
// logged and, unless the run is quiet, shown.
static unsigned int RefuseCommandLine(const ProgramOptions *options)
{
    LogPrint("Invalid command line: %s\n", options->problem);
    if (!IsQuiet()) {
        char text[OPTIONS_PROBLEM_SIZE + 128];
        TextFormat(text, sizeof text,
                   "The uninstaller cannot act on its command line: %s. Nothing was removed.\n\n"
                   "Run it with /? to see its options.",
                   options->problem);
        ShowNotice(text, NULL);
    }
    return EXIT_INVALID_COMMAND_LINE;
}

// The helper that calls a COM server for the uninstall has its option first.
static int IsOleServerCall(const char *arguments)
{
    char word[sizeof OLE_SERVER_CALL_OPTION];
    int fits;
    return NextArgument(arguments, NULL, word, sizeof word, &fits) && fits &&
           TextEqualNoCase(word, OLE_SERVER_CALL_OPTION);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR arguments, int)
{
    // The relocated copy runs from the temporary folder, where any program of
    // the user may leave a DLL. Systems without the limit keep their own
    // order; the table's libraries come from the system folder either way.
    LimitLibrarySearch();
    // The helper: no log, no box.
    if (IsOleServerCall(arguments)) {
        DiagInit("", DIAG_NO_MESSAGE_BOX);
        MemInit(MEM_LIMIT_MAXIMUM);
        return OleServerCallMain(arguments);
    }
    const char *commandLine = GetCommandLineA();
    ProgramOptions options;
    int usable = ParseOptions(arguments, &options);
    // "-Quiet" runs an uninstall without a window: no box, no progress, and
    // an exit code that tells the outcome; a command line refused is told
    // without a box too.
    SetQuiet(options.quiet && (options.mode == MODE_UNINSTALL || !usable));
    char logPath[LOG_PATH_SIZE];
    unsigned int flags = LogFlags(&options, logPath, sizeof logPath);
    if (!DiagInit(logPath, flags | (IsQuiet() ? DIAG_NO_MESSAGE_BOX : 0)) && logPath[0])
        RefuseOptions(&options, "the log file \"%s\" cannot be written", logPath);
    MemInit(MEM_LIMIT_MAXIMUM);
    GetModuleFileNameA(NULL, OwnPath, sizeof(OwnPath) - 1);
    LogPrint("%s Version %s (%s)\n", AppIdentity.programName, AppIdentity.version, AppIdentity.buildName);
    LogCommandLine(commandLine, arguments);

    // The started program ends with its copy's exit code; the copy (which
    // reports whatever end it comes to) and a program run in place give an
    // uninstall's outcome, 0 in other modes; the options' help runs nothing,
    // and shows nothing in a quiet run.
    TakeOutcomePipe();
    unsigned int exitCode = 0;
    if (options.help) {
        if (!options.quiet)
            ShowOptionsHelp();
    } else if (options.problem[0]) {
        exitCode = RefuseCommandLine(&options);
    } else if (options.mode != MODE_REGISTER_INSTALLER && !options.spawn) {
        char copyArguments[COPY_ARGUMENTS_SIZE];
        FormatCopyArguments(&options, logPath, copyArguments, sizeof copyArguments);
        RelocateSelf(copyArguments, &exitCode);
    } else {
        exitCode = RunInstallation(instance, options.mode);
        if (options.mode != MODE_UNINSTALL)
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

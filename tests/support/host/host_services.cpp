// Recording doubles behind the program's message boxes, remove.h,
// progress.h, the system half of shell.h, the update's entry and the
// registration flow for native tests: each call is appended to HostCalls,
// and the answers that matter to the caller come from the configurable
// values.
#include "support/host/host_doubles.h"
#include "basalt/text.h"
#include "iscript/program.h"
#include "iscript/progress.h"
#include "iscript/remove.h"
#include "iscript/shell.h"
#include "iscript/uninstall/update/update.h"
#include "iscript/uninstall/register/register.h"
#include "iscript/uninstall/winmain.h"
#include <stdio.h>

// GetProgramsFolder copies out this fixed path, so results built on it do not depend on the
// machine that runs the tests.
const char HostProgramsMenuFolder[] = "C:\\Start Menu\\Programs";

// Holds the calls in the order they were made, one string each, such as ProgressShow(1), and grows
// until HostDoublesReset.
std::vector<std::string> HostCalls;
int HostAskYesNoAnswer = 1;
int HostCloseWindowsResult = 1;
unsigned int HostRunProgramExitCode = 0;
int HostProductLockHeld = 0;
int HostQuiet = 0;
int HostQueuedFiles = 0;
int HostFailedFiles = 0;
int HostRegistrationResult = 1;

void HostDoublesReset(void)
{
    HostRegistryClear();
    HostCalls.clear();
    HostAskYesNoAnswer = 1;
    HostCloseWindowsResult = 1;
    HostRunProgramExitCode = 0;
    HostProductLockHeld = 0;
    HostQuiet = 0;
    HostQueuedFiles = 0;
    HostFailedFiles = 0;
    HostMissingFolders.clear();
    HostRegistrationResult = 1;
    HostMachine = MachineFacts();
    ResetCurrentGroup();
}

// Joins the arguments with '|' and no escaping: "a" and "b" give name(a|b), an empty list gives
// name(). Each argument becomes a std::string, so callers must replace a null pointer first.
static void Record(const char *name, std::initializer_list<std::string> arguments)
{
    std::string call = std::string(name) + "(";
    const char *separator = "";
    for (const std::string &argument : arguments) {
        call += separator + argument;
        separator = "|";
    }
    HostCalls.push_back(call + ")");
}

int IsQuiet(void)
{
    return HostQuiet;
}

int ClaimProductLock(const char *companyName, const char *productName)
{
    Record("ClaimProductLock", {companyName, productName});
    // The answer is the inverse of the setting: with the default 0 the claim succeeds and returns
    // 1.
    return !HostProductLockHeld;
}

int AskYesNo(const char *text, const char *title)
{
    Record("AskYesNo", {text, title ? title : "Uninstall..."});
    return HostAskYesNoAnswer;
}

int ShowNotice(const char *text, const char *title)
{
    Record("ShowNotice", {text, title ? title : "Uninstall problem..."});
    return 1;
}

int RunRegistration(WindowHandle owner, const char *question, const char *url, const char *recordText,
                    InstallScript *script)
{
    // The owner is logged only as present or absent, because a handle's value differs between
    // runs. The script must not be null.
    Record("RunRegistration", {owner ? "owner" : "none", question, url, recordText, script->text});
    return HostRegistrationResult;
}

// The doubles keep no state of a run: every record is this one, and what it
// counts is in HostQueuedFiles and HostFailedFiles.
struct Removal {
    int unused;
};
static Removal HostRemoval;

Removal *RemovalBegin(void)
{
    return &HostRemoval;
}

int RemovalEnd(Removal **removal)
{
    *removal = NULL;
    return 1;
}

int RemoveFileAndFolders(Removal *removal, const char *path)
{
    (void)removal;
    Record("RemoveFileAndFolders", {path});
    return 1;
}

int RemoveFileFrom(Removal *removal, const char *path, const char *base)
{
    (void)removal;
    Record("RemoveFileFrom", {path, base});
    return 1;
}

int RemoveProgramFile(Removal *removal, const char *path, const char *base)
{
    (void)removal;
    Record("RemoveProgramFile", {path, base});
    return 1;
}

void CountNotRemoved(Removal *removal)
{
    (void)removal;
    HostFailedFiles++;
}

void RemovalLeftovers(Removal *removal, int *queued, int *failed)
{
    (void)removal;
    *queued = HostQueuedFiles;
    *failed = HostFailedFiles;
}

int ProgressShow(int flag)
{
    Record("ProgressShow", {std::to_string(flag)});
    return 1;
}

static int RecordPercent(const char *call, double percent)
{
    char text[32];
    snprintf(text, sizeof text, "%.2f", percent);
    Record(call, {text});
    return 1;
}

int ProgressSetPercent(double percent)
{
    return RecordPercent("ProgressSetPercent", percent);
}

int ProgressAdvance(double percent)
{
    return RecordPercent("ProgressAdvance", percent);
}

void RunUpdate(WindowHandle owner, InstallScript *script)
{
    Record("RunUpdate", {owner ? "owner" : "none", script->updateUrl});
}

int RegisterOleServer(const char *path, int flag)
{
    Record("RegisterOleServer", {path, std::to_string(flag)});
    return 1;
}

int RunProgram(const char *file, const char *parameters, int wait, unsigned int *exitCode)
{
    // The exit code is stored whatever wait is, so exitCode must point to a variable even when the
    // caller does not wait.
    Record("RunProgram", {file, parameters, std::to_string(wait)});
    *exitCode = HostRunProgramExitCode;
    return 1;
}

int GetProgramsFolder(char *path, int size)
{
    TextCopyBounded(path, HostProgramsMenuFolder, size);
    return 1;
}

int CloseWindows(InstallScript *script, int behaviour, int pause, const char *title, const char *className,
                 const char *runAfterText, const char *message)
{
    // Recorded before runAfter is cleared, so the entry keeps its text even if runAfterText points
    // into that buffer.
    Record("CloseWindows",
           {std::to_string(behaviour), std::to_string(pause), title, className, runAfterText, message});
    // A configured failure also empties the script's runAfter, so a caller sees both the zero
    // result and the missing command.
    if (!HostCloseWindowsResult)
        script->runAfter[0] = 0;
    return HostCloseWindowsResult;
}

// Recording doubles behind winmain.h's message boxes, remove.h, progress.h
// and shell.h for native tests: each call is appended to HostCalls, and the
// answers that matter to the caller come from the configurable values.
#include "host_doubles.h"
#include "basalt/text.h"
#include "iscript/progress.h"
#include "iscript/remove.h"
#include "iscript/shell.h"
#include "iscript/uninstall/winmain.h"
#include <stdio.h>

const char HostProgramsMenuFolder[] = "C:\\Start Menu\\Programs";

std::vector<std::string> HostCalls;
int HostAskYesNoAnswer = 1;
int HostCloseWindowsResult = 1;
unsigned int HostRunProgramExitCode = 0;
char currentGroup[GROUP_SIZE];

void HostDoublesReset(void)
{
    HostRegistryClear();
    HostCalls.clear();
    HostAskYesNoAnswer = 1;
    HostCloseWindowsResult = 1;
    HostRunProgramExitCode = 0;
    currentGroup[0] = 0;
}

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

int RemoveFileAndFolders(const char *path)
{
    Record("RemoveFileAndFolders", {path});
    return 1;
}

int ProgressShow(int flag)
{
    Record("ProgressShow", {std::to_string(flag)});
    return 1;
}

int ProgressSetPercent(double percent)
{
    char text[32];
    snprintf(text, sizeof text, "%.2f", percent);
    Record("ProgressSetPercent", {text});
    return 1;
}

int RegisterOleServer(const char *path, int flag)
{
    Record("RegisterOleServer", {path, std::to_string(flag)});
    return 1;
}

int RunProgram(const char *file, const char *parameters, int wait, unsigned int *exitCode)
{
    Record("RunProgram", {file, parameters, std::to_string(wait)});
    *exitCode = HostRunProgramExitCode;
    return 1;
}

// A path that does not fit comes back empty with 0, as from the real ones.
static int PathFits(char *path, int size, int fits)
{
    if (!fits && size > 0)
        path[0] = 0;
    return fits;
}

int GetGroupPath(const char *group, char *path, int size)
{
    int fits = TextCopyBounded(path, HostProgramsMenuFolder, size);
    if (fits && group[0])
        fits = TextAppendBounded(path, "\\", size) && TextAppendBounded(path, group, size);
    return PathFits(path, size, fits);
}

int GetItemPath(char *path, int size, const char *name)
{
    int fits = GetGroupPath(currentGroup, path, size) && TextAppendBounded(path, "\\", size) &&
               TextAppendBounded(path, name, size) && TextAppendBounded(path, ".lnk", size);
    return PathFits(path, size, fits);
}

int SetCurrentGroup(const char *group)
{
    Record("SetCurrentGroup", {group});
    TextCopyBounded(currentGroup, group, GROUP_SIZE);
    return 1;
}

int RemoveShortcut(const char *target, const char *arguments, const char *name)
{
    Record("RemoveShortcut", {target, arguments, name});
    return 1;
}

int CloseWindows(InstallScript *script, int behaviour, int pause, const char *title, const char *className,
                 const char *runAfterText, const char *message)
{
    Record("CloseWindows",
           {std::to_string(behaviour), std::to_string(pause), title, className, runAfterText, message});
    if (!HostCloseWindowsResult)
        script->runAfter[0] = 0;
    return HostCloseWindowsResult;
}

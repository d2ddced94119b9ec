// Handlers of the shell commands OLE, CREATE GROUP, ADD ITEM and WINDOW: they
// read their fields and hand the work to the shell operations.
#include <stdlib.h>
#include "handlers.h"
#include "../pathmacro.h"
#include "../shell.h"
#include "../../basalt/diag.h"
#include "../../basalt/paths.h"
#include "../../basalt/text.h"

// Field widths, as in the keyword table of keywords.h.
enum { OLE_ACTION_SIZE = 40, NUMBER_FIELD_SIZE = 20 };

int CmdOle(InstallScript *script, const char *arguments, int *consumed)
{
    char action[OLE_ACTION_SIZE];
    // Read and expanded wider than a path, so that a server path too long
    // for the system is seen: cut to fit, it would load another DLL and run
    // its code.
    char source[PATH_SIZE];
    ReadField(arguments, action, sizeof action, consumed);
    ReadField(arguments, source, sizeof source, consumed);
    if (script->mode != MODE_UNINSTALL)
        return 1;
    char path[PATH_SIZE];
    ExpandPath(script, source, path, sizeof path);
    if (TextLength(path) >= SHELL_PATH_SIZE) {
        LogPrint("Path too long for '%s'\n", source);
        return 1;
    }
    LogPrint("OLE: %s '%s'\n", action, path);
    // The uninstall reverses what the script's action names.
    RegisterOleServer(path, TextEqualNoCase(action, "REGISTER") ? 0 : 1);
    return 1;
}

int CmdCreateGroup(InstallScript *, const char *arguments, int *consumed)
{
    char group[SCRIPT_FIELD_SIZE];
    ReadField(arguments, group, sizeof group, consumed);
    SetCurrentGroup(group);
    return 1;
}

int CmdAddItem(InstallScript *script, const char *arguments, int *consumed)
{
    char number[NUMBER_FIELD_SIZE];
    char target[SCRIPT_FIELD_SIZE];
    char parameters[SCRIPT_FIELD_SIZE];
    char name[SCRIPT_FIELD_SIZE];
    ReadField(arguments, number, sizeof number, consumed);
    ReadField(arguments, target, sizeof target, consumed);
    ReadField(arguments, parameters, sizeof parameters, consumed);
    ReadField(arguments, name, sizeof name, consumed);
    if (script->mode == MODE_UNINSTALL)
        RemoveShortcut(target, parameters, name);
    else if (TextEqualNoCase(parameters, "-Register"))
        GetItemPath(script->registerShortcut, sizeof script->registerShortcut, name);
    return 1;
}

static int WindowBehaviour(const char *field)
{
    if (field[0] == '1')
        return WINDOW_NOTIFY;
    if (field[0] == '2')
        return WINDOW_ASK;
    return WINDOW_CLOSE;
}

int CmdWindow(InstallScript *script, const char *arguments, int *consumed)
{
    char behaviourField[NUMBER_FIELD_SIZE];
    char pauseField[NUMBER_FIELD_SIZE];
    char title[WINDOW_TEXT_SIZE];
    char className[WINDOW_TEXT_SIZE];
    char runAfterText[RUN_AFTER_SIZE];
    char message[WINDOW_TEXT_SIZE];
    ReadField(arguments, behaviourField, sizeof behaviourField, consumed);
    ReadField(arguments, pauseField, sizeof pauseField, consumed);
    ReadField(arguments, title, sizeof title, consumed);
    ReadField(arguments, className, sizeof className, consumed);
    ReadField(arguments, runAfterText, sizeof runAfterText, consumed);
    ReadField(arguments, message, sizeof message, consumed);
    // An empty run-after field names nothing to start again: expanded, it
    // would name the installation folder itself.
    if (runAfterText[0] != 0)
        ExpandPath(script, runAfterText, script->runAfter, sizeof script->runAfter);
    else
        script->runAfter[0] = 0;
    int behaviour = WindowBehaviour(behaviourField);
    if (!CloseWindows(script, behaviour, atoi(pauseField), title, className, runAfterText, message)) {
        LogPrint("Unable to close Window %d:'%s' '%s'\n", behaviour, title, className);
        return 0;
    }
    return 1;
}

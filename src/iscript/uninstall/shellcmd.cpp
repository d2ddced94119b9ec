// Handlers of the shell commands OLE, CREATE GROUP, ADD ITEM and WINDOW: they
// read their fields and hand the work to the shell operations.
#include "basalt/diag.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include "iscript/pathmacro.h"
#include "iscript/shell.h"
#include "iscript/uninstall/handlers.h"
#include <stdlib.h>

// Each handler first reads its fields in script order, which moves *consumed past them, and only
// then looks at the mode, so a command that has nothing to do still steps over its arguments. OLE
// acts only in an uninstall, ADD ITEM removes or remembers a shortcut depending on the mode, and
// CREATE GROUP and WINDOW act in every mode. What later commands need is left in the script:
// registerShortcut and runAfter, both used by DONE.
int CmdOle(InstallScript *script, const char *arguments, int *consumed)
{
    const char *end = ScriptTextEnd(script);
    char action[OLE_ACTION_SIZE];
    char source[OLE_PATH_SIZE];
    ReadField(arguments, end, action, sizeof action, consumed);
    int fits = ReadField(arguments, end, source, sizeof source, consumed);
    if (script->mode != MODE_UNINSTALL)
        return 1;
    // A server path cut to fit would load another DLL and run its code.
    char path[PATH_SIZE];
    ExpandPath(script, source, path, sizeof path);
    // A refused path skips the server but still returns 1, so it does not count as a failed
    // command.
    if (!(fits ? PathFitsSystem(path, source) : RefuseLongPath(source)))
        return 1;
    LogPrint("OLE: %s '%s'\n", action, path);
    // The uninstall reverses what the script's action names.
    RegisterOleServer(path, TextEqualNoCase(action, "REGISTER") ? 0 : 1);
    return 1;
}

int CmdCreateGroup(InstallScript *script, const char *arguments, int *consumed)
{
    char group[SCRIPT_FIELD_SIZE];
    ReadField(arguments, ScriptTextEnd(script), group, sizeof group, consumed);
    // Set in every mode, because ADD ITEM hands no group to the shell operations it calls.
    SetCurrentGroup(group);
    return 1;
}

int CmdAddItem(InstallScript *script, const char *arguments, int *consumed)
{
    const char *end = ScriptTextEnd(script);
    char number[NUMBER_FIELD_SIZE];
    char target[SCRIPT_FIELD_SIZE];
    char parameters[SCRIPT_FIELD_SIZE];
    char name[SCRIPT_FIELD_SIZE];
    ReadField(arguments, end, number, sizeof number, consumed);
    ReadField(arguments, end, target, sizeof target, consumed);
    ReadField(arguments, end, parameters, sizeof parameters, consumed);
    ReadField(arguments, end, name, sizeof name, consumed);
    if (script->mode == MODE_UNINSTALL)
        RemoveShortcut(ScriptRemoval(script), target, parameters, name);
    else if (TextEqualNoCase(parameters, "-Register"))
        GetItemPath(script->registerShortcut, sizeof script->registerShortcut, name);
    return 1;
}

// Only the first character counts, so "10" means WINDOW_NOTIFY, and an empty field means
// WINDOW_CLOSE.
static int WindowBehaviour(const char *field)
{
    if (field[0] == '1')
        return WINDOW_NOTIFY;
    if (field[0] == '2')
        return WINDOW_ASK;
    return WINDOW_CLOSE;
}

// Stores the expanded program path in runAfter before any window is closed; DONE starts it, unless
// an INSTALL that removed the files has cleared it.
int CmdWindow(InstallScript *script, const char *arguments, int *consumed)
{
    const char *end = ScriptTextEnd(script);
    char behaviourField[NUMBER_FIELD_SIZE];
    char pauseField[NUMBER_FIELD_SIZE];
    char title[WINDOW_TEXT_SIZE];
    char className[WINDOW_TEXT_SIZE];
    char runAfterText[RUN_AFTER_SIZE];
    char message[WINDOW_TEXT_SIZE];
    ReadField(arguments, end, behaviourField, sizeof behaviourField, consumed);
    ReadField(arguments, end, pauseField, sizeof pauseField, consumed);
    ReadField(arguments, end, title, sizeof title, consumed);
    ReadField(arguments, end, className, sizeof className, consumed);
    ReadField(arguments, end, runAfterText, sizeof runAfterText, consumed);
    ReadField(arguments, end, message, sizeof message, consumed);
    // An empty run-after field names nothing to start again: expanded, it
    // would name the installation folder itself.
    if (runAfterText[0] != 0)
        ExpandPath(script, runAfterText, script->runAfter, sizeof script->runAfter);
    else
        script->runAfter[0] = 0;
    int behaviour = WindowBehaviour(behaviourField);
    // CloseWindows gets the run-after text as the script wrote it, not the expanded path. An empty
    // pause field counts as 0. This is the one handler here that can return 0.
    if (!CloseWindows(script, behaviour, atoi(pauseField), title, className, runAfterText, message)) {
        LogPrint("Unable to close Window %d:'%s' '%s'\n", behaviour, title, className);
        return 0;
    }
    return 1;
}

// The installation script object: loading it through the container's file
// operations, walking its text command by command, and releasing it; and
// the product's name as the messages show it.
#include "iscript/iscript.h"
#include "basalt/diag.h"
#include "basalt/memory.h"
#include "basalt/text.h"
#include "iscript/format/grammar.h"
#include "iscript/program.h"

int ScriptLoad(InstallScript **holder, const char *name, int mode)
{
    CHECK_POINTER(holder);
    CHECK_POINTER(name);

    InstallScript *script = (InstallScript *)MemAlloc(sizeof(InstallScript), __FILE__, __LINE__);
    if (!FfsFileSize(name, &script->scriptLength)) {
        MemFree(&script, sizeof(InstallScript), __FILE__, __LINE__);
        return 0;
    }
    script->scriptText = (char *)MemAlloc(script->scriptLength + 1, __FILE__, __LINE__);
    if (!FfsReadFile(name, script->scriptText, script->scriptLength)) {
        MemFree(&script->scriptText, script->scriptLength + 1, __FILE__, __LINE__);
        MemFree(&script, sizeof(InstallScript), __FILE__, __LINE__);
        return 0;
    }
    script->cursor = script->scriptText;
    script->mode = mode;
    *holder = script;
    return 1;
}

int ScriptRun(InstallScript *script, WindowHandle owner)
{
    CHECK_POINTER(script);

    script->ownerWindow = owner;
    ScriptCursor cursor = {script->cursor, ScriptTextEnd(script)};
    ScriptCommandHead command;
    while (CursorNextCommand(&cursor, &command)) {
        int consumed;
        script->cursor = command.marker;
        if (!CommandExists(command.keyword)) {
            LogPrint("Unknown script command '%s'\n", command.keyword);
            ShowNotice("Installation script corrupted!", 0);
            return 0;
        }
        if (!CommandDispatch(command.keyword, script, command.arguments, &consumed)) {
            LogPrint("Command Failed '%s'\n", command.keyword);
            return 0;
        }
        CursorResume(&cursor, &command, consumed);
    }
    script->cursor = cursor.at;

    LogPrint("Company Name   : %s\n", script->companyName);
    LogPrint("Product Name   : %s\n", script->productName);
    LogPrint("File Count     : %d\n", script->fileCount);
    LogPrint("Install Path   : %s [%s]\n", script->installPath, script->installDir);
    return 1;
}

void ScriptRelease(InstallScript **holder)
{
    CHECK_POINTER(holder);
    CHECK_POINTER(*holder);

    InstallScript *script = *holder;
    if (script->removal)
        RemovalEnd(&script->removal);
    MemFree(&script->scriptText, script->scriptLength + 1, __FILE__, __LINE__);
    MemFree(holder, sizeof(InstallScript), __FILE__, __LINE__);
}

Removal *ScriptRemoval(InstallScript *script)
{
    if (!script->removal)
        script->removal = RemovalBegin();
    return script->removal;
}

int ScriptProductLabel(const InstallScript *script, const char *unnamed, char *label, int size)
{
    if (!script->companyName[0] && !script->productName[0])
        return TextCopyBounded(label, unnamed, size);
    const char *separator = script->companyName[0] && script->productName[0] ? " " : "";
    return TextFormat(label, size, "%s%s%s", script->companyName, separator, script->productName);
}

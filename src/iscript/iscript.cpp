// The installation script object: loading it through the container's file
// operations, walking its text command by command, and releasing it; and
// the product's name as the messages show it.
#include "iscript/iscript.h"
#include "basalt/diag.h"
#include "basalt/memory.h"
#include "basalt/text.h"
#include "iscript/program.h"

int ScriptLoad(InstallScript **holder, const char *name, int mode)
{
    SetLocation("iscript", __LINE__);
    CheckPointer(holder);
    SetLocation("iscript", __LINE__);
    CheckPointer(name);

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

// Copies the keyword behind a marker: up to ':', at most 39 bytes, or up to
// the end of the text. Returns where the arguments begin: behind the byte
// that stopped the copy, but never beyond the text's terminating 0.
static const char *ReadKeyword(const char *start, const char *end, char *keyword)
{
    const char *p = start;
    int length = 0;
    while (*p != ':' && length < KEYWORD_SIZE - 1 && p < end)
        keyword[length++] = *p++;
    keyword[length] = 0;
    return p < end ? p + 1 : end;
}

int ScriptRun(InstallScript *script, WindowHandle owner)
{
    SetLocation("iscript", __LINE__);
    CheckPointer(script);

    script->ownerWindow = owner;
    const char *end = script->scriptText + script->scriptLength;
    const char *p = script->cursor;
    while (p < end) {
        if (*p == SCRIPT_MARKER) {
            char keyword[KEYWORD_SIZE];
            int consumed;
            script->cursor = p;
            const char *arguments = ReadKeyword(p + 1, end, keyword);
            if (!CommandExists(keyword)) {
                LogPrint("Unknown script command '%s'\n", keyword);
                ShowNotice("Installation script corrupted!", 0);
                return 0;
            }
            if (!CommandDispatch(keyword, script, arguments, &consumed)) {
                LogPrint("Command Failed '%s'\n", keyword);
                return 0;
            }
            // A handler that took everything leaves p on the terminating 0.
            p = consumed < end - arguments ? arguments + consumed : end;
        }
        p++;
    }
    script->cursor = p < end ? p : end;

    LogPrint("Company Name   : %s\n", script->companyName);
    LogPrint("Product Name   : %s\n", script->productName);
    LogPrint("File Count     : %d\n", script->fileCount);
    LogPrint("Install Path   : %s [%s]\n", script->installPath, script->installDir);
    return 1;
}

int ScriptRelease(InstallScript **holder)
{
    SetLocation("iscript", __LINE__);
    CheckPointer(holder);
    SetLocation("iscript", __LINE__);
    CheckPointer(*holder);

    InstallScript *script = *holder;
    MemFree(&script->scriptText, script->scriptLength + 1, __FILE__, __LINE__);
    MemFree(holder, sizeof(InstallScript), __FILE__, __LINE__);
    return 1;
}

int ScriptProductLabel(const InstallScript *script, const char *unnamed, char *label, int size)
{
    if (!script->companyName[0] && !script->productName[0])
        return TextCopyBounded(label, unnamed, size);
    const char *separator = script->companyName[0] && script->productName[0] ? " " : "";
    return TextFormat(label, size, "%s%s%s", script->companyName, separator, script->productName);
}

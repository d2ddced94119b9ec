// Path macros: a script argument becomes a full path, starting from the
// installation folder or from the system folder that a leading macro names.
#include "iscript/pathmacro.h"
#include "basalt/diag.h"
#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/registry.h"
#include "basalt/text.h"

// The Program Files folder, from the registry, else built from the system
// folder's drive; always with a trailing backslash. An empty registry value
// is treated as a missing one.
static void GetProgramFilesFolder(char *path)
{
    GetSystemFolder(path, PATH_SIZE);
    TextCopyBounded(path + 3, "Program Files\\", PATH_SIZE - 3);

    RegKey key;
    if (RegOpen(&key, REG_ROOT_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion")) {
        char value[PATH_SIZE];
        if (RegGetString(key, "ProgramFilesDir", value, sizeof value) && value[0]) {
            TextCopyBounded(path, value, PATH_SIZE);
            AppendBackslash(path, PATH_SIZE);
        }
        RegClose(&key);
    } else {
        LogPrint("Unable to get Program Files path\n");
    }
    LogPrint("$0 Translates to '%s'\n", path);
}

int ExpandPath(const InstallScript *script, const char *source, char *destination, int size)
{
    ExpandPathFrom(script, source, destination, size, 0, 0);
    return 1;
}

void ExpandPathFrom(const InstallScript *script, const char *source, char *destination, int size, char *base,
                    int baseSize)
{
    char path[PATH_SIZE];
    TextCopyBounded(path, script->installPath, sizeof path);

    while (*source == '$') {
        char macro = source[1];
        switch (macro) {
        case '0': GetProgramFilesFolder(path); break;
        case '1': GetWindowsFolder(path, sizeof path); break;
        case '2': GetSystemFolder(path, sizeof path); break;
        case '3': GetProgramFolder(path, sizeof path); break;
        case '4': GetTempFolder(path, sizeof path); break;
        case '5': GetCurrentFolder(path, sizeof path); break;
        case '?': break;
        case 0: break;
        default: LogPrint("Unknown command '%c'\n", macro); break;
        }
        source += macro ? 2 : 1;
    }
    if (*source == '\\')
        source++;
    if (base)
        TextCopyBounded(base, path, baseSize);
    TextAppendBounded(path, source, sizeof path);
    TextCopyBounded(destination, path, size);
}

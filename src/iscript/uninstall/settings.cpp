// The setting commands: they store the product's settings in the running
// script for the commands that act later. Every one of them succeeds.
#include "basalt/diag.h"
#include "basalt/paths.h"
#include "basalt/registry.h"
#include "basalt/text.h"
#include "iscript/pathmacro.h"
#include "iscript/uninstall/handlers.h"
#include "iscript/uninstall/register/register.h"
#include <stdlib.h>

// Every value that fits the field in characters, up to four bytes each in
// UTF-8, is read whole: one too long for the field in bytes is then refused
// like any folder too long for it, never taken for a missing value.
enum { INSTALL_PATH_READ_SIZE = 4 * SCRIPT_FIELD_SIZE };

// 1 when the field fitted whole, 0 when it was cut.
static int ReadSetting(const InstallScript *script, char *field, const char *arguments, int *consumed)
{
    return ReadField(arguments, ScriptTextEnd(script), field, SCRIPT_FIELD_SIZE, consumed);
}

#define PLAIN_SETTING(handler, field)                                                                        \
    int handler(InstallScript *script, const char *arguments, int *consumed)                                 \
    {                                                                                                        \
        ReadSetting(script, script->field, arguments, consumed);                                             \
        return 1;                                                                                            \
    }

// A name cut to its field could name another file; INSTALL refuses it.
#define FILE_NAME_SETTING(handler, field)                                                                    \
    int handler(InstallScript *script, const char *arguments, int *consumed)                                 \
    {                                                                                                        \
        script->field##Cut = !ReadSetting(script, script->field, arguments, consumed);                       \
        return 1;                                                                                            \
    }

PLAIN_SETTING(CmdCompanyName, companyName)
PLAIN_SETTING(CmdProductName, productName)
PLAIN_SETTING(CmdProductVersion, productVersion)
PLAIN_SETTING(CmdText, text)
PLAIN_SETTING(CmdRegistryPath, registryPath)
FILE_NAME_SETTING(CmdInstallName, installName)
FILE_NAME_SETTING(CmdUninstallName, uninstallName)
PLAIN_SETTING(CmdUpdateUrl, updateUrl)

int CmdInstallDir(InstallScript *script, const char *arguments, int *consumed)
{
    ReadSetting(script, script->installDir, arguments, consumed);
    AppendBackslash(script->installDir, SCRIPT_FIELD_SIZE);
    return 1;
}

int CmdInstallSize(InstallScript *script, const char *arguments, int *consumed)
{
    char size[SCRIPT_FIELD_SIZE];
    ReadSetting(script, size, arguments, consumed);
    return 1;
}

// A path cut to the field would name another folder: it is refused, and the
// empty installPath is then refused by INSTALL.
static int TakeFolder(InstallScript *script, char *path, int size)
{
    if (AppendBackslash(path, size) && TextCopyBounded(script->installPath, path, SCRIPT_FIELD_SIZE))
        return 1;
    script->installPath[0] = 0;
    return RefuseLongPath(path);
}

// A value that is there but no usable text (a number, binary data, a text
// too long) is refused like an unusable folder, never replaced by the
// default folder, which would be another folder than the product's.
int TakeInstallPath(InstallScript *script, RegKey key, const char *name)
{
    char path[INSTALL_PATH_READ_SIZE];
    int found;
    if (RegGetText(key, name, path, sizeof path, &found))
        TakeFolder(script, path, sizeof path);
    else if (found)
        script->installPath[0] = 0;
    return found;
}

// installPath: the Program Files folder followed by installDir, unless the
// product's key holds an "Install Path" value, which then wins.
int CmdInstallPath(InstallScript *script, const char *arguments, int *consumed)
{
    ReadSetting(script, script->text, arguments, consumed);
    ExpandPath(script, "$0", script->installPath, SCRIPT_FIELD_SIZE);

    char path[PATH_SIZE];
    ExpandPath(script, script->installDir, path, sizeof path);
    TakeFolder(script, path, sizeof path);

    RegKey key;
    if (script->registryPath[0] && RegOpen(&key, REG_ROOT_CURRENT_USER, script->registryPath)) {
        TakeInstallPath(script, key, "Install Path");
        RegClose(&key);
    }
    script->text[0] = 0;
    return 1;
}

// The names are not copied: fileList points into the loaded text.
int CmdFileList(InstallScript *script, const char *arguments, int *consumed)
{
    script->fileList = arguments + *consumed;
    script->fileCount = 1;
    return CountInField(arguments, ',', &script->fileCount, consumed);
}

int CmdListServer(InstallScript *script, const char *arguments, int *consumed)
{
    ReadSetting(script, script->listServerText, arguments, consumed);
    script->listServerValue = atoi(script->listServerText);
    ReadSetting(script, script->listServerText, arguments, consumed);
    ReadSetting(script, script->listServerText2, arguments, consumed);
    return 1;
}

// In the registration modes: the question, then the form, then the report
// sent to the server URL; a registration that does not complete leaves
// nothing more to do. A URL cut to its field would send the answers
// somewhere else, so it is never used.
int CmdRegister(InstallScript *script, const char *arguments, int *consumed)
{
    char serverUrl[LONG_FIELD_SIZE];
    char record[SCRIPT_FIELD_SIZE];
    char question[SCRIPT_FIELD_SIZE];
    int urlWhole = ReadField(arguments, ScriptTextEnd(script), serverUrl, sizeof serverUrl, consumed);
    ReadSetting(script, record, arguments, consumed);
    ReadSetting(script, question, arguments, consumed);
    if (IsRegistrationMode(script->mode)) {
        if (!urlWhole)
            LogPrint("Registration URL too long\n");
        if (!urlWhole || !RunRegistration(script->ownerWindow, question, serverUrl, record, script))
            script->mode = MODE_NONE;
    }
    script->text[0] = 0;
    return 1;
}

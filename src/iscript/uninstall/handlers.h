// The handlers of the script commands, one per keyword.
#pragma once
#include "basalt/registry.h"
#include "iscript/uninstall/command.h"

/* settings.cpp */

// Takes a key's value of that name (the product key's "Install Path", an
// uninstall entry's "InstallLocation") as installPath, with a
// trailing backslash. A value that does not fit the field is refused, not
// cut (a cut path names another folder): installPath is then empty, and so
// it is for a value of another type than text; REG_EXPAND_SZ is expanded.
// 0 when the key has no such value, and installPath is left as it was.
int TakeInstallPath(InstallScript *script, RegKey key, const char *name);

int CmdCompanyName(InstallScript *script, const char *arguments, int *consumed);
int CmdProductName(InstallScript *script, const char *arguments, int *consumed);
int CmdProductVersion(InstallScript *script, const char *arguments, int *consumed);
int CmdText(InstallScript *script, const char *arguments, int *consumed);
int CmdRegistryPath(InstallScript *script, const char *arguments, int *consumed);
int CmdInstallName(InstallScript *script, const char *arguments, int *consumed);
int CmdUninstallName(InstallScript *script, const char *arguments, int *consumed);
int CmdUpdateUrl(InstallScript *script, const char *arguments, int *consumed);
int CmdInstallDir(InstallScript *script, const char *arguments, int *consumed);
int CmdInstallSize(InstallScript *script, const char *arguments, int *consumed);
int CmdInstallPath(InstallScript *script, const char *arguments, int *consumed);
int CmdFileList(InstallScript *script, const char *arguments, int *consumed);
int CmdListServer(InstallScript *script, const char *arguments, int *consumed);
int CmdRegister(InstallScript *script, const char *arguments, int *consumed);

/* uninstcmd.cpp */

int CmdInstall(InstallScript *script, const char *arguments, int *consumed);
int CmdDone(InstallScript *script, const char *arguments, int *consumed);

/* shellcmd.cpp */

int CmdOle(InstallScript *script, const char *arguments, int *consumed);
int CmdCreateGroup(InstallScript *script, const char *arguments, int *consumed);
int CmdAddItem(InstallScript *script, const char *arguments, int *consumed);
int CmdWindow(InstallScript *script, const char *arguments, int *consumed);

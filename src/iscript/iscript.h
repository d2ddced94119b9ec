// The running installation script: the loaded text, the run mode and the
// product settings that its commands fill in, and the runner that walks it.
#pragma once
#include "basalt/winhelpr.h"
#include "iscript/format/script.h"
#include "iscript/remove.h"

enum { RUN_AFTER_SIZE = LONG_FIELD_SIZE };

enum {
    MODE_NONE = 0,
    MODE_UNINSTALL = 3,
    MODE_REGISTER = 4,
    MODE_REGISTER_APP = 5,
    MODE_REGISTER_INSTALLER = 6,
    MODE_UPDATE = 7
};

// What INSTALL came to; a quiet uninstall's exit code tells it.
enum {
    OUTCOME_NOT_RUN = 0,
    OUTCOME_REMOVED,       // the removal ran (what it left: RemovalLeftovers of removal)
    OUTCOME_NOT_INSTALLED, // no previous installation was found
    OUTCOME_REFUSED,       // the product folder is no folder to remove from
    OUTCOME_BUSY,          // another uninstall of the product runs
    OUTCOME_DECLINED       // the user answered No
};

// Modes 4 to 6, in which REGISTER and DONE act for the registration.
inline int IsRegistrationMode(int mode)
{
    return mode >= MODE_REGISTER && mode <= MODE_REGISTER_INSTALLER;
}

struct InstallScript {
    WindowHandle ownerWindow;
    int mode;
    char *scriptText;
    unsigned int scriptLength;
    char text[SCRIPT_FIELD_SIZE];
    char companyName[SCRIPT_FIELD_SIZE];
    char productName[SCRIPT_FIELD_SIZE];
    char productVersion[SCRIPT_FIELD_SIZE];
    int listServerValue;
    char listServerText[SCRIPT_FIELD_SIZE];
    char listServerText2[SCRIPT_FIELD_SIZE];
    char registryPath[SCRIPT_FIELD_SIZE];
    char installPath[SCRIPT_FIELD_SIZE];
    char installDir[SCRIPT_FIELD_SIZE];
    char installName[SCRIPT_FIELD_SIZE];
    char uninstallName[SCRIPT_FIELD_SIZE];
    int installNameCut; // 1 when the name did not fit its field: INSTALL leaves it alone
    int uninstallNameCut;
    char registerShortcut[SCRIPT_FIELD_SIZE];
    char updateUrl[SCRIPT_FIELD_SIZE];
    int fileCount;
    const char *fileList;
    const char *cursor;
    char runAfter[RUN_AFTER_SIZE];
    int outcome;      // OUTCOME_..., set by INSTALL
    Removal *removal; // the run's removal, once something is removed (ScriptRemoval)
    // A request through the proxy of the Internet settings failed: the run's
    // later requests go directly.
    int proxyFailed;
};

// Where the loaded text ends: its terminating 0, which no reader consumes.
inline const char *ScriptTextEnd(const InstallScript *script)
{
    return script->scriptText + script->scriptLength;
}

/* iscript.cpp */

int ScriptLoad(InstallScript **holder, const char *name, int mode);
int ScriptRun(InstallScript *script, WindowHandle owner);
// Ends the run's removal too.
void ScriptRelease(InstallScript **holder);
// The record of the run's removal, begun by the first command that removes
// a file (INSTALL, as a rule) and shared by the others, so that what the
// shortcuts' removal leaves counts with the files' and their folders see
// what it queued.
Removal *ScriptRemoval(InstallScript *script);

// Room for the company and product names with a blank between them.
enum { PRODUCT_LABEL_SIZE = 2 * SCRIPT_FIELD_SIZE };

// The company and product names as the messages name the product: the two
// with a blank between them, or the one the script gives; unnamed when it
// gives neither.
int ScriptProductLabel(const InstallScript *script, const char *unnamed, char *label, int size);

// What the script engine needs from the program that runs it: the command
// registry's lookup and dispatch, the script's file from the program's
// container, the two message boxes and the program's identity. The program's
// own folder implements these; nothing else of it is seen from here.
#pragma once

#include "iscript/format/container.h"

struct InstallScript;

/* command.cpp */

// The command registry.
int CommandExists(const char *keyword);
int CommandDispatch(const char *keyword, InstallScript *script, const char *arguments, int *consumed);

/* ffs.cpp */

// The container's file operations: with a container open, every name is
// served from it.
int FfsFileSize(const char *name, unsigned int *size);
int FfsReadFile(const char *name, void *buffer, unsigned int length);
// 1 with the publisher pin (64 hex digits and a NUL) when the open container
// carries a publisher record.
int FfsPublisherPin(char pin[FFS_PIN_LENGTH + 1]);

/* notice_win32.cpp */

// Message boxes without an owner window; a null title gives "Uninstall..."
// for the question and "Uninstall problem..." for the notice. AskYesNo is 1
// only when the user answered Yes: a question that could not be shown is No.
int AskYesNo(const char *text, const char *title);
int ShowNotice(const char *text, const char *title);
// 1 in a quiet uninstall: no window is shown, a question counts as Yes and
// each text goes to the log instead.
int IsQuiet(void);

/* identity.cpp */

struct AppIdentityTexts {
    const char *programName;
    const char *version;
    const char *buildName;
    const char *registryBaseKey;
};

extern const AppIdentityTexts AppIdentity;

// Operations of the shell commands: COM server registration, starting a
// program and waiting for it, the product's Start-menu group and shortcuts,
// and finding and closing running windows.
#pragma once
#include "iscript/iscript.h"

enum { GROUP_SIZE = 320 };
// The system's limit for a command line, terminating NUL included.
enum { COMMAND_LINE_SIZE = 32767 };
enum { WINDOW_CLOSE = 0, WINDOW_NOTIFY = 1, WINDOW_ASK = 2 };

struct WindowSearch {
    int behaviour;
    int attempt;
    int cancelled;
    int matchCount;
    char message[WINDOW_TEXT_SIZE];
    char className[WINDOW_TEXT_SIZE];
    char title[WINDOW_TEXT_SIZE];
    char product[SCRIPT_FIELD_SIZE]; // the product's name, or its maker's, for the question's title
    char caption[WINDOW_TEXT_SIZE];  // the caption of the last window that matched
};

/* shell_win32.cpp */

// Loads the DLL and calls DllRegisterServer (flag 1) or DllUnregisterServer
// in a helper process that is given 30 seconds; 1 when the call succeeded.
int RegisterOleServer(const char *path, int flag);
// The helper: the program started with this option, the flag and the
// quoted DLL path. Returns the helper's exit code.
#define OLE_SERVER_CALL_OPTION "-OleServerCall"
int OleServerCallMain(const char *commandLine);
// Starts file with the parameters, waiting for its exit code when wait is 1;
// 0 (logged) when it cannot be started.
int RunProgram(const char *file, const char *parameters, int wait, unsigned int *exitCode);
// Starts the program at the full path itself, never through the shell's
// file associations, and waits for its end; heldImage (an open handle of
// that file, or null) is closed once the process has its image. 0 (logged)
// when the program could not be started; a command line beyond
// COMMAND_LINE_SIZE is refused, never cut.
int StartProgramAndWait(const char *path, const char *parameters, void *heldImage, unsigned int *exitCode);
// The current user's Start-menu Programs folder (empty when the shell has none).
int GetProgramsFolder(char *path, int size);

/* closewin_win32.cpp */

int CloseWindows(InstallScript *script, int behaviour, int pause, const char *title, const char *className,
                 const char *runAfterText, const char *message);

/* startmenu.cpp */

// The Start-menu group named by the last CREATE GROUP, and the paths built
// from it. A path that does not fit comes back empty with 0.
int SetCurrentGroup(const char *group);
void ResetCurrentGroup(void); // empty again, without a log line
const char *CurrentGroup(void);
int GetGroupPath(const char *group, char *path, int size);
int GetItemPath(char *path, int size, const char *name);
// Removes the shortcut's file, and the folders it leaves empty, in the run's
// removal.
void RemoveShortcut(Removal *removal, const char *target, const char *arguments, const char *name);

// Operations of the shell commands: COM server registration, starting a
// program, Start-menu paths and finding and closing running windows.
#pragma once
#include "iscript.h"

enum { SHELL_PATH_SIZE = 260, WINDOW_TEXT_SIZE = 120, GROUP_SIZE = 320 };
enum { WINDOW_CLOSE = 0, WINDOW_NOTIFY = 1, WINDOW_ASK = 2 };

struct WindowSearch {
    int behaviour;
    int attempt;
    int cancelled;
    int matchCount;
    char message[WINDOW_TEXT_SIZE];
    char className[WINDOW_TEXT_SIZE];
    char title[WINDOW_TEXT_SIZE];
};

extern char currentGroup[GROUP_SIZE];

int RegisterOleServer(const char *path, int flag);
int RunProgram(const char *file, const char *parameters, int wait, unsigned int *exitCode);
int GetGroupPath(const char *group, char *path, int size);
int GetItemPath(char *path, int size, const char *name);
int SetCurrentGroup(const char *group);
int RemoveShortcut(const char *target, const char *arguments, const char *name);
int CloseWindows(InstallScript *script, int behaviour, int pause, const char *title, const char *className,
                 const char *runAfterText, const char *message);

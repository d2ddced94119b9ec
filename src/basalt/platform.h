// The few operating-system services that diagnostics need (the program's file
// name serves the folder getters too), so that the core library builds for
// Windows and, for tests and tools, natively.
#pragma once

/* platform_win32.cpp */

void OsLockCreate(void);
int OsLockDestroy(void);
int OsLockTake(void); // 0 when the wait reports failure
int OsLockRelease(void);
int OsCommandLine(const char **text);
int OsModuleFileName(char *buffer, int size);
void OsConsoleOpen(const char *title);
int OsConsoleWrite(const char *text, int length);
void OsErrorBox(const char *text, const char *caption);
// The log file, opened once for the run and held: no one else may write,
// move or delete it meanwhile, and a name that leads elsewhere (a link at the name or in its
// folders, a second name of another file) is refused. Emptied unless
// append; null when it cannot be had.
void *OsLogOpen(const char *path, int append);
int OsLogWrite(void *log, const char *text, int length);
void OsLogClose(void *log);

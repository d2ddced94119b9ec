// The few operating-system services that diagnostics need (the program's file
// name serves the folder getters too), so that the core library builds for
// Windows and, for tests and tools, natively.
#pragma once

// How the log file is had: emptied or added to when it is there (made when
// it is not), or made new, a file already at its name refused.
enum { LOG_EMPTIED = 0, LOG_APPENDED = 1, LOG_MADE_NEW = 2 };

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
// move or delete it meanwhile, and a name that leads elsewhere (a link at
// the name or in its folders, a second name of another file) is refused,
// never written through. Null when it cannot be had.
void *OsLogOpen(const char *path, int how);
int OsLogWrite(void *log, const char *text, int length);
void OsLogClose(void *log);

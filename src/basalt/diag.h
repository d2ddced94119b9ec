// Diagnostics of the core library: the flag word read from the command line,
// the log file and console, the fixed-width section banners, the fatal and
// assertion reports, the recorded source location and the global lock.
#pragma once
#include <stdarg.h>
#include <stddef.h>

enum {
    DIAG_CONSOLE = 0x01,
    DIAG_LOGFILE = 0x02,
    DIAG_VERBOSE = 0x04,
    DIAG_APPEND = 0x08,
    DIAG_NO_MESSAGE_BOX = 0x10,
    DIAG_NEW_LOG = 0x20 // the log is made new: a file already at its name is refused
};

enum { DIAG_BUFFER_SIZE = 4096, DIAG_TEXT_LIMIT = 4086, LOG_PATH_SIZE = 320 };

enum { DIAG_LAYOUT_PLAIN = 0, DIAG_LAYOUT_REPORT = 1 };

struct SourceLocation {
    const char *file;
    int line;
};

/* diag.cpp */

extern unsigned int DiagFlags;
extern char LogPath[LOG_PATH_SIZE];
extern SourceLocation DiagLocation;

// 1 when the argument is "-debug", "-window" or "-append" (also with "/"),
// whose flags it adds to *flags.
int DiagOptionFlags(const char *argument, unsigned int *flags);
// The log's path for a program file: a name with a drive letter, or a
// network path, is the whole path; any other name lies in the program's
// folder, and an empty one is the program's own file name with ".log" for
// its extension. 0 when it does not fit.
int FormatLogPath(const char *program, const char *name, char *path, int size);
// 0 when a log file is asked for and cannot be opened.
int DiagInit(const char *logName, unsigned int flags);
int DiagWrite(const char *text);
// The held log let go, so that a process this one waits for can write to
// it, and taken again (appending, with the same proofs) once it has ended;
// 0 when it could not be had again.
void DiagLogRelease(void);
int DiagLogTakeAgain(void);
int DiagReport(int layout, const char *prefix, const char *file, int line, const char *format,
               va_list arguments);

int LockCreate(void);
int LockDestroy(void);
int LockTake(void);
int LockRelease(void);
int LockSetSingleThread(int value);

int RecordLocation(const char *file, int line);
int SetLocation(const char *file, int line);
int CheckPointer(const void *pointer);
// The assertion report of a null pointer at file and line, which it records.
void PointerIsNull(const char *file, int line);
int Assert(int condition, const char *format, ...);
[[noreturn]] void FatalError(const char *format, ...);

// Ends the process with an assertion report naming this source file and line
// when pointer is null; takes no lock when it is not.
#define CHECK_POINTER(pointer) ((pointer) != NULL ? (void)0 : PointerIsNull(__FILE_NAME__, __LINE__))
int LogPrint(const char *format, ...);
int LogSection(const char *name);

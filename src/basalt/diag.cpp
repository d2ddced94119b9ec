// Diagnostics of the core library: options, log file and console, section
// banners, fatal and assertion reports, the recorded source location and the
// global recursive lock. Works from static storage only, because the memory
// manager reports through it.
#include "basalt/diag.h"
#include "basalt/platform.h"
#include "basalt/text.h"
#include <stdio.h>
#include <stdlib.h>

static const char *const BasaltVersion = "0.35";
static const char *const ReportCaption = "Internal error...";

// Zero silences LogPrint and LogSection, but fatal and assertion reports still raise the error
// box.
unsigned int DiagFlags = 0;
char LogPath[LOG_PATH_SIZE];
SourceLocation DiagLocation = {"Unknown", 0};

static char DiagBuffer[DIAG_BUFFER_SIZE];
static void *LogFile; // the log file, held from DiagInit on; null when there is none
static int LogLetGo;  // 1 while a held log is let go for a process this one waits for
static int SingleThread = 0;

struct DiagOption {
    const char *name;
    unsigned int flags;
};

static const DiagOption DiagOptions[] = {
    {"debug", DIAG_LOGFILE | DIAG_VERBOSE},
    {"window", DIAG_CONSOLE},
    {"append", DIAG_APPEND},
};

int DiagOptionFlags(const char *argument, unsigned int *flags)
{
    for (const DiagOption &option : DiagOptions)
        if (IsOptionWord(argument, option.name)) {
            *flags |= option.flags;
            return 1;
        }
    return 0;
}

int FormatLogPath(const char *program, const char *name, char *path, int size)
{
    if (name[0] != 0 && (name[1] == ':' || (name[0] == '\\' && name[1] == '\\')))
        return TextCopyBounded(path, name, size);
    if (!TextCopyBounded(path, program, size))
        return 0;
    int end = TextLength(path);
    while (end > 0 && path[end - 1] != '\\' && path[end - 1] != '/')
        end--;
    if (name[0] != 0) {
        path[end] = 0;
        return TextAppendBounded(path, name, size);
    }
    // The program's own name: the relocated copy's is new and unique, and so
    // is its log's.
    int dot = TextLength(path);
    while (dot > end && path[dot] != '.')
        dot--;
    if (dot > end)
        path[dot] = 0;
    return TextAppendBounded(path, ".log", size);
}

int DiagInit(const char *logName, unsigned int flags)
{
    const char *commandLine = NULL;
    LockCreate();
    DiagFlags = flags;
    if (!OsCommandLine(&commandLine)) {
        SetLocation("diag", __LINE__);
        FatalError("Unable to retrieve commandline!\n");
    }
    DiagLogRelease();
    LogLetGo = 0;
    char program[LOG_PATH_SIZE] = "";
    OsModuleFileName(program, sizeof program);
    if (!FormatLogPath(program, logName, LogPath, LOG_PATH_SIZE))
        LogPath[0] = 0;
    if (DiagFlags == 0)
        return 1;
    if (DiagFlags & DIAG_CONSOLE)
        OsConsoleOpen(LogPath);
    int writable = 1;
    if (DiagFlags & DIAG_LOGFILE) {
        int how = (DiagFlags & DIAG_NEW_LOG)  ? LOG_MADE_NEW
                  : (DiagFlags & DIAG_APPEND) ? LOG_APPENDED
                                              : LOG_EMPTIED;
        LogFile = LogPath[0] ? OsLogOpen(LogPath, how) : NULL;
        writable = LogFile != NULL;
    }
    if (DiagFlags & DIAG_VERBOSE)
        LogPrint("Basalt v%s\n", BasaltVersion);
    return writable;
}

int DiagWrite(const char *text)
{
    int length = TextLength(text);
    if (DiagFlags & DIAG_CONSOLE)
        OsConsoleWrite(text, length);
    if (LogFile)
        OsLogWrite(LogFile, text, length);
    return 1;
}

void DiagLogRelease(void)
{
    if (LogFile) {
        OsLogClose(LogFile);
        LogLetGo = 1;
    }
    LogFile = NULL;
}

// Only a log that was held is taken again: one refused at the start (a file
// or link that others put at its name) stays refused.
int DiagLogTakeAgain(void)
{
    if (LogFile || !(DiagFlags & DIAG_LOGFILE))
        return 1;
    if (!LogLetGo)
        return 0;
    LogLetGo = 0;
    LogFile = OsLogOpen(LogPath, LOG_APPENDED);
    return LogFile != NULL;
}

int DiagReport(int layout, const char *prefix, const char *file, int line, const char *format,
               va_list arguments)
{
    if (layout == DIAG_LAYOUT_REPORT) {
        TextFormat(DiagBuffer, DIAG_BUFFER_SIZE, "\n\n%s", prefix);
        int used = TextLength(DiagBuffer);
        TextFormatList(DiagBuffer + used, DIAG_BUFFER_SIZE - used, format, arguments);
        used = TextLength(DiagBuffer);
        // A source file's name stands as its module: without its extension,
        // and without the "_win32" of a module's Windows half.
        static const char Win32Half[] = "_win32";
        int stem = 0;
        while (file[stem] != 0 && file[stem] != '.')
            stem++;
        int half = (int)sizeof Win32Half - 1;
        if (stem > half && TextEqualN(file + stem - half, Win32Half, half))
            stem -= half;
        TextFormat(DiagBuffer + used, DIAG_BUFFER_SIZE - used, "       (%.*s/%d)\n", stem, file, line);
        if (!(DiagFlags & DIAG_NO_MESSAGE_BOX))
            OsErrorBox(DiagBuffer + 2, ReportCaption);
    } else {
        TextFormatList(DiagBuffer, DIAG_BUFFER_SIZE, format, arguments);
    }
    DiagWrite(DiagBuffer);
    int length = TextLength(DiagBuffer);
    if (length > DIAG_TEXT_LIMIT) {
        RecordLocation("Unknown", 0);
        FatalError("Last string too large (%d > %d)\n", length, (int)DIAG_TEXT_LIMIT);
    }
    return 1;
}

int LockCreate(void)
{
    OsLockCreate();
    LockSetSingleThread(0);
    return 1;
}

int LockDestroy(void)
{
    OsLockDestroy();
    return 1;
}

int LockTake(void)
{
    if (SingleThread == 1)
        return 1;
    return OsLockTake();
}

int LockRelease(void)
{
    if (SingleThread != 1)
        OsLockRelease();
    return 1;
}

int LockSetSingleThread(int value)
{
    OsLockTake();
    SingleThread = value == 1 ? 1 : 0;
    OsLockRelease();
    return 1;
}

// For callers that already hold the lock, such as MemAlloc; SetLocation would add a second level.
int RecordLocation(const char *file, int line)
{
    DiagLocation.file = file;
    DiagLocation.line = line;
    return 1;
}

// Each call needs exactly one following CheckPointer, Assert or FatalError to give the lock back.
int SetLocation(const char *file, int line)
{
    LockTake();
    return RecordLocation(file, line);
}

int CheckPointer(const void *pointer)
{
    if (pointer != NULL) {
        LockRelease();
        return 1;
    }
    // Assert releases the lock and ends the program, so a null pointer never returns to the
    // caller.
    return Assert(0, "Pointer is NULL...\n");
}

void PointerIsNull(const char *file, int line)
{
    SetLocation(file, line);
    CheckPointer(NULL);
}

int Assert(int condition, const char *format, ...)
{
    if (condition) {
        LockRelease();
        return 1;
    }
    va_list arguments;
    va_start(arguments, format);
    DiagReport(DIAG_LAYOUT_REPORT, "ASSERT:", DiagLocation.file, DiagLocation.line, format, arguments);
    va_end(arguments);
    LockRelease();
    exit(1);
}

void FatalError(const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    DiagReport(DIAG_LAYOUT_REPORT, "ABORT: ", DiagLocation.file, DiagLocation.line, format, arguments);
    va_end(arguments);
    LockRelease();
    exit(1);
}

int LogPrint(const char *format, ...)
{
    if (DiagFlags == 0)
        return 1;
    // The lock is recursive, so logging between SetLocation and its check is allowed.
    LockTake();
    va_list arguments;
    va_start(arguments, format);
    DiagReport(DIAG_LAYOUT_PLAIN, "", DiagLocation.file, DiagLocation.line, format, arguments);
    va_end(arguments);
    LockRelease();
    return 1;
}

// Both lines are 79 visible characters: a named banner starts with a line
// feed and is 80 bytes before its final line feed, the closing line is 79.
int LogSection(const char *name)
{
    if (DiagFlags == 0)
        return 1;
    LockTake();
    int width = 79;
    if (name != NULL) {
        TextFormat(DiagBuffer, DIAG_BUFFER_SIZE, "\n====[%s]", name);
        width = 80;
    } else {
        TextCopy(DiagBuffer, "====");
    }
    int length = TextLength(DiagBuffer);
    while (length < width)
        DiagBuffer[length++] = '=';
    // A name of up to 73 characters fits whole (1 + 4 + 2 + 73 = 80); a longer one is cut here by
    // the line feed.
    DiagBuffer[width] = '\n';
    DiagBuffer[width + 1] = 0;
    DiagWrite(DiagBuffer);
    LockRelease();
    return 1;
}

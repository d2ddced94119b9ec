// Windows services behind the diagnostics: the global lock, the
// process command line and file name, the console, the error box and the
// log file.
#include "basalt/platform.h"
#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include <windows.h>

// The global lock is a critical section: recursive, waited for without a
// time-out, and taken without a call into the system when nobody else holds
// it (the checked text operations take it several times per file name).
// Like a mutex, it is only released by the thread that holds it; before it
// is created and after it is destroyed, taking and releasing it do nothing.
static CRITICAL_SECTION LockSection;
static int LockReady = 0;
static DWORD LockOwner = 0;
static int LockDepth = 0;
static HANDLE ConsoleOutput = NULL;

void OsLockCreate(void)
{
    if (!LockReady)
        InitializeCriticalSection(&LockSection);
    LockReady = 1;
}

int OsLockDestroy(void)
{
    if (!LockReady)
        return 0;
    LockReady = 0;
    LockOwner = 0;
    LockDepth = 0;
    DeleteCriticalSection(&LockSection);
    return 1;
}

int OsLockTake(void)
{
    if (!LockReady)
        return 0;
    EnterCriticalSection(&LockSection);
    if (LockDepth++ == 0)
        LockOwner = GetCurrentThreadId();
    return 1;
}

int OsLockRelease(void)
{
    if (!LockReady || LockDepth == 0 || LockOwner != GetCurrentThreadId())
        return 0;
    if (--LockDepth == 0)
        LockOwner = 0;
    LeaveCriticalSection(&LockSection);
    return 1;
}

int OsCommandLine(const char **text)
{
    *text = GetCommandLineA();
    return *text != NULL;
}

int OsModuleFileName(char *buffer, int size)
{
    DWORD length = GetModuleFileNameA(NULL, buffer, (DWORD)size);
    buffer[size - 1] = 0;
    return length != 0;
}

void OsConsoleOpen(const char *title)
{
    AllocConsole();
    ConsoleOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    // The log's texts are in the program's code page, not the console's.
    SetConsoleOutputCP(GetACP());
    SetConsoleTitleA(title);
}

int OsConsoleWrite(const char *text, int length)
{
    DWORD written = 0;
    return WriteFile(ConsoleOutput, text, (DWORD)length, &written, NULL) != 0;
}

void OsErrorBox(const char *text, const char *caption)
{
    MessageBoxA(NULL, text, caption, MB_ICONERROR | MB_OK);
}

// The log's folder, proven as the removal proves a folder: held open, so
// that no one may rename or delete it meanwhile, and leading where its long
// name says. The file is then opened by its full name, not relative to the
// held folder (the system's functions here take no folder handle): its own
// final path, checked the same way, covers the folders above it.
static HANDLE HoldLogFolder(const char *full)
{
    char folder[SYSTEM_PATH_SIZE], named[SYSTEM_PATH_SIZE];
    if (!TextCopyBounded(folder, full, sizeof folder) || !CutToFolder(folder, sizeof folder))
        return INVALID_HANDLE_VALUE;
    DWORD length = GetLongPathNameA(folder, named, sizeof named);
    if (length == 0 || length >= sizeof named || !AppendBackslash(named, sizeof named))
        return INVALID_HANDLE_VALUE;
    HANDLE held = CreateFileA(named, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    if (held != INVALID_HANDLE_VALUE && !FolderLeadsTo(held, named)) {
        CloseHandle(held);
        return INVALID_HANDLE_VALUE;
    }
    return held;
}

// The file the handle has open is the one the name asks for: no link on
// the way, where the system tells final paths.
static int LeadsToItsName(HANDLE file, const char *full)
{
    char named[SYSTEM_PATH_SIZE], final[SYSTEM_PATH_SIZE];
    if (!GetHandleFinalPath(file, final, sizeof final))
        return !SystemTellsFinalPaths();
    DWORD length = GetLongPathNameA(full, named, sizeof named);
    return length > 0 && length < sizeof named && SameFinalPath(final, named);
}

// A log made new is created or refused. Otherwise the file there is opened
// and, only when there is none, one is created: a link at the name that
// leads nowhere would have the system create its target.
static HANDLE OpenLogFile(const char *full, int how)
{
    // Others may read it, as a viewer does, but neither write, move nor delete it.
    DWORD access = how == LOG_APPENDED ? FILE_APPEND_DATA : GENERIC_WRITE;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (how != LOG_MADE_NEW) {
        file = CreateFileA(full, access, FILE_SHARE_READ, NULL, OPEN_EXISTING, attributes, NULL);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND)
            return file;
    }
    return CreateFileA(full, access, FILE_SHARE_READ, NULL, CREATE_NEW, attributes, NULL);
}

void *OsLogOpen(const char *path, int how)
{
    char full[SYSTEM_PATH_SIZE];
    DWORD length = GetFullPathNameA(path, sizeof full, full, NULL);
    if (length == 0 || length >= sizeof full)
        return NULL;
    HANDLE held = HoldLogFolder(full);
    if (held == INVALID_HANDLE_VALUE)
        return NULL;
    HANDLE file = OpenLogFile(full, how);
    BY_HANDLE_FILE_INFORMATION information;
    if (file != INVALID_HANDLE_VALUE &&
        (!GetFileInformationByHandle(file, &information) ||
         (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || information.nNumberOfLinks != 1 ||
         !LeadsToItsName(file, full) || (how == LOG_EMPTIED && !SetEndOfFile(file)))) {
        CloseHandle(file);
        file = INVALID_HANDLE_VALUE;
    }
    CloseHandle(held);
    return file == INVALID_HANDLE_VALUE ? NULL : file;
}

static int WriteAll(HANDLE file, const char *bytes, int length)
{
    DWORD written = 0;
    return length == 0 || (WriteFile(file, bytes, (DWORD)length, &written, NULL) && (int)written == length);
}

// Lines end in CR LF, as a text file of the system does.
int OsLogWrite(void *log, const char *text, int length)
{
    int start = 0;
    for (int i = 0; i < length; i++)
        if (text[i] == '\n') {
            if (!WriteAll((HANDLE)log, text + start, i - start) || !WriteAll((HANDLE)log, "\r\n", 2))
                return 0;
            start = i + 1;
        }
    return WriteAll((HANDLE)log, text + start, length - start);
}

void OsLogClose(void *log)
{
    CloseHandle((HANDLE)log);
}

// Windows services behind the diagnostics: the global lock, the
// process command line and file name, the console and the error box.
#include "basalt/platform.h"
#include "basalt/folders.h"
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

// The file the handle has open is the one the name asks for: no link on
// the way, where the system tells final paths.
static int LeadsToItsName(HANDLE file, const char *path)
{
    char full[MAX_PATH], named[MAX_PATH], final[MAX_PATH + 8];
    if (!GetHandleFinalPath(file, final, sizeof final))
        return !SystemTellsFinalPaths();
    DWORD length = GetFullPathNameA(path, sizeof full, full, NULL);
    if (length == 0 || length >= sizeof full)
        return 0;
    length = GetLongPathNameA(full, named, sizeof named);
    return length > 0 && length < sizeof named && TextEqualAnyCase(final, named);
}

void *OsLogOpen(const char *path, int append)
{
    // Others may read it, as a viewer does, but neither write, move nor delete it.
    HANDLE file = CreateFileA(path, append ? FILE_APPEND_DATA : GENERIC_WRITE, FILE_SHARE_READ, NULL,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return NULL;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || information.nNumberOfLinks != 1 ||
        !LeadsToItsName(file, path) || (!append && !SetEndOfFile(file))) {
        CloseHandle(file);
        return NULL;
    }
    return file;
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

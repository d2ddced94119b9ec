// Windows services behind the diagnostics: the global lock, the
// process command line and file name, the console and the error box.
#include "basalt/platform.h"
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

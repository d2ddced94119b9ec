// Windows services behind the diagnostics: the global lock, the
// process command line and file name, the console and the error box.
#include "basalt/platform.h"
#include <windows.h>

// The global lock is a critical section: recursive, waited for without a
// time-out, and taken without a call into the system when nobody else holds
// it (the checked text operations take it several times per file name).
// Like a mutex, it is only released by the thread that holds it; before it
// is created and after it is destroyed, taking and releasing it do nothing.
static CRITICAL_SECTION lockSection;
static int lockReady = 0;
static DWORD lockOwner = 0;
static int lockDepth = 0;
static HANDLE consoleOutput = NULL;

int OsLockCreate(void)
{
    if (!lockReady)
        InitializeCriticalSection(&lockSection);
    lockReady = 1;
    return 1;
}

int OsLockDestroy(void)
{
    if (!lockReady)
        return 0;
    lockReady = 0;
    lockOwner = 0;
    lockDepth = 0;
    DeleteCriticalSection(&lockSection);
    return 1;
}

int OsLockTake(void)
{
    if (!lockReady)
        return 0;
    EnterCriticalSection(&lockSection);
    if (lockDepth++ == 0)
        lockOwner = GetCurrentThreadId();
    return 1;
}

int OsLockRelease(void)
{
    if (!lockReady || lockDepth == 0 || lockOwner != GetCurrentThreadId())
        return 0;
    if (--lockDepth == 0)
        lockOwner = 0;
    LeaveCriticalSection(&lockSection);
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

int OsConsoleOpen(const char *title)
{
    AllocConsole();
    consoleOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    SetConsoleTitleA(title);
    return 1;
}

int OsConsoleWrite(const char *text, int length)
{
    DWORD written = 0;
    return WriteFile(consoleOutput, text, (DWORD)length, &written, NULL) != 0;
}

int OsErrorBox(const char *text, const char *caption)
{
    MessageBoxA(NULL, text, caption, MB_ICONERROR | MB_OK);
    return 1;
}

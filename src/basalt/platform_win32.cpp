// Windows services behind the diagnostics: the global lock's mutex, the
// process command line and file name, the console and the error box.
#include "basalt/platform.h"
#include <windows.h>

static HANDLE lockMutex = NULL;
static HANDLE consoleOutput = NULL;

int OsLockCreate(void)
{
    lockMutex = CreateMutexA(NULL, FALSE, NULL);
    return lockMutex != NULL;
}

// The handle is forgotten once closed, so that later waits and releases fail
// at once instead of touching a handle value the system may hand out again.
int OsLockDestroy(void)
{
    HANDLE mutex = lockMutex;
    lockMutex = NULL;
    return mutex != NULL && CloseHandle(mutex);
}

int OsLockTake(void)
{
    return WaitForSingleObject(lockMutex, INFINITE) != WAIT_FAILED;
}

int OsLockRelease(void)
{
    return ReleaseMutex(lockMutex) != 0;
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

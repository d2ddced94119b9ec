// The relocation: the program copies itself into the temporary folder under
// a name of its own, starts the copy with "-Spawn", and waits for it, so
// that whoever started the program (a user, a deployment tool) learns how
// the uninstall ended. The copy tells its outcome through a pipe that the
// program hands it: a copy that ends without telling it (killed, crashed)
// ended before its work was done, whatever its exit code says.
#include "basalt/diag.h"
#include "basalt/folders.h"
#include "basalt/syscall.h"
#include "basalt/text.h"
#include "iscript/shell.h"
#include "iscript/uninstall/winmain.h"
#include <stdlib.h>
#include <string.h>
#include <windows.h>

enum {
    COPY_CHUNK_SIZE = 0x4000,
    // "Del" names carry a 16-bit number, as the system's temporary names do.
    COPY_NAME_NUMBERS = 0x10000,
    // An attribute list of one attribute (the system asks for 48 bytes on
    // 32-bit Windows).
    INHERITED_LIST_ROOM = 256
};

// The variable that carries the pipe's handle to the copy; the copy takes
// it out of its environment at once, so that nothing it starts sees it.
static const char OutcomeVariable[] = "UNINSTALL_OUTCOME_PIPE";

static HANDLE OutcomePipe;

static void LogSystemError(const char *format)
{
    DWORD error = GetLastError();
    LogPrint(format, (int)error, (unsigned int)error);
}

// Creates a new file "Del<number>.exe" in the temporary folder that no one
// else has: a name that exists already is passed over, never overwritten.
static HANDLE CreateCopyFile(char *copyPath)
{
    char folder[MAX_PATH];
    GetTempFolder(folder, sizeof(folder));
    unsigned int number = (GetTickCount() ^ (GetCurrentProcessId() << 4)) % COPY_NAME_NUMBERS;
    for (int tried = 0; tried < COPY_NAME_NUMBERS; tried++, number = (number + 1) % COPY_NAME_NUMBERS) {
        if (number == 0)
            continue; // 0 asks the system to choose and create a name
        if (!GetTempFileNameA(folder, "Del", number, copyPath))
            break;
        int length = TextLength(copyPath);
        if (length < 4 || !TextCopyBounded(copyPath + length - 4, ".exe", MAX_PATH - (length - 4)))
            break;
        HANDLE copy = CreateFileA(copyPath, GENERIC_WRITE, 0, NULL, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
        if (copy != INVALID_HANDLE_VALUE)
            return copy;
        DWORD error = GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    LogSystemError("No temporary file name (%d) (0x%.8X)\n");
    return INVALID_HANDLE_VALUE;
}

static int CopyContent(HANDLE from, HANDLE to)
{
    char chunk[COPY_CHUNK_SIZE];
    for (;;) {
        DWORD read = 0;
        DWORD written = 0;
        if (!ReadFile(from, chunk, sizeof(chunk), &read, NULL))
            return 0;
        if (read == 0)
            return 1;
        if (!WriteFile(to, chunk, read, &written, NULL) || written != read)
            return 0;
    }
}

// 1 when both files hold the same bytes, read from their starts.
static int SameContent(HANDLE one, HANDLE other)
{
    char chunks[2][COPY_CHUNK_SIZE];
    HANDLE files[2] = {one, other};
    for (int i = 0; i < 2; i++)
        if (SetFilePointer(files[i], 0, NULL, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
            return 0;
    for (;;) {
        DWORD read[2] = {0, 0};
        for (int i = 0; i < 2; i++)
            if (!ReadFile(files[i], chunks[i], COPY_CHUNK_SIZE, &read[i], NULL))
                return 0;
        if (read[0] != read[1] || memcmp(chunks[0], chunks[1], read[0]) != 0)
            return 0;
        if (read[0] == 0)
            return 1;
    }
}

// Writes the program's file to a new "Del" name and holds the copy from
// then until its start: opened again for reading only, shared with no one
// who would write, rename or delete it (the loader shares reading and
// deleting), and compared with the program's file through that handle, so
// that what starts is what was written. A copy that could not be written
// whole, or held, is deleted at once; the held copy's handle, or null.
static HANDLE MakeCopy(const char *ownPath, char *copyPath)
{
    HANDLE copy = CreateCopyFile(copyPath);
    if (copy == INVALID_HANDLE_VALUE)
        return NULL;
    LogPrint("Copy: %s -> %s\n", ownPath, copyPath);
    HANDLE own = CreateFileA(ownPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING,
                             FILE_FLAG_SEQUENTIAL_SCAN, NULL);
    int copied = own != INVALID_HANDLE_VALUE && CopyContent(own, copy);
    if (!copied)
        LogSystemError("Failed to copy file (%d) (0x%.8X)\n");
    if (!CloseHandle(copy) && copied) {
        LogSystemError("Failed to copy file (%d) (0x%.8X)\n");
        copied = 0;
    }
    HANDLE held = NULL;
    if (copied) {
        held = CreateFileA(copyPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
        if (held == INVALID_HANDLE_VALUE) {
            LogSystemError("Failed to hold the copy (%d) (0x%.8X)\n");
            held = NULL;
        } else if (!SameContent(own, held)) {
            LogPrint("The copy '%s' was changed before its start\n", copyPath);
            CloseHandle(held);
            held = NULL;
        }
    }
    if (own != INVALID_HANDLE_VALUE)
        CloseHandle(own);
    if (!held)
        DeleteFileA(copyPath);
    return held;
}

// The handles a started process inherits, when the system can name them
// (Windows Vista on): the attribute list of the start; 0 when it cannot,
// and the process inherits every inheritable handle.
struct InheritedList {
    LPPROC_THREAD_ATTRIBUTE_LIST list;
    ULONGLONG room[INHERITED_LIST_ROOM / sizeof(ULONGLONG)]; // aligned for the list
    HANDLE handles[1];
};

static int InheritOnly(InheritedList *inherited, HANDLE handle)
{
    auto initialize = SYSCALL(InitializeProcThreadAttributeList);
    auto update = SYSCALL(UpdateProcThreadAttribute);
    inherited->list = NULL;
    SIZE_T size = sizeof inherited->room;
    if (!initialize || !update || !SYSCALL(DeleteProcThreadAttributeList) ||
        !initialize((LPPROC_THREAD_ATTRIBUTE_LIST)inherited->room, 1, 0, &size))
        return 0;
    inherited->list = (LPPROC_THREAD_ATTRIBUTE_LIST)inherited->room;
    inherited->handles[0] = handle;
    if (!update(inherited->list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited->handles,
                sizeof inherited->handles, NULL, NULL)) {
        SYSCALL(DeleteProcThreadAttributeList)(inherited->list);
        inherited->list = NULL;
        return 0;
    }
    return 1;
}

void *StartInheritingOnly(const char *path, char *command, void *handle)
{
    STARTUPINFOEXA startup;
    PROCESS_INFORMATION child;
    ZeroMemory(&startup, sizeof(startup));
    startup.StartupInfo.cb = sizeof(startup.StartupInfo);
    InheritedList inherited;
    DWORD flags = 0;
    if (InheritOnly(&inherited, (HANDLE)handle)) {
        startup.StartupInfo.cb = sizeof(startup);
        startup.lpAttributeList = inherited.list;
        flags = EXTENDED_STARTUPINFO_PRESENT;
    }
    int created =
        CreateProcessA(path, command, NULL, NULL, TRUE, flags, NULL, NULL, &startup.StartupInfo, &child);
    DWORD error = GetLastError();
    if (inherited.list)
        SYSCALL(DeleteProcThreadAttributeList)(inherited.list);
    SetLastError(error);
    if (!created)
        return NULL;
    CloseHandle(child.hThread);
    return child.hProcess;
}

// Starts the copy with its arguments, handing it the write end of the
// outcome pipe, the one handle it inherits; returns its process handle, or
// null. The held copy is let go once the process has its image. Arguments
// that would not fit the system's command-line limit are refused, not cut,
// so the copy never runs with half an argument.
static HANDLE StartCopy(const char *copyPath, HANDLE held, const char *arguments, HANDLE report)
{
    HANDLE self = OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId());
    char command[COMMAND_LINE_SIZE];
    int fits = TextFormat(command, sizeof(command), "\"%s\" %s", copyPath, arguments);
    char handleText[16];
    TextFormat(handleText, sizeof(handleText), "%lu", (unsigned long)(UINT_PTR)report);
    SetEnvironmentVariableA(OutcomeVariable, handleText);
    LogPrint("Exec: %s (0x%.8X)\n", command, (unsigned int)(UINT_PTR)self);
    // The copy may add to this log: it is let go until the copy has ended.
    DiagLogRelease();
    HANDLE started = fits ? (HANDLE)StartInheritingOnly(copyPath, command, report) : NULL;
    if (!fits)
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
    if (!started) {
        DWORD error = GetLastError();
        DiagLogTakeAgain();
        SetLastError(error);
        LogSystemError("Failed to create process (%d) (0x%.8X)\n");
    }
    CloseHandle(held);
    SetEnvironmentVariableA(OutcomeVariable, NULL);
    if (self)
        CloseHandle(self);
    return started;
}

// Without its copy the program would end silently and the user would think
// the uninstall had run.
static void TellRelocationFailed(void)
{
    char folder[MAX_PATH];
    char text[MAX_PATH + 160];
    GetTempFolder(folder, sizeof(folder));
    TextFormat(text, sizeof(text),
               "The uninstaller could not start from the temporary folder (%s). Please make sure that "
               "this folder exists and has room, and try again.",
               folder);
    ShowNotice(text, NULL);
}

// The copy's outcome, once it has ended: what it wrote into the pipe before
// it exited. The pipe is read without waiting, so that a program the copy
// started and that still holds a handle of it cannot keep this one waiting.
static int ReadOutcome(HANDLE pipe, unsigned int *exitCode)
{
    DWORD available = 0;
    DWORD read = 0;
    unsigned int code = 0;
    if (!PeekNamedPipe(pipe, NULL, 0, NULL, &available, NULL) || available < sizeof(code) ||
        !ReadFile(pipe, &code, sizeof(code), &read, NULL) || read != sizeof(code))
        return 0;
    *exitCode = code;
    return 1;
}

static unsigned int WaitForCopy(HANDLE copy, HANDLE pipe)
{
    // A folder that is a process's current folder cannot be removed, and
    // tools often start the uninstaller from the product folder.
    char folder[MAX_PATH];
    GetTempFolder(folder, sizeof(folder));
    SetCurrentDirectoryA(folder);
    WaitForSingleObject(copy, INFINITE);
    DiagLogTakeAgain();
    DWORD ended = 0;
    GetExitCodeProcess(copy, &ended);
    unsigned int exitCode = EXIT_NOT_REMOVED;
    if (ReadOutcome(pipe, &exitCode)) {
        LogPrint("Copy ended (%u)\n", exitCode);
        return exitCode;
    }
    LogPrint("Copy ended without its outcome (%u)\n", (unsigned int)ended);
    ShowNotice("The uninstaller stopped before it had finished, so some of the product may be left. "
               "Please run the uninstall again.",
               NULL);
    return EXIT_NOT_REMOVED;
}

// A copy that could not be made is not started: a file of that name left in
// the temporary folder by someone else would run instead.
int RelocateSelf(const char *arguments, unsigned int *exitCode)
{
    char ownPath[MAX_PATH] = "";
    char copyPath[MAX_PATH] = "";
    *exitCode = EXIT_NOT_REMOVED;
    GetModuleFileNameA(NULL, ownPath, sizeof(ownPath) - 1);
    SECURITY_ATTRIBUTES inherited = {sizeof(inherited), NULL, TRUE};
    HANDLE pipe = NULL;
    HANDLE report = NULL;
    HANDLE held = MakeCopy(ownPath, copyPath);
    if (!held) {
        TellRelocationFailed();
        return 1;
    }
    // A copy that is never started is not left in the temporary folder.
    if (!CreatePipe(&pipe, &report, &inherited, 0)) {
        LogSystemError("Failed to create pipe (%d) (0x%.8X)\n");
        CloseHandle(held);
        DeleteFileA(copyPath);
        TellRelocationFailed();
        return 1;
    }
    SetHandleInformation(pipe, HANDLE_FLAG_INHERIT, 0);
    if (!QueueDeleteAtRestart(copyPath))
        LogPrint("Unable to queue '%s' for deletion\n", copyPath);
    HANDLE copy = StartCopy(copyPath, held, arguments, report);
    CloseHandle(report);
    if (!copy)
        TellRelocationFailed();
    if (copy) {
        *exitCode = WaitForCopy(copy, pipe);
        CloseHandle(copy);
    }
    CloseHandle(pipe);
    return 1;
}

int TakeOutcomePipe(void)
{
    char handleText[16];
    DWORD length = GetEnvironmentVariableA(OutcomeVariable, handleText, sizeof(handleText));
    SetEnvironmentVariableA(OutcomeVariable, NULL);
    if (length == 0 || length >= sizeof(handleText))
        return 0;
    HANDLE pipe = (HANDLE)(UINT_PTR)strtoul(handleText, NULL, 10);
    if (GetFileType(pipe) != FILE_TYPE_PIPE)
        return 0;
    SetHandleInformation(pipe, HANDLE_FLAG_INHERIT, 0);
    OutcomePipe = pipe;
    return 1;
}

int ReportOutcome(unsigned int exitCode)
{
    if (!OutcomePipe)
        return 0;
    DWORD written = 0;
    int reported =
        WriteFile(OutcomePipe, &exitCode, sizeof(exitCode), &written, NULL) && written == sizeof(exitCode);
    CloseHandle(OutcomePipe);
    OutcomePipe = NULL;
    return reported;
}

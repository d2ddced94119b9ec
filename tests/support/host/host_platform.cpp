// Native stand-ins for the Windows services behind the diagnostics, used by
// the host builds of the tests and fuzz targets: a recursive pthread mutex, the command
// line and executable path from /proc, standard error as console and box.
#include "basalt/platform.h"
#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <sys/stat.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static pthread_mutex_t LockMutex;
static int LockExists = 0;
static char CommandLine[4096];

// A second creation (diagnostics started again) replaces the first lock.
void OsLockCreate(void)
{
    OsLockDestroy();
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    LockExists = pthread_mutex_init(&LockMutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
}

int OsLockDestroy(void)
{
    if (!LockExists)
        return 0;
    LockExists = 0;
    return pthread_mutex_destroy(&LockMutex) == 0;
}

int OsLockTake(void)
{
    return LockExists && pthread_mutex_lock(&LockMutex) == 0;
}

int OsLockRelease(void)
{
    return LockExists && pthread_mutex_unlock(&LockMutex) == 0;
}

// The arguments of /proc/self/cmdline joined by blanks; empty when unreadable.
int OsCommandLine(const char **text)
{
    CommandLine[0] = 0;
    FILE *file = fopen("/proc/self/cmdline", "rb");
    if (file) {
        size_t length = fread(CommandLine, 1, sizeof CommandLine - 1, file);
        fclose(file);
        while (length > 0 && CommandLine[length - 1] == 0)
            length--;
        for (size_t i = 0; i < length; i++)
            if (CommandLine[i] == 0)
                CommandLine[i] = ' ';
        CommandLine[length] = 0;
    }
    *text = CommandLine;
    return 1;
}

int OsModuleFileName(char *buffer, int size)
{
    ssize_t length = readlink("/proc/self/exe", buffer, (size_t)size - 1);
    buffer[length > 0 ? length : 0] = 0;
    return length > 0;
}

void OsConsoleOpen(const char *title)
{
    (void)title;
}

int OsConsoleWrite(const char *text, int length)
{
    return fwrite(text, 1, (size_t)length, stderr) == (size_t)length;
}

void OsErrorBox(const char *text, const char *caption)
{
    fprintf(stderr, "%s\n%s", caption, text);
}

// A link at the name is refused; so is a second name of another file, and
// any file at all for a log made new.
void *OsLogOpen(const char *path, int how)
{
    int mode = how == LOG_MADE_NEW ? O_EXCL : how == LOG_APPENDED ? O_APPEND : 0;
    int file = open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | mode, 0644);
    struct stat status;
    if (file >= 0 && (fstat(file, &status) != 0 || status.st_nlink != 1 ||
                      (how == LOG_EMPTIED && ftruncate(file, 0) != 0))) {
        close(file);
        file = -1;
    }
    return file < 0 ? NULL : (void *)(intptr_t)(file + 1);
}

int OsLogWrite(void *log, const char *text, int length)
{
    return write((int)(intptr_t)log - 1, text, (size_t)length) == (ssize_t)length;
}

void OsLogClose(void *log)
{
    close((int)(intptr_t)log - 1);
}

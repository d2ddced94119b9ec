// Fixed folders behind folders.h for native tests.
#include "support/host/host_doubles.h"
#include "basalt/folders.h"
#include "basalt/text.h"

const char HostWindowsFolder[] = "C:\\WINDOWS\\";
const char HostSystemFolder[] = "C:\\WINDOWS\\SYSTEM\\";
const char HostProgramFolder[] = "C:\\Apps\\Uninstall\\";
const char HostTempFolder[] = "C:\\TEMP\\";
const char HostCurrentFolder[] = "C:\\Work\\";

int GetProgramFolder(char *buffer, int size)
{
    return TextCopyBounded(buffer, HostProgramFolder, size), 1;
}

int GetSystemFolder(char *buffer, int size)
{
    return TextCopyBounded(buffer, HostSystemFolder, size), 1;
}

int GetWindowsFolder(char *buffer, int size)
{
    return TextCopyBounded(buffer, HostWindowsFolder, size), 1;
}

int GetTempFolder(char *buffer, int size)
{
    return TextCopyBounded(buffer, HostTempFolder, size), 1;
}

int GetCurrentFolder(char *buffer, int size)
{
    return TextCopyBounded(buffer, HostCurrentFolder, size), 1;
}

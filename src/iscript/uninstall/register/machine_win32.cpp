// The machine's facts that the registration report carries besides its
// registry values: the local host's name and address, the screen's size and
// colour depth, the Windows version, and the sizes of memory and page file.
#include "iscript/uninstall/register/register.h"
#include "basalt/text.h"
#include <windows.h>
#include <string.h>

static void ReadVersion(MachineFacts *facts)
{
    OSVERSIONINFOA version;
    ZeroMemory(&version, sizeof version);
    version.dwOSVersionInfoSize = sizeof version;
    facts->versionKnown = GetVersionExA(&version) != 0;
    if (!facts->versionKnown)
        return;
    facts->platform = version.dwPlatformId;
    facts->majorVersion = version.dwMajorVersion;
    facts->minorVersion = version.dwMinorVersion;
    facts->buildNumber = version.dwBuildNumber;
    TextCopyBounded(facts->servicePack, version.szCSDVersion, sizeof facts->servicePack);
}

void ReadMachineFacts(MachineFacts *facts)
{
    memset(facts, 0, sizeof *facts);
    GetLocalHost(&facts->host);

    HDC screen = GetDC(NULL);
    facts->screenWidth = GetDeviceCaps(screen, HORZRES);
    facts->screenHeight = GetDeviceCaps(screen, VERTRES);
    facts->bitsPerPixel = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(NULL, screen);

    ReadVersion(facts);

    MEMORYSTATUS memory;
    ZeroMemory(&memory, sizeof memory);
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    facts->physicalMemory = (unsigned long)memory.dwTotalPhys;
    facts->pageFile = (unsigned long)memory.dwTotalPageFile;
}

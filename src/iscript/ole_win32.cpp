// COM and OLE initialisation around the script run; only a plain S_OK counts
// as started, so a second initialisation on the thread is a failure too.
#include "iscript/ole.h"
#include "basalt/diag.h"
#include "iscript/shell.h"
#include <windows.h>
#include <ole2.h>

int OleStart(void)
{
    HRESULT result = CoInitialize(NULL);
    if (result != S_OK) {
        LogPrint("CoInitialize() Failed (0x%.8X)\n", (unsigned int)result);
        return 0;
    }
    result = OleInitialize(NULL);
    if (result != S_OK) {
        LogPrint("Failed to initialize OLE (0x%.8X)\n", (unsigned int)result);
        return 0;
    }
    ResetCurrentGroup();
    return 1;
}

void OleStop(void)
{
    OleUninitialize();
    CoUninitialize();
}

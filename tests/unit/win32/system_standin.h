// Stand-ins for the table of system functions in tests: a guard that puts
// an entry back when its scope ends, and a SetFileInformationByHandle that
// refuses every request, as a file system that takes none may.
#pragma once
#include "basalt/syscall.h"
#include <windows.h>

struct SystemFunctionKept {
    int index;
    ~SystemFunctionKept() { SystemFunctionRestore(index); }
};

inline BOOL WINAPI RefuseFileInformation(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD)
{
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
}

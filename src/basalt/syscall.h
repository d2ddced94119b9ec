// The one table of the functions that the program looks up in system DLLs
// instead of importing them (Windows only): the socket layer's Winsock 1.1
// and, where the system has it, the name look-up of Winsock 2 (getaddrinfo),
// SSPI and the certificate check of TLS, the signature check, and the
// kernel32 calls that older systems lack. Each DLL is loaded from the system
// folder by its full path on first use, so that no file of the same name
// elsewhere is taken instead. A test may put a stand-in (or nothing) in an
// entry's place to see what the program does without the function.
#pragma once

typedef void (*SystemEntry)(void);

// The libraries, each with how it is loaded (see syscall_win32.cpp).
enum SystemLibraryIndex {
    SYSTEM_KERNEL32,
    SYSTEM_COMCTL32,
    SYSTEM_WSOCK32,
    SYSTEM_WS2_32,
    SYSTEM_SECUR32,
    SYSTEM_CRYPT32,
    SYSTEM_WINTRUST,
    SYSTEM_LIBRARY_COUNT
};

// Every function of the table: its library and its exported name, which is
// also the name of its declaration in the system's headers.
#define SYSTEM_FUNCTION_LIST(X)                                                                              \
    X(SYSTEM_KERNEL32, GetFinalPathNameByHandleW)                                                            \
    X(SYSTEM_KERNEL32, SetFileInformationByHandle)                                                           \
    X(SYSTEM_KERNEL32, GetFileInformationByHandleEx)                                                         \
    X(SYSTEM_KERNEL32, SetDefaultDllDirectories)                                                             \
    X(SYSTEM_KERNEL32, InitializeProcThreadAttributeList)                                                    \
    X(SYSTEM_KERNEL32, UpdateProcThreadAttribute)                                                            \
    X(SYSTEM_KERNEL32, DeleteProcThreadAttributeList)                                                        \
    X(SYSTEM_COMCTL32, InitCommonControlsEx)                                                                 \
    X(SYSTEM_WSOCK32, WSAStartup)                                                                            \
    X(SYSTEM_WSOCK32, WSACleanup)                                                                            \
    X(SYSTEM_WSOCK32, WSAGetLastError)                                                                       \
    X(SYSTEM_WSOCK32, socket)                                                                                \
    X(SYSTEM_WSOCK32, closesocket)                                                                           \
    X(SYSTEM_WSOCK32, ioctlsocket)                                                                           \
    X(SYSTEM_WSOCK32, connect)                                                                               \
    X(SYSTEM_WSOCK32, select)                                                                                \
    X(SYSTEM_WSOCK32, __WSAFDIsSet)                                                                          \
    X(SYSTEM_WSOCK32, send)                                                                                  \
    X(SYSTEM_WSOCK32, recv)                                                                                  \
    X(SYSTEM_WSOCK32, shutdown)                                                                              \
    X(SYSTEM_WSOCK32, gethostbyname)                                                                         \
    X(SYSTEM_WSOCK32, gethostname)                                                                           \
    X(SYSTEM_WS2_32, getaddrinfo)                                                                            \
    X(SYSTEM_WS2_32, freeaddrinfo)                                                                           \
    X(SYSTEM_SECUR32, InitSecurityInterfaceA)                                                                \
    X(SYSTEM_CRYPT32, CertGetCertificateChain)                                                               \
    X(SYSTEM_CRYPT32, CertVerifyCertificateChainPolicy)                                                      \
    X(SYSTEM_CRYPT32, CertFreeCertificateChain)                                                              \
    X(SYSTEM_CRYPT32, CertFreeCertificateContext)                                                            \
    X(SYSTEM_WINTRUST, WinVerifyTrust)                                                                       \
    X(SYSTEM_WINTRUST, WTHelperProvDataFromStateData)                                                        \
    X(SYSTEM_WINTRUST, WTHelperGetProvSignerFromChain)                                                       \
    X(SYSTEM_WINTRUST, WTHelperGetProvCertFromChain)

// The entries by name: SYSCALL_GetFinalPathNameByHandleW and so on.
#define SYSTEM_FUNCTION_INDEX(library, name) SYSCALL_##name,
enum SystemFunctionIndex { SYSTEM_FUNCTION_LIST(SYSTEM_FUNCTION_INDEX) SYSCALL_COUNT };
#undef SYSTEM_FUNCTION_INDEX

/* syscall_win32.cpp */

// The entry's function, looked up on first use; null (logged once) when
// the system lacks it or its library.
SystemEntry SystemFunctionEntry(int index);
// 1 when every function that the table names in the library was found.
int SystemLibraryComplete(int library);
// For tests only: replacement (null for a missing function) answers for
// the entry until SystemFunctionRestore gives back what the system has.
int SystemFunctionOverride(int index, SystemEntry replacement);
int SystemFunctionRestore(int index);

// Loads a DLL of the system folder by its full path; null (logged) when it
// cannot.
void *LoadSystemLibrary(const char *name);
// An exported function of a loaded library, or null (logged).
SystemEntry LibraryFunction(void *library, const char *name);

// Libraries are looked for in the system folder only (Windows 8 on, and
// Windows 7 with its update); 0 when the system keeps its own order.
int LimitLibrarySearch(void);

// The entry as a pointer of the function's own type, from the declaration
// that the caller includes: SYSCALL(WSAStartup)(version, &data). Through
// void (*)(void), the one function-pointer type that converts to any other
// without a cast warning.
#define SYSCALL(name) ((decltype(&::name))SystemFunctionEntry(SYSCALL_##name))

template <typename Function>
inline SystemEntry SystemEntryOf(Function function)
{
    return (SystemEntry)function;
}

// For tests: a stand-in of the function's own type, or nullptr.
#define SYSCALL_OVERRIDE(name, replacement)                                                                  \
    SystemFunctionOverride(SYSCALL_##name, SystemEntryOf<decltype(&::name)>(replacement))

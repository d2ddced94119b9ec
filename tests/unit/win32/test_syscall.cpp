// The table of system functions: where its libraries come from, and what
// the modules that use it do when an entry is missing or fails, with
// stand-ins put in the entries' places.
#include <gtest/gtest.h>

#define SECURITY_WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>
#include <security.h>
#include <softpub.h>
#include <wintrust.h>

#include <string>

#include "basalt/folders.h"
#include "basalt/memory.h"
#include "basalt/paths.h"
#include "basalt/socket.h"
#include "basalt/syscall.h"
#include "basalt/tls.h"
#include "iscript/uninstall/update/update.h"
#include "iscript/uninstall/winmain.h"
#include "unit/portable/log_capture.h"

namespace
{

// Every test starts from the system's own entries and gives them back.
class SystemTable : public LoggedTest
{
  protected:
    void SetUp() override { StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX); }
    void TearDown() override
    {
        for (int i = 0; i < SYSCALL_COUNT; i++)
            SystemFunctionRestore(i);
        LoggedTest::TearDown();
    }
};

// A misspelt name or a library that lacks one of its functions shows here.
// The common controls are the version 6 that the manifest names, from the
// side-by-side store; every other library is the system folder's.
TEST_F(SystemTable, EveryFunctionIsFoundInItsLibraryFromTheSystemFolder)
{
    const char *names[SYSTEM_LIBRARY_COUNT] = {"kernel32.dll", "comctl32.dll", "wsock32.dll", "ws2_32.dll",
                                               "secur32.dll",  "crypt32.dll",  "wintrust.dll"};
    char systemFolder[PATH_SIZE], windowsFolder[PATH_SIZE];
    GetSystemFolder(systemFolder, sizeof systemFolder);
    GetWindowsFolder(windowsFolder, sizeof windowsFolder);
    std::string sideBySide = std::string(windowsFolder) + "winsxs\\";
    for (int library = 0; library < SYSTEM_LIBRARY_COUNT; library++) {
        EXPECT_EQ(SystemLibraryComplete(library), 1) << names[library];
        char loaded[MAX_PATH] = "";
        GetModuleFileNameA(GetModuleHandleA(names[library]), loaded, MAX_PATH);
        if (library == SYSTEM_COMCTL32)
            EXPECT_EQ(lstrcmpiA(std::string(loaded).substr(0, sideBySide.size()).c_str(), sideBySide.c_str()),
                      0)
                << loaded;
        else
            EXPECT_EQ(lstrcmpiA(loaded, (std::string(systemFolder) + names[library]).c_str()), 0) << loaded;
    }
    for (int i = 0; i < SYSCALL_COUNT; i++)
        EXPECT_NE(SystemFunctionEntry(i), nullptr) << i;
    EXPECT_EQ(LogContent(), "");
}

int WINAPI NoCleanup(void)
{
    return 0;
}

TEST_F(SystemTable, AStandInAnswersUntilTheEntryIsRestored)
{
    SystemEntry system = SystemFunctionEntry(SYSCALL_WSACleanup);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(SYSCALL_OVERRIDE(WSACleanup, NoCleanup), 1);
    EXPECT_EQ(SYSCALL(WSACleanup), &NoCleanup);
    EXPECT_EQ(SYSCALL_OVERRIDE(WSACleanup, nullptr), 1);
    EXPECT_EQ(SYSCALL(WSACleanup), nullptr);
    EXPECT_EQ(SystemLibraryComplete(SYSTEM_WSOCK32), 0);
    EXPECT_EQ(SystemFunctionRestore(SYSCALL_WSACleanup), 1);
    EXPECT_EQ(SystemFunctionEntry(SYSCALL_WSACleanup), system);
    EXPECT_EQ(SystemLibraryComplete(SYSTEM_WSOCK32), 1);

    EXPECT_EQ(SystemFunctionOverride(SYSCALL_COUNT, NULL), 0);
    EXPECT_EQ(SystemFunctionOverride(-1, NULL), 0);
    EXPECT_EQ(SystemFunctionEntry(SYSCALL_COUNT), nullptr);
}

// Final paths: what the stand-ins answer.
const wchar_t *FinalAnswer;

DWORD WINAPI AnswerFinalPath(HANDLE, LPWSTR buffer, DWORD size, DWORD)
{
    lstrcpynW(buffer, FinalAnswer, (int)size);
    return (DWORD)lstrlenW(FinalAnswer);
}

DWORD WINAPI FailFinalPath(HANDLE, LPWSTR, DWORD, DWORD)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return 0;
}

// A folder with a long name, named by its short form: its canonical form
// is the long name, by the final path or, without it, by the long-name
// look-up.
TEST_F(SystemTable, CanonicalFolderWithoutTheFinalPathTakesTheLongName)
{
    char temp[PATH_SIZE];
    GetTempFolder(temp, sizeof temp);
    std::string longFolder = std::string(temp) + "System Table Long Folder Name\\";
    CreateDirectoryA(longFolder.c_str(), NULL);
    char shortFolder[MAX_PATH];
    DWORD length = GetShortPathNameA(longFolder.c_str(), shortFolder, MAX_PATH);
    ASSERT_GT(length, 0u);
    ASSERT_NE(std::string(shortFolder), longFolder) << "the system gives no short names";

    struct Case {
        const char *name;
        SystemEntry entry; // null: the system's own
        int missing;
        int tells;
        const char *expected; // null: the long folder
    } cases[] = {
        {"system", NULL, 0, 1, NULL},
        {"missing", NULL, 1, 0, NULL},
        {"failing", SystemEntryOf<decltype(&::GetFinalPathNameByHandleW)>(FailFinalPath), 0, 1, NULL},
        {"answering", SystemEntryOf<decltype(&::GetFinalPathNameByHandleW)>(AnswerFinalPath), 0, 1,
         "C:\\Elsewhere\\Found\\"},
    };
    FinalAnswer = L"\\\\?\\C:\\Elsewhere\\Found";
    for (const Case &c : cases) {
        SystemFunctionRestore(SYSCALL_GetFinalPathNameByHandleW);
        if (c.entry || c.missing)
            SystemFunctionOverride(SYSCALL_GetFinalPathNameByHandleW, c.entry);
        EXPECT_EQ(SystemTellsFinalPaths(), c.tells) << c.name;
        char canonical[PATH_SIZE];
        EXPECT_EQ(GetCanonicalFolder(shortFolder, canonical, sizeof canonical), 1) << c.name;
        EXPECT_EQ(std::string(canonical), c.expected ? c.expected : longFolder) << c.name;
    }
    RemoveDirectoryA(longFolder.c_str());
    EXPECT_EQ(LogContent(), "");
}

// Winsock stand-ins.
int WINAPI StartupNotReady(WORD, LPWSADATA)
{
    return WSASYSNOTREADY;
}

int WINAPI StartupWrongVersion(WORD, LPWSADATA data)
{
    ZeroMemory(data, sizeof *data);
    data->wVersion = 0x0202;
    return 0;
}

SOCKET WINAPI NoSocket(int, int, int)
{
    return INVALID_SOCKET;
}

hostent *WINAPI NoHost(const char *)
{
    return NULL;
}

TEST_F(SystemTable, WinsockStartupThatFailsIsReported)
{
    struct Case {
        SystemEntry startup; // null: the function is missing
        const char *log;
    } cases[] = {
        {SystemEntryOf<decltype(&::WSAStartup)>(StartupNotReady),
         "WSAStartup failed (Network subsystem is unavailable)\n"},
        {SystemEntryOf<decltype(&::WSAStartup)>(StartupWrongVersion), "Wrong Winsock version (514 != 257)\n"},
        {NULL, ""},
    };
    for (const Case &c : cases) {
        StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
        SystemFunctionOverride(SYSCALL_WSAStartup, c.startup);
        EXPECT_EQ(NetStartup(), 0) << c.log;
        EXPECT_EQ(LogContent(), LogLines(c.log));
    }
}

TEST_F(SystemTable, SocketLayerWithAFailingOrMissingEntryRefusesItsWork)
{
    ASSERT_EQ(NetStartup(), 1);
    NetSocket *socket = NULL;
    SocketCreate(&socket);
    HostAddress host;
    ASSERT_EQ(ResolveHost(&host, "localhost"), 1);

    SYSCALL_OVERRIDE(socket, NoSocket);
    EXPECT_EQ(SocketOpen(socket, SOCKET_PROTOCOL_TCP), 0);
    EXPECT_EQ(socket->handle, SOCKET_HANDLE_INVALID);
    SYSCALL_OVERRIDE(gethostbyname, NoHost);
    SYSCALL_OVERRIDE(getaddrinfo, nullptr); // so that Winsock 1.1's look-up answers
    EXPECT_EQ(ResolveHost(&host, "localhost"), 0);
    EXPECT_EQ(ResolveHost(&host, "127.0.0.1"), 1); // a dotted quad asks no resolver
    SystemFunctionRestore(SYSCALL_socket);
    SystemFunctionRestore(SYSCALL_gethostbyname);
    SystemFunctionRestore(SYSCALL_getaddrinfo);

    // Without any one of its functions the layer is not there: nothing
    // calls the missing one, and an open socket is read no further.
    ASSERT_EQ(SocketOpen(socket, SOCKET_PROTOCOL_TCP), 1);
    SYSCALL_OVERRIDE(select, nullptr);
    char buffer[16];
    int received = 1;
    EXPECT_EQ(SocketReceive(socket, buffer, sizeof buffer, &received), 0);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(GetLocalHost(&host), 0);
    EXPECT_EQ(NetLastError(socket), WSANOTINITIALISED);
    EXPECT_EQ(NetShutdown(), 0);
    SystemFunctionRestore(SYSCALL_select);
    SocketDestroy(&socket);
    EXPECT_EQ(NetShutdown(), 1);
    EXPECT_EQ(LogContent(), "");
}

// A resolver that never answers: the stand-in waits until the test lets it
// go. The look-up runs on a thread of its own, so the wait hook keeps being
// called and ends the wait; the thread later finds its block still there.
HANDLE LookUpEntered, LookUpRelease, LookUpLeft;

int WINAPI SilentResolver(const char *, const char *, const addrinfo *, addrinfo **result)
{
    *result = NULL;
    SetEvent(LookUpEntered);
    WaitForSingleObject(LookUpRelease, INFINITE);
    SetEvent(LookUpLeft);
    return EAI_FAIL;
}

int LookUpPolls;
int CancelOnceEntered(void)
{
    LookUpPolls++;
    return WaitForSingleObject(LookUpEntered, 0) == WAIT_OBJECT_0 && LookUpPolls >= 4;
}

TEST_F(SystemTable, ALookUpThatNeverAnswersIsEndedByTheWaitHook)
{
    ASSERT_EQ(NetStartup(), 1);
    LookUpEntered = CreateEventA(NULL, TRUE, FALSE, NULL);
    LookUpRelease = CreateEventA(NULL, TRUE, FALSE, NULL);
    LookUpLeft = CreateEventA(NULL, TRUE, FALSE, NULL);
    SYSCALL_OVERRIDE(getaddrinfo, SilentResolver);
    LookUpPolls = 0;
    SocketSetWaitHook(CancelOnceEntered);
    HostAddress host, untouched;
    memset(&host, '#', sizeof host);
    untouched = host;
    EXPECT_EQ(ResolveHost(&host, "silent.example.test"), 0);
    SocketSetWaitHook(NULL);
    EXPECT_GE(LookUpPolls, 4);
    EXPECT_EQ(memcmp(&host, &untouched, sizeof host), 0);
    EXPECT_EQ(LogContent(), LogLines("Name look-up of 'silent.example.test' cancelled\n"));
    EXPECT_EQ(WaitForSingleObject(LookUpLeft, 0), (DWORD)WAIT_TIMEOUT) << "the resolver still waits";

    SetEvent(LookUpRelease);
    EXPECT_EQ(WaitForSingleObject(LookUpLeft, 10000), (DWORD)WAIT_OBJECT_0);
    Sleep(50); // the thread lets go of its block after the resolver returns
    for (HANDLE event : {LookUpEntered, LookUpRelease, LookUpLeft})
        CloseHandle(event);
    EXPECT_EQ(NetShutdown(), 1);
}

// getaddrinfo's answer, in its order, of both families; what else it names
// (a datagram address of an unknown family) is left out, and the list is
// given back.
sockaddr_in6 AnswerV6;
sockaddr_in AnswerV4;
addrinfo AnswerList[3];
int AnswersFreed;

int WINAPI ListResolver(const char *, const char *, const addrinfo *, addrinfo **result)
{
    memset(AnswerList, 0, sizeof AnswerList);
    memset(&AnswerV6, 0, sizeof AnswerV6);
    memset(&AnswerV4, 0, sizeof AnswerV4);
    AnswerV6.sin6_family = AF_INET6;
    AnswerV6.sin6_addr.s6_addr[0] = 0x20;
    AnswerV6.sin6_addr.s6_addr[15] = 7;
    AnswerV4.sin_family = AF_INET;
    AnswerV4.sin_addr.s_addr = htonl(0x0A000002);
    AnswerList[0] = {0,
                     AF_INET6,
                     SOCK_STREAM,
                     0,
                     sizeof AnswerV6,
                     (char *)"dual.example.test",
                     (sockaddr *)&AnswerV6,
                     &AnswerList[1]};
    AnswerList[1] = {0,    AF_APPLETALK,          SOCK_STREAM,   0, sizeof AnswerV4,
                     NULL, (sockaddr *)&AnswerV4, &AnswerList[2]};
    AnswerList[2] = {0, AF_INET, SOCK_STREAM, 0, sizeof AnswerV4, NULL, (sockaddr *)&AnswerV4, NULL};
    *result = AnswerList;
    return 0;
}

void WINAPI FreeList(addrinfo *list)
{
    AnswersFreed += list == AnswerList;
}

TEST_F(SystemTable, EveryAddressOfTheAnswerInItsOrder)
{
    ASSERT_EQ(NetStartup(), 1);
    SYSCALL_OVERRIDE(getaddrinfo, ListResolver);
    SYSCALL_OVERRIDE(freeaddrinfo, FreeList);
    AnswersFreed = 0;
    HostAddress host;
    ASSERT_EQ(ResolveHost(&host, "dual"), 1);
    EXPECT_EQ(AnswersFreed, 1);
    EXPECT_STREQ(host.name, "dual.example.test");
    ASSERT_EQ(host.addressCount, 2);
    EXPECT_EQ(host.addresses[0].family, NET_FAMILY_IPV6);
    EXPECT_EQ(memcmp(host.addresses[0].bytes, &AnswerV6.sin6_addr, 16), 0);
    EXPECT_EQ(host.addresses[1].family, NET_FAMILY_IPV4);
    const unsigned char tenDotTwo[] = {10, 0, 0, 2};
    EXPECT_EQ(memcmp(host.addresses[1].bytes, tenDotTwo, 4), 0);
    EXPECT_EQ(memcmp(host.address, tenDotTwo, 4), 0);

    // Without getaddrinfo (or without its freeaddrinfo) the IPv4 path stays.
    for (int missing : {SYSCALL_getaddrinfo, SYSCALL_freeaddrinfo}) {
        SystemFunctionOverride(missing, nullptr);
        ASSERT_EQ(ResolveHost(&host, "localhost"), 1);
        ASSERT_GE(host.addressCount, 1);
        for (int i = 0; i < host.addressCount; i++)
            EXPECT_EQ(host.addresses[i].family, NET_FAMILY_IPV4);
        EXPECT_EQ(ResolveHost(&host, "::1"), 0);
        SYSCALL_OVERRIDE(getaddrinfo, ListResolver);
        SYSCALL_OVERRIDE(freeaddrinfo, FreeList);
    }
    EXPECT_EQ(AnswersFreed, 1);
    EXPECT_EQ(NetShutdown(), 1);
}

// SSPI's table as the system gives it, with the credentials refused.
SecurityFunctionTableA RefusingTable;

SECURITY_STATUS SEC_ENTRY RefuseCredentials(SEC_CHAR *, SEC_CHAR *, unsigned long, void *, void *,
                                            SEC_GET_KEY_FN, void *, PCredHandle, PTimeStamp)
{
    return SEC_E_ALGORITHM_MISMATCH;
}

PSecurityFunctionTableA SEC_ENTRY RefusingInterface(void)
{
    return &RefusingTable;
}

TEST_F(SystemTable, TlsWithoutItsProvidersOrCredentialsDoesNotStart)
{
    auto initialise = SYSCALL(InitSecurityInterfaceA);
    ASSERT_NE(initialise, nullptr);
    RefusingTable = *initialise();
    RefusingTable.AcquireCredentialsHandleA = RefuseCredentials;

    struct Case {
        int index;
        SystemEntry entry; // null: the function is missing
        const char *log;
    } cases[] = {
        {SYSCALL_InitSecurityInterfaceA, NULL, "No TLS provider for 'localhost'\n"},
        {SYSCALL_CertVerifyCertificateChainPolicy, NULL, "No TLS provider for 'localhost'\n"},
        {SYSCALL_InitSecurityInterfaceA,
         SystemEntryOf<decltype(&::InitSecurityInterfaceA)>(RefusingInterface),
         "TLS credentials refused (0x80090331, 0x80090331)\n"},
    };
    NetSocket *socket = NULL;
    SocketCreate(&socket);
    for (const Case &c : cases) {
        StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
        SystemFunctionOverride(c.index, c.entry);
        MemStats before, after;
        MemGetStats(&before);
        int refused = 1;
        EXPECT_EQ(TlsStart(socket, "localhost", &refused), 0) << c.log;
        EXPECT_EQ(refused, 0) << c.log;
        EXPECT_EQ(socket->tls, nullptr) << c.log;
        MemGetStats(&after);
        EXPECT_EQ(after.blockCount, before.blockCount) << c.log;
        EXPECT_EQ(LogContent(), LogLines(c.log));
        SystemFunctionRestore(c.index);
    }
    SocketDestroy(&socket);
}

// Signature-check stand-ins: a verdict, and no state to read the signer
// from.
LONG WINAPI BadDigest(HWND, GUID *, LPVOID)
{
    return TRUST_E_BAD_DIGEST;
}

LONG WINAPI Trusted(HWND, GUID *, LPVOID)
{
    return 0;
}

CRYPT_PROVIDER_DATA *WINAPI NoProviderData(HANDLE)
{
    return NULL;
}

TEST_F(SystemTable, SignatureCheckWithAFailingOrMissingEntryRefuses)
{
    char temp[PATH_SIZE];
    GetTempFolder(temp, sizeof temp);
    std::string path = std::string(temp) + "syscall-unsigned.exe";
    WriteBytes(path, "MZ not a program");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const char *pin = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

    struct Case {
        int index;
        SystemEntry entry; // null: the function is missing
        const char *pin;
        const char *log;
    } cases[] = {
        {SYSCALL_WinVerifyTrust, NULL, "", "No signature check for 'new.exe'\n"},
        {SYSCALL_WTHelperGetProvSignerFromChain, NULL, "", "No signature check for 'new.exe'\n"},
        {SYSCALL_WinVerifyTrust, SystemEntryOf<decltype(&::WinVerifyTrust)>(BadDigest), "",
         "Signature check failed for 'new.exe' (0x80096010)\n"},
        {SYSCALL_WTHelperProvDataFromStateData,
         SystemEntryOf<decltype(&::WTHelperProvDataFromStateData)>(NoProviderData), pin,
         "Signer of 'new.exe' is not the publisher (none)\n"},
    };
    for (const Case &c : cases) {
        StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
        SystemFunctionOverride(c.index, c.entry);
        // The signer is only asked for when the verdict is trust.
        if (c.index == SYSCALL_WTHelperProvDataFromStateData)
            SYSCALL_OVERRIDE(WinVerifyTrust, Trusted);
        EXPECT_EQ(VerifyInstaller(path.c_str(), file, "new.exe", c.pin), 0) << c.log;
        EXPECT_EQ(LogContent(), LogLines(c.log));
        SystemFunctionRestore(c.index);
        SystemFunctionRestore(SYSCALL_WinVerifyTrust);
    }
    CloseHandle(file);
    DeleteFileA(path.c_str());
}

// The limit of the library search: what the program asks the system for,
// and a system without the call.
DWORD LimitAsked;

BOOL WINAPI RecordLimit(DWORD flags)
{
    LimitAsked = flags;
    return TRUE;
}

BOOL WINAPI RefuseLimit(DWORD flags)
{
    LimitAsked = flags;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

TEST_F(SystemTable, LibrarySearchLimitWhereTheSystemHasIt)
{
    struct Case {
        SystemEntry entry; // null: the function is missing
        int limited;
        DWORD asked;
    } cases[] = {
        {SystemEntryOf<decltype(&::SetDefaultDllDirectories)>(RecordLimit), 1, LOAD_LIBRARY_SEARCH_SYSTEM32},
        {SystemEntryOf<decltype(&::SetDefaultDllDirectories)>(RefuseLimit), 0, LOAD_LIBRARY_SEARCH_SYSTEM32},
        {NULL, 0, 0},
    };
    for (const Case &c : cases) {
        LimitAsked = 0;
        SystemFunctionOverride(SYSCALL_SetDefaultDllDirectories, c.entry);
        EXPECT_EQ(LimitLibrarySearch(), c.limited);
        EXPECT_EQ(LimitAsked, c.asked);
    }
    EXPECT_EQ(LogContent(), "");
}

TEST_F(SystemTable, CommonControlsWithoutTheirStartAreLogged)
{
    SYSCALL_OVERRIDE(InitCommonControlsEx, nullptr);
    EXPECT_EQ(CommonControlsStart(), 1);
    EXPECT_EQ(LogContent(), LogLines("Unable to load the common controls\n"));
}

} // namespace

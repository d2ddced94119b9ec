// The Winsock half of the socket layer: Winsock 1.1 from the system folder's
// wsock32.dll (through the table of syscall.h, loaded at start-up), the
// connection object with its non-blocking connect (IPv4 or IPv6) and timed
// receive, select in one-second slices, and host-name resolution on a
// thread of its own, through ws2_32.dll's getaddrinfo where the system has
// it. The declarations are Winsock 2's, whose functions wsock32.dll's are.
#include "basalt/socket.h"
#include "basalt/diag.h"
#include "basalt/syscall.h"
#include "basalt/memory.h"
#include "basalt/text.h"
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

static_assert(sizeof(SocketSet) == sizeof(fd_set), "SocketSet is Winsock's fd_set");
static_assert(sizeof(SocketHandle) == sizeof(SOCKET), "SocketHandle is Winsock's SOCKET");

enum { WINSOCK_VERSION_1_1 = 0x0101, SHUTDOWN_BOTH = 2 };

// The layer is there when the table found every Winsock function.
static int WinsockFound(void)
{
    return SystemLibraryComplete(SYSTEM_WSOCK32);
}

int NetStartup(void)
{
    if (!WinsockFound())
        return 0;
    // WSAStartup returns its error itself: before it succeeds there is no
    // last error to ask for.
    WSADATA data;
    int result = SYSCALL(WSAStartup)(WINSOCK_VERSION_1_1, &data);
    if (result != 0) {
        LogPrint("WSAStartup failed (%s)\n", NetErrorTextOf(result));
        return 0;
    }
    if (data.wVersion != WINSOCK_VERSION_1_1) {
        LogPrint("Wrong Winsock version (%d != %d)\n", data.wVersion, WINSOCK_VERSION_1_1);
        return 0;
    }
    return 1;
}

int NetShutdown(void)
{
    if (!WinsockFound())
        return 0;
    if (SYSCALL(WSACleanup)() == SOCKET_ERROR) {
        LogPrint("WSACleanup failed (%s)\n", NetErrorText(NULL));
        return 0;
    }
    return 1;
}

int NetLastError(const NetSocket *socket)
{
    (void)socket;
    return WinsockFound() ? SYSCALL(WSAGetLastError)() : WSANOTINITIALISED;
}

const char *NetErrorText(const NetSocket *socket)
{
    return NetErrorTextOf(NetLastError(socket));
}

static int IsOpen(const NetSocket *socket)
{
    return socket && socket->handle != SOCKET_HANDLE_INVALID;
}

void SocketSetClear(SocketSet *set)
{
    CHECK_POINTER(set);
    ZeroMemory(set, sizeof *set);
}

int SocketSetAdd(SocketSet *set, const NetSocket *socket)
{
    CHECK_POINTER(set);
    if (!IsOpen(socket))
        return 0;
    if (set->count < SOCKET_SET_CAPACITY)
        set->handles[set->count++] = socket->handle;
    return 1;
}

int SocketSetContains(const SocketSet *set, const NetSocket *socket)
{
    CHECK_POINTER(set);
    if (!IsOpen(socket))
        return 0;
    return SYSCALL(__WSAFDIsSet)(socket->handle, (fd_set *)set) != 0;
}

enum { WAIT_SETS = 3 };

static SocketWaitHook WaitHook;

void SocketSetWaitHook(SocketWaitHook hook)
{
    WaitHook = hook;
}

int SocketWaitHookCancels(void)
{
    return WaitHook && WaitHook();
}

// A wait that the socket's flag or the hook asks to stop; the hook's
// request is kept in the flag, which the caller reports and clears.
static int WaitCancelled(NetSocket *socket)
{
    if (socket && socket->cancelRequested == 1)
        return 1;
    if (!WaitHook || !WaitHook())
        return 0;
    if (socket)
        socket->cancelRequested = 1;
    return 1;
}

int SocketWait(SocketSet *readSet, SocketSet *writeSet, SocketSet *exceptSet, NetSocket *socket, int limitMs,
               int *readyCount)
{
    CHECK_POINTER(readyCount);
    *readyCount = 0;
    if (!WinsockFound())
        return 0;
    SocketSet *sets[WAIT_SETS] = {readSet, writeSet, exceptSet};
    SocketSet work[WAIT_SETS];
    fd_set *selected[WAIT_SETS];
    for (int i = 0; i < WAIT_SETS; i++)
        selected[i] = sets[i] ? (fd_set *)&work[i] : NULL;

    int remaining = limitMs;
    int result = 0;
    do {
        long seconds, microseconds;
        SocketWaitSlice(&remaining, &seconds, &microseconds);
        // With a hook the slice is waited in short pieces, the hook before each.
        long sliceLeft = seconds * 1000000 + microseconds;
        do {
            // select overwrites its sets: each piece starts from the caller's.
            for (int i = 0; i < WAIT_SETS; i++)
                if (sets[i])
                    work[i] = *sets[i];
            if (WaitCancelled(socket))
                return 1;
            long piece = WaitHook && sliceLeft > SOCKET_POLL_MS * 1000 ? SOCKET_POLL_MS * 1000 : sliceLeft;
            sliceLeft -= piece;
            timeval wait = {piece / 1000000, piece % 1000000};
            result = SYSCALL(select)(0, selected[0], selected[1], selected[2], &wait);
            if (result == SOCKET_ERROR)
                return 0;
        } while (result == 0 && sliceLeft > 0);
    } while (result == 0 && remaining > 0);

    for (int i = 0; i < WAIT_SETS; i++)
        if (sets[i])
            *sets[i] = work[i];
    *readyCount = result;
    return 1;
}

void SocketCreate(NetSocket **socket)
{
    CHECK_POINTER(socket);
    *socket = NULL;
    NetSocket *created = (NetSocket *)MemAlloc(sizeof(NetSocket), __FILE__, __LINE__);
    created->handle = SOCKET_HANDLE_INVALID;
    created->receiveTimeoutMs = SOCKET_TIMEOUT_MS;
    created->connectTimeoutMs = SOCKET_TIMEOUT_MS;
    *socket = created;
}

void SocketDestroy(NetSocket **socket)
{
    CHECK_POINTER(socket);
    if (!*socket)
        return;
    if (IsOpen(*socket))
        SocketClose(*socket);
    MemFree(socket, sizeof(NetSocket), __FILE__, __LINE__);
}

struct ProtocolRow {
    int code;
    int type;
    int number;
};

static const ProtocolRow ProtocolTable[] = {
    {SOCKET_PROTOCOL_TCP, SOCK_STREAM, IPPROTO_TCP}, {SOCKET_PROTOCOL_UDP, SOCK_DGRAM, IPPROTO_UDP},
    {SOCKET_PROTOCOL_DGRAM_3, SOCK_DGRAM, 3},        {SOCKET_PROTOCOL_ICMP, SOCK_DGRAM, IPPROTO_ICMP},
    {SOCKET_PROTOCOL_DGRAM_5, SOCK_DGRAM, 0},        {SOCKET_PROTOCOL_DGRAM_6, SOCK_DGRAM, 0},
    {SOCKET_PROTOCOL_RAW, SOCK_DGRAM, IPPROTO_RAW},
};

int SocketOpen(NetSocket *socket, int protocol)
{
    return SocketOpenFamily(socket, protocol, NET_FAMILY_IPV4);
}

int SocketOpenFamily(NetSocket *socket, int protocol, int family)
{
    if (!socket) {
        LogPrint("Socket must be created first!\n");
        return 0;
    }
    if (IsOpen(socket)) {
        LogPrint("Socket must be closed first!\n");
        return 0;
    }
    socket->cancelRequested = 0;
    socket->receivedAny = 0;
    socket->protocol = 0;
    const ProtocolRow *row = NULL;
    for (const ProtocolRow &candidate : ProtocolTable)
        if (candidate.code == protocol)
            row = &candidate;
    if (!row) {
        LogPrint("Unknown socket protocol '%d'\n", protocol);
        return 0;
    }
    if (!WinsockFound())
        return 0;
    SOCKET handle = SYSCALL(socket)(family == NET_FAMILY_IPV6 ? AF_INET6 : AF_INET, row->type, row->number);
    if (handle == INVALID_SOCKET)
        return 0;
    socket->handle = handle;
    socket->family = family == NET_FAMILY_IPV6 ? NET_FAMILY_IPV6 : NET_FAMILY_IPV4;
    socket->protocol = protocol;
    return 1;
}

int SocketClose(NetSocket *socket)
{
    if (!socket)
        return 0;
    if (IsOpen(socket)) {
        if (SYSCALL(closesocket)(socket->handle) == SOCKET_ERROR)
            return 0;
        socket->handle = SOCKET_HANDLE_INVALID;
    }
    return 1;
}

int SocketSetBlocking(NetSocket *socket, int mode)
{
    if (!IsOpen(socket))
        return 0;
    u_long nonBlocking = mode == 1 ? 0 : 1;
    return SYSCALL(ioctlsocket)(socket->handle, FIONBIO, &nonBlocking) != SOCKET_ERROR;
}

int SocketShutdown(NetSocket *socket)
{
    if (!IsOpen(socket))
        return 0;
    return SYSCALL(shutdown)(socket->handle, SHUTDOWN_BOTH) != SOCKET_ERROR;
}

// A wait that ended with nothing ready was cancelled or ran out of time:
// says which, clears the cancel request and fails.
static int EmptyWaitFails(NetSocket *socket, const char *cancelled, const char *timedOut, int limitMs)
{
    if (socket->cancelRequested == 1)
        LogPrint(cancelled);
    else
        LogPrint(timedOut, limitMs);
    socket->cancelRequested = 0;
    return 0;
}

static u_short NetworkOrder16(int port)
{
    return (u_short)(((port & 0xFF) << 8) | ((port >> 8) & 0xFF));
}

int SocketConnect(NetSocket *socket, const void *address, int port)
{
    NetAddress peer;
    ZeroMemory(&peer, sizeof peer);
    peer.family = NET_FAMILY_IPV4;
    SocketAddressBytes(address, peer.bytes);
    return SocketConnectAddress(socket, &peer, port);
}

// The system's form of an address and port; its length in *length.
static void FillPeer(const NetAddress *address, int port, sockaddr_storage *peer, int *length)
{
    ZeroMemory(peer, sizeof *peer);
    if (address->family == NET_FAMILY_IPV6) {
        sockaddr_in6 *v6 = (sockaddr_in6 *)peer;
        v6->sin6_family = AF_INET6;
        v6->sin6_port = NetworkOrder16(port);
        CopyMemory(&v6->sin6_addr, address->bytes, IP6_ADDRESS_SIZE);
        *length = sizeof *v6;
    } else {
        sockaddr_in *v4 = (sockaddr_in *)peer;
        v4->sin_family = AF_INET;
        v4->sin_port = NetworkOrder16(port);
        CopyMemory(&v4->sin_addr, address->bytes, IP_ADDRESS_SIZE);
        *length = sizeof *v4;
    }
}

int SocketConnectAddress(NetSocket *socket, const NetAddress *address, int port)
{
    if (!IsOpen(socket))
        return 0;
    if (address->family != socket->family) {
        LogPrint("Socket opened for another address family\n");
        return 0;
    }
    sockaddr_storage peer;
    int peerLength;
    FillPeer(address, port, &peer, &peerLength);

    LogPrint("Socket In Connect\n");
    SocketSetBlocking(socket, 0);
    if (SYSCALL(connect)(socket->handle, (const sockaddr *)&peer, peerLength) == SOCKET_ERROR) {
        if (SYSCALL(WSAGetLastError)() != WSAEWOULDBLOCK)
            return 0;
    } else {
        LogPrint("Socket connect did not return nonblocked status\n");
    }

    SocketSet writeSet, exceptSet;
    SocketSetClear(&writeSet);
    SocketSetClear(&exceptSet);
    SocketSetAdd(&writeSet, socket);
    SocketSetAdd(&exceptSet, socket);
    LogPrint("Socket In Wait\n");
    int ready;
    if (!SocketWait(NULL, &writeSet, &exceptSet, socket, socket->connectTimeoutMs, &ready)) {
        LogPrint("Socket Out Wait Error\n");
        return 0;
    }
    LogPrint("Socket Out Wait\n");
    if (ready == 0)
        return EmptyWaitFails(socket, "Socket connect cancelled\n", "Socket connect timeout (%d)\n",
                              socket->connectTimeoutMs);
    if (SocketSetContains(&exceptSet, socket) || !SocketSetContains(&writeSet, socket))
        return 0;
    SocketSetBlocking(socket, 1);
    socket->peerPort = port;
    socket->peer = *address;
    return 1;
}

int SocketSend(NetSocket *socket, const void *bytes, int length, int *sent)
{
    CHECK_POINTER(sent);
    *sent = 0;
    if (!IsOpen(socket))
        return 0;
    CHECK_POINTER(bytes);
    int count = SYSCALL(send)(socket->handle, (const char *)bytes, length, 0);
    if (count == SOCKET_ERROR)
        return SYSCALL(WSAGetLastError)() == WSAEWOULDBLOCK;
    if (count < 0)
        return 0;
    *sent = count;
    return 1;
}

// The bytes that a read would return at once; 0 when none or unknown.
static unsigned long BytesWaiting(NetSocket *socket)
{
    u_long count = 0;
    return SYSCALL(ioctlsocket)(socket->handle, FIONREAD, &count) == SOCKET_ERROR ? 0 : count;
}

// 1 when the socket may be read now: bytes are waiting (a wait would only
// cost a select, which on some platforms costs more than the read itself,
// and a download reads thousands of times), or the timed wait says so.
// A cancel is seen either way.
static int ReadyToRead(NetSocket *socket)
{
    int ready = 1;
    int limitMs = !socket->receivedAny && socket->firstReceiveTimeoutMs > 0 ? socket->firstReceiveTimeoutMs
                                                                            : socket->receiveTimeoutMs;
    if (BytesWaiting(socket) == 0) {
        SocketSet readSet;
        SocketSetClear(&readSet);
        SocketSetAdd(&readSet, socket);
        if (!SocketWait(&readSet, NULL, NULL, socket, limitMs, &ready))
            return 0;
        if (ready && !SocketSetContains(&readSet, socket))
            return 0;
    } else if (WaitCancelled(socket)) {
        ready = 0;
    }
    if (ready == 0)
        return EmptyWaitFails(socket, "Socket Read cancelled\n", "Socket Read timeout (%d)\n", limitMs);
    return 1;
}

int SocketReceive(NetSocket *socket, void *buffer, int capacity, int *received)
{
    CHECK_POINTER(received);
    *received = 0;
    if (!IsOpen(socket))
        return 0;
    CHECK_POINTER(buffer);
    if (!ReadyToRead(socket))
        return 0;
    int count = SYSCALL(recv)(socket->handle, (char *)buffer, capacity, 0);
    if (count == SOCKET_ERROR)
        return SYSCALL(WSAGetLastError)() == WSAEWOULDBLOCK;
    if (count <= 0)
        return 0;
    socket->receivedAny = 1;
    *received = count;
    return 1;
}

// A look-up on a thread of its own. The block is held by the thread and by
// the waiter, and the last to let go of it frees it: a waiter that gave up
// (the hook cancelled) leaves the thread a block that is still there, and
// the thread touches nothing else. The system's functions are taken from
// the table before the thread starts, so that it neither looks anything up
// nor logs.
struct LookUp {
    volatile LONG holders;
    char name[HOST_NAME_SIZE];
    decltype(&::getaddrinfo) getAddressInfo; // with freeAddressInfo, or both null: getHostByName
    decltype(&::freeaddrinfo) freeAddressInfo;
    decltype(&::gethostbyname) getHostByName;
    HostAddress answer;
};

static void LetGo(LookUp *lookUp)
{
    if (InterlockedDecrement(&lookUp->holders) == 0)
        HeapFree(GetProcessHeap(), 0, lookUp);
}

static void AddBytes(HostAddress *host, int family, const void *bytes)
{
    NetAddress address;
    ZeroMemory(&address, sizeof address);
    address.family = family;
    CopyMemory(address.bytes, bytes, family == NET_FAMILY_IPV6 ? IP6_ADDRESS_SIZE : IP_ADDRESS_SIZE);
    HostAddressAdd(host, &address);
}

// Every IPv4 and IPv6 address of the name, in the system's order.
static void AskAddressInfo(LookUp *lookUp)
{
    addrinfo hints;
    ZeroMemory(&hints, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo *list = NULL;
    if (lookUp->getAddressInfo(lookUp->name, NULL, &hints, &list) != 0)
        return;
    for (const addrinfo *entry = list; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= (int)sizeof(sockaddr_in))
            AddBytes(&lookUp->answer, NET_FAMILY_IPV4, &((const sockaddr_in *)entry->ai_addr)->sin_addr);
        else if (entry->ai_family == AF_INET6 && entry->ai_addrlen >= (int)sizeof(sockaddr_in6))
            AddBytes(&lookUp->answer, NET_FAMILY_IPV6, &((const sockaddr_in6 *)entry->ai_addr)->sin6_addr);
    }
    if (list && list->ai_canonname)
        TextCopyBounded(lookUp->answer.name, list->ai_canonname, HOST_NAME_SIZE);
    lookUp->freeAddressInfo(list);
}

// The IPv4 addresses of Winsock 1.1's answer.
static void AskHostByName(LookUp *lookUp)
{
    const hostent *answer = lookUp->getHostByName(lookUp->name);
    if (!answer || answer->h_length != IP_ADDRESS_SIZE || !answer->h_addr_list)
        return;
    for (int i = 0; answer->h_addr_list[i]; i++)
        AddBytes(&lookUp->answer, NET_FAMILY_IPV4, answer->h_addr_list[i]);
    if (answer->h_name)
        TextCopyBounded(lookUp->answer.name, answer->h_name, HOST_NAME_SIZE);
}

static DWORD WINAPI LookUpThread(void *parameter)
{
    LookUp *lookUp = (LookUp *)parameter;
    if (lookUp->getAddressInfo)
        AskAddressInfo(lookUp);
    else
        AskHostByName(lookUp);
    LetGo(lookUp);
    return 0;
}

// 1 once the thread has ended; 0 when the hook cancelled the wait first.
static int WaitForLookUp(HANDLE thread)
{
    for (;;) {
        if (WaitHook && WaitHook())
            return 0;
        if (WaitForSingleObject(thread, WaitHook ? (DWORD)SOCKET_POLL_MS : INFINITE) != WAIT_TIMEOUT)
            return 1;
    }
}

// The system's answer for the name into *answer; 0 when it has none or
// the wait was cancelled.
static int AskSystem(const char *name, HostAddress *answer)
{
    LookUp *lookUp = (LookUp *)HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(LookUp));
    if (!lookUp)
        return 0;
    lookUp->holders = 2;
    TextCopyBounded(lookUp->name, name, HOST_NAME_SIZE);
    lookUp->getAddressInfo = SYSCALL(getaddrinfo);
    lookUp->freeAddressInfo = SYSCALL(freeaddrinfo);
    if (!lookUp->getAddressInfo || !lookUp->freeAddressInfo)
        lookUp->getAddressInfo = NULL;
    lookUp->getHostByName = SYSCALL(gethostbyname);
    HANDLE thread = CreateThread(NULL, 0, LookUpThread, lookUp, 0, NULL);
    int answered = 1;
    if (thread) {
        answered = WaitForLookUp(thread);
        CloseHandle(thread);
    } else {
        LookUpThread(lookUp); // no thread to be had: the look-up blocks here
    }
    int found = answered && lookUp->answer.addressCount > 0;
    if (found)
        CopyMemory(answer, &lookUp->answer, sizeof *answer);
    else if (!answered)
        LogPrint("Name look-up of '%s' cancelled\n", name);
    LetGo(lookUp);
    return found;
}

int ResolveHost(HostAddress *host, const char *name)
{
    CHECK_POINTER(host);
    CHECK_POINTER(name);
    HostAddress answer;
    ZeroMemory(&answer, sizeof answer);
    unsigned char bytes[IP_ADDRESS_SIZE];
    if (ParseDottedQuad(name, bytes)) {
        AddBytes(&answer, NET_FAMILY_IPV4, bytes);
    } else if (!WinsockFound() || !AskSystem(name, &answer)) {
        return 0;
    }
    if (!answer.name[0])
        TextCopyBounded(answer.name, name, HOST_NAME_SIZE);
    CopyMemory(host, &answer, sizeof answer);
    return 1;
}

int ResolveUrlHost(HostAddress *host, const Url *url)
{
    if (!ResolveHost(host, url->host))
        return 0;
    host->port = url->port;
    return 1;
}

int GetLocalHost(HostAddress *host)
{
    CHECK_POINTER(host);
    if (!WinsockFound())
        return 0;
    char name[HOST_NAME_SIZE];
    if (SYSCALL(gethostname)(name, sizeof name) == SOCKET_ERROR)
        return 0;
    name[HOST_NAME_SIZE - 1] = 0;
    if (!ResolveHost(host, name))
        TextCopyBounded(host->name, name, HOST_NAME_SIZE);
    return 1;
}

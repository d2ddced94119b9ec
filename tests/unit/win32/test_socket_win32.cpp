// The socket layer under Wine against a loopback peer of the test's own:
// connect, send and receive, the peer's close, refused connections, the
// time limits in their slices, the cancel flag, the select sets and name
// resolution.
#include "loopback_peer.h"
#include <ws2tcpip.h>

#include <chrono>
#include <string>

#include "basalt/memory.h"
#include "basalt/socket.h"
#include "unit/portable/log_capture.h"

namespace
{

const unsigned char LoopbackAddress[IP_ADDRESS_SIZE] = {127, 0, 0, 1};

class SocketTest : public LoggedTest
{
  protected:
    void SetUp() override
    {
        StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
        ASSERT_EQ(NetStartup(), 1);
        MemGetStats(&before);
        SocketCreate(&socket);
    }
    void TearDown() override
    {
        SocketDestroy(&socket);
        EXPECT_EQ(socket, nullptr);
        MemStats after;
        MemGetStats(&after);
        EXPECT_EQ(after.blockCount, before.blockCount);
        EXPECT_EQ(NetShutdown(), 1);
        LoggedTest::TearDown();
    }

    int Connect(int port)
    {
        SocketOpen(socket, SOCKET_PROTOCOL_TCP);
        return SocketConnect(socket, LoopbackAddress, port);
    }

    // The receive's result, its count and the seconds it took.
    int Receive(int *count, double *seconds)
    {
        char buffer[64];
        auto start = std::chrono::steady_clock::now();
        int result = SocketReceive(socket, buffer, sizeof buffer, count);
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return result;
    }

    NetSocket *socket = nullptr;
    MemStats before;
};

TEST_F(SocketTest, ConnectSendReceiveAndThePeersClose)
{
    EXPECT_EQ(socket->handle, SOCKET_HANDLE_INVALID);
    EXPECT_EQ(socket->receiveTimeoutMs, SOCKET_TIMEOUT_MS);
    EXPECT_EQ(socket->connectTimeoutMs, SOCKET_TIMEOUT_MS);
    LoopbackPeer peer;
    peer.Serve(LoopbackPeer::REPLY_AND_CLOSE, "pong");

    ASSERT_EQ(Connect(peer.port), 1);
    EXPECT_EQ(socket->protocol, SOCKET_PROTOCOL_TCP);
    EXPECT_EQ(socket->peerPort, peer.port);
    EXPECT_EQ(socket->peer.family, NET_FAMILY_IPV4);
    EXPECT_EQ(std::string((const char *)socket->peer.bytes, 4),
              std::string((const char *)LoopbackAddress, 4));
    int sent;
    ASSERT_EQ(SocketSend(socket, "ping\r\n\r\n", 8, &sent), 1);
    EXPECT_EQ(sent, 8);
    char buffer[16] = "";
    int received = 0;
    ASSERT_EQ(SocketReceive(socket, buffer, sizeof buffer, &received), 1);
    EXPECT_EQ(std::string(buffer, (size_t)received), "pong");
    EXPECT_EQ(peer.Request(), "ping\r\n\r\n");
    std::string log = LogContent();

    // The peer has closed: a failed receive with a count of 0 and no log line.
    EXPECT_EQ(SocketReceive(socket, buffer, sizeof buffer, &received), 0);
    EXPECT_EQ(received, 0);
    EXPECT_EQ(LogContent(), log);
    EXPECT_EQ(log, LogLines("Socket In Connect\nSocket In Wait\nSocket Out Wait\n"));
    EXPECT_EQ(SocketShutdown(socket), 1);
    EXPECT_EQ(SocketClose(socket), 1);
    EXPECT_EQ(socket->handle, SOCKET_HANDLE_INVALID);
    EXPECT_EQ(SocketReceive(socket, buffer, sizeof buffer, &received), 0);
}

TEST_F(SocketTest, RefusedConnectionFails)
{
    EXPECT_EQ(Connect(LoopbackPeer::RefusedPort()), 0);
    EXPECT_EQ(LogContent().find("timeout"), std::string::npos);
}

TEST_F(SocketTest, ReceiveTimesOutAfterItsLimit)
{
    LoopbackPeer peer;
    peer.Serve(LoopbackPeer::STAY_SILENT);
    ASSERT_EQ(Connect(peer.port), 1);
    socket->receiveTimeoutMs = 1500;
    int count = -1;
    double seconds;
    EXPECT_EQ(Receive(&count, &seconds), 0);
    EXPECT_EQ(count, 0);
    EXPECT_GE(seconds, 1.4);
    EXPECT_LT(seconds, 30.0);
    EXPECT_NE(LogContent().find(LogLines("Socket Read timeout (1500)\n")), std::string::npos);
    EXPECT_EQ(socket->cancelRequested, 0);
}

// The first byte's own limit ends the wait of a peer that accepted and never
// answers, whatever the limit of the later receives.
TEST_F(SocketTest, TheFirstByteHasALimitOfItsOwn)
{
    LoopbackPeer peer;
    peer.Serve(LoopbackPeer::STAY_SILENT);
    ASSERT_EQ(Connect(peer.port), 1);
    socket->firstReceiveTimeoutMs = 1200;
    int count = -1;
    double seconds;
    EXPECT_EQ(Receive(&count, &seconds), 0);
    EXPECT_GE(seconds, 1.1);
    EXPECT_LT(seconds, 30.0);
    EXPECT_NE(LogContent().find(LogLines("Socket Read timeout (1200)\n")), std::string::npos);
}

TEST_F(SocketTest, CancelBeforeAndDuringAReceive)
{
    LoopbackPeer peer;
    peer.Serve(LoopbackPeer::STAY_SILENT);
    ASSERT_EQ(Connect(peer.port), 1);
    int count;
    double seconds;
    socket->cancelRequested = 1;
    EXPECT_EQ(Receive(&count, &seconds), 0);
    EXPECT_LT(seconds, 0.5);
    EXPECT_EQ(socket->cancelRequested, 0);

    // Under the full limit a cancel from elsewhere is seen before the next slice.
    std::thread canceller([this] {
        Sleep(300);
        socket->cancelRequested = 1;
    });
    EXPECT_EQ(Receive(&count, &seconds), 0);
    canceller.join();
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(socket->cancelRequested, 0);
    std::string cancelled = LogLines("Socket Read cancelled\n");
    std::string log = LogContent();
    EXPECT_EQ(log.find(cancelled), log.rfind(cancelled) - cancelled.size());
    EXPECT_EQ(log.find("timeout"), std::string::npos);
}

// The hook is asked before each short piece of a wait: a receive waiting on
// a silent peer calls it every SOCKET_POLL_MS or so, and ends as a cancel
// once it answers 1; without the hook the wait is one select per second.
int HookCalls;
int HookCancelsAt;
int CountingHook(void)
{
    return ++HookCalls >= HookCancelsAt;
}

TEST_F(SocketTest, TheWaitHookIsPolledAndMayCancel)
{
    LoopbackPeer peer;
    peer.Serve(LoopbackPeer::STAY_SILENT);
    ASSERT_EQ(Connect(peer.port), 1);
    HookCalls = 0;
    HookCancelsAt = 6;
    SocketSetWaitHook(CountingHook);
    int count;
    double seconds;
    EXPECT_EQ(Receive(&count, &seconds), 0);
    SocketSetWaitHook(NULL);
    EXPECT_EQ(HookCalls, 6);
    EXPECT_GE(seconds, 5 * SOCKET_POLL_MS / 1000.0 * 0.8);
    EXPECT_LT(seconds, 10.0);
    EXPECT_EQ(socket->cancelRequested, 0);
    EXPECT_NE(LogContent().find(LogLines("Socket Read cancelled\n")), std::string::npos);

    // Unset, it is never called; the receive runs to its limit.
    socket->receiveTimeoutMs = 300;
    EXPECT_EQ(Receive(&count, &seconds), 0);
    EXPECT_EQ(HookCalls, 6);
    EXPECT_NE(LogContent().find(LogLines("Socket Read timeout (300)\n")), std::string::npos);
}

TEST_F(SocketTest, CancelledConnect)
{
    LoopbackPeer peer;
    SocketOpen(socket, SOCKET_PROTOCOL_TCP);
    socket->cancelRequested = 1;
    EXPECT_EQ(SocketConnect(socket, LoopbackAddress, peer.port), 0);
    EXPECT_EQ(socket->cancelRequested, 0);
    std::string log = LogContent();
    EXPECT_NE(log.find(LogLines("Socket Out Wait\nSocket connect cancelled\n")), std::string::npos);
}

TEST_F(SocketTest, OpenOnlyWhenCreatedAndClosed)
{
    EXPECT_EQ(SocketOpen(nullptr, SOCKET_PROTOCOL_TCP), 0);
    EXPECT_EQ(SocketOpen(socket, 7), 0);
    EXPECT_EQ(socket->protocol, 0);
    ASSERT_EQ(SocketOpen(socket, SOCKET_PROTOCOL_TCP), 1);
    SocketHandle handle = socket->handle;
    EXPECT_EQ(SocketOpen(socket, SOCKET_PROTOCOL_UDP), 0);
    EXPECT_EQ(socket->handle, handle);
    EXPECT_EQ(socket->protocol, SOCKET_PROTOCOL_TCP);
    EXPECT_EQ(LogContent(), LogLines("Socket must be created first!\nUnknown socket protocol '7'\n"
                                     "Socket must be closed first!\n"));
}

TEST_F(SocketTest, SelectSets)
{
    SocketSet set;
    SocketSetClear(&set);
    EXPECT_EQ(SocketSetAdd(&set, socket), 0); // not open
    EXPECT_EQ(SocketSetAdd(&set, nullptr), 0);
    ASSERT_EQ(SocketOpen(socket, SOCKET_PROTOCOL_TCP), 1);
    EXPECT_EQ(SocketSetContains(&set, socket), 0);
    EXPECT_EQ(SocketSetAdd(&set, socket), 1);
    EXPECT_EQ(SocketSetAdd(&set, socket), 1);
    EXPECT_EQ(set.count, 2u);
    EXPECT_EQ(SocketSetContains(&set, socket), 1);
    while (set.count < SOCKET_SET_CAPACITY)
        SocketSetAdd(&set, socket);
    SocketSet full = set;
    EXPECT_EQ(SocketSetAdd(&set, socket), 1);
    EXPECT_EQ(memcmp(&set, &full, sizeof set), 0);
}

TEST_F(SocketTest, NamesAndAddresses)
{
    HostAddress host;
    memset(&host, '#', sizeof host);
    ASSERT_EQ(ResolveHost(&host, "127.0.0.1"), 1);
    EXPECT_STREQ(host.name, "127.0.0.1");
    EXPECT_EQ(memcmp(host.address, LoopbackAddress, 4), 0);
    EXPECT_EQ(host.port, 0);

    ASSERT_EQ(ResolveHost(&host, "localhost"), 1);
    EXPECT_EQ(memcmp(host.address, LoopbackAddress, 4), 0);

    Url url;
    SplitUrl("http://127.0.0.1:8080/v.txt", &url);
    ASSERT_EQ(ResolveUrlHost(&host, &url), 1);
    EXPECT_EQ(host.port, 8080);
    SplitUrl("127.0.0.1", &url);
    ASSERT_EQ(ResolveUrlHost(&host, &url), 1);
    EXPECT_EQ(host.port, 0);

    HostAddress untouched;
    memset(&untouched, '#', sizeof untouched);
    HostAddress failed = untouched;
    EXPECT_EQ(ResolveHost(&failed, "no-such-host.invalid"), 0);
    EXPECT_EQ(memcmp(&failed, &untouched, sizeof failed), 0);

    HostAddress local = {};
    ASSERT_EQ(GetLocalHost(&local), 1);
    EXPECT_NE(local.name[0], 0);
}

// An IPv6 literal is resolved by the system's getaddrinfo and connected to
// on a socket of its family; a socket of the other family refuses it.
TEST_F(SocketTest, IPv6LoopbackResolvedAndConnected)
{
    HostAddress host;
    Url url;
    SplitUrl("http://[::1]:8080/v.txt", &url);
    ASSERT_EQ(ResolveUrlHost(&host, &url), 1);
    EXPECT_EQ(host.port, 8080);
    ASSERT_EQ(host.addressCount, 1);
    EXPECT_EQ(host.addresses[0].family, NET_FAMILY_IPV6);
    const unsigned char loopback6[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(memcmp(host.addresses[0].bytes, loopback6, 16), 0);

    SOCKET listener = ::socket(AF_INET6, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(listener, INVALID_SOCKET);
    sockaddr_in6 address = {};
    address.sin6_family = AF_INET6;
    address.sin6_addr.s6_addr[15] = 1;
    ASSERT_EQ(bind(listener, (sockaddr *)&address, sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    int length = sizeof address;
    getsockname(listener, (sockaddr *)&address, &length);
    int port = ntohs(address.sin6_port);

    SocketOpen(socket, SOCKET_PROTOCOL_TCP);
    EXPECT_EQ(SocketConnectAddress(socket, &host.addresses[0], port), 0);
    EXPECT_NE(LogContent().find(LogLines("Socket opened for another address family\n")), std::string::npos);
    SocketClose(socket);
    ASSERT_EQ(SocketOpenFamily(socket, SOCKET_PROTOCOL_TCP, NET_FAMILY_IPV6), 1);
    EXPECT_EQ(socket->family, NET_FAMILY_IPV6);
    ASSERT_EQ(SocketConnectAddress(socket, &host.addresses[0], port), 1);
    EXPECT_EQ(socket->peer.family, NET_FAMILY_IPV6);
    EXPECT_EQ(socket->peerPort, port);
    SocketClose(socket);
    closesocket(listener);
}

TEST_F(SocketTest, ErrorTextOfTheLastWinsockError)
{
    WSASetLastError(10061);
    EXPECT_EQ(NetLastError(nullptr), 10061);
    EXPECT_STREQ(NetErrorText(socket), "Connection refused");
}

} // namespace

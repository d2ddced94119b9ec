// Socket layer of the core library: Winsock 1.1 start and stop, the one
// connection object with its timed connect and receive (IPv4, and IPv6
// where the system has it), select sets, host names and addresses resolved
// off the caller's thread, the URL splitter and readable Winsock error
// texts. The texts, the address parser and texts, the URL splitter and the
// wait slices need no Winsock and build natively too.
#pragma once
#include <stdint.h>

typedef uintptr_t SocketHandle;
static const SocketHandle SOCKET_HANDLE_INVALID = ~(SocketHandle)0;

enum {
    SOCKET_TIMEOUT_MS = 300000,
    SOCKET_SET_CAPACITY = 64,
    HOST_NAME_SIZE = 256,
    IP_ADDRESS_SIZE = 4,
    IP6_ADDRESS_SIZE = 16,
    HOST_ADDRESS_CAPACITY = 8, // the addresses of a name that are kept and tried
    NET_ADDRESS_TEXT_SIZE = 48 // "[" the longest IPv6 text "]"
};

// The address families of NetAddress.
enum { NET_FAMILY_IPV4 = 4, NET_FAMILY_IPV6 = 6 };

// One address of a host: four bytes of IPv4 or sixteen of IPv6, network order.
struct NetAddress {
    int family; // NET_FAMILY_IPV4 or NET_FAMILY_IPV6
    unsigned char bytes[IP6_ADDRESS_SIZE];
};

// Protocol codes of SocketOpen; 1 is the one the program uses.
enum {
    SOCKET_PROTOCOL_TCP = 1,
    SOCKET_PROTOCOL_UDP = 2,
    SOCKET_PROTOCOL_DGRAM_3 = 3,
    SOCKET_PROTOCOL_ICMP = 4,
    SOCKET_PROTOCOL_DGRAM_5 = 5,
    SOCKET_PROTOCOL_DGRAM_6 = 6,
    SOCKET_PROTOCOL_RAW = 10
};

// Small codes that SocketConnect takes in place of an address.
#define SOCKET_ADDRESS_BROADCAST ((const void *)1)
#define SOCKET_ADDRESS_ANY       ((const void *)2)
#define SOCKET_ADDRESS_NONE      ((const void *)3)

// Field sizes of the URL record.
enum {
    URL_TEXT_SIZE = 320, // so a URL has at most 319 characters
    URL_SCHEME_SIZE = 11,
    URL_SCHEME_LONGEST = URL_SCHEME_SIZE - 1,
    URL_HOST_SIZE = 121,
    URL_USER_SIZE = 81,
    URL_PASSWORD_SIZE = 80,
    URL_PATH_SIZE = URL_TEXT_SIZE,
    URL_QUERY_SIZE = URL_TEXT_SIZE,
    URL_FILE_NAME_SIZE = URL_TEXT_SIZE,
    URL_SHOWN_SIZE = URL_TEXT_SIZE + 3 // "***" for user information that may be empty
};

// A URL taken apart once (SplitUrl): everything that connects to its host,
// names that host and asks it for something comes from here.
struct Url {
    char text[URL_TEXT_SIZE];     // the URL as given
    char shown[URL_SHOWN_SIZE];   // the URL as logged: any user information is "***"
    char scheme[URL_SCHEME_SIZE]; // as written before "://"; empty when none
    char user[URL_USER_SIZE];     // the user information before the host, if any
    char password[URL_PASSWORD_SIZE];
    char host[URL_HOST_SIZE];          // an IPv6 address without the brackets it is written in
    int port;                          // the URL's, else its scheme's; 0 when neither names one
    char path[URL_PATH_SIZE];          // from the '/' that ends the host up to '?' or '#'; may be empty
    char query[URL_QUERY_SIZE];        // from '?' up to '#', the '?' included; empty when none
    char fileName[URL_FILE_NAME_SIZE]; // the path's text after its last '/'
    int cut;                           // 1 when the URL did not fit the fields
};

struct TlsSession;

struct NetSocket {
    int cancelRequested; // 1 stops the wait in progress before its next slice
    SocketHandle handle;
    int receiveTimeoutMs;
    // The limit of the waits before the first byte arrives; 0 for
    // receiveTimeoutMs.
    int firstReceiveTimeoutMs;
    int receivedAny; // a receive has brought bytes
    int connectTimeoutMs;
    int protocol;
    int family;      // of the open handle: NET_FAMILY_IPV4 or NET_FAMILY_IPV6
    NetAddress peer; // what it is connected to
    int peerPort;    // host order
    TlsSession *tls; // the TLS session over the connection (basalt/tls.h), or null
};

struct HostAddress {
    char name[HOST_NAME_SIZE];
    unsigned char address[IP_ADDRESS_SIZE];      // the first IPv4 address, network order; zeros when none
    NetAddress addresses[HOST_ADDRESS_CAPACITY]; // every address, in the order the system gives them
    int addressCount;
    int port; // host order; 0 = none
};

// Winsock's select set: a count and room for 64 handles.
struct SocketSet {
    unsigned int count;
    SocketHandle handles[SOCKET_SET_CAPACITY];
};

/* socket_win32.cpp */

int NetStartup(void);
int NetShutdown(void);
int NetLastError(const NetSocket *socket);
const char *NetErrorText(const NetSocket *socket);

void SocketSetClear(SocketSet *set);
int SocketSetAdd(SocketSet *set, const NetSocket *socket);
int SocketSetContains(const SocketSet *set, const NetSocket *socket);
// Called before each piece of every wait, pieces of at most SOCKET_POLL_MS
// while a hook is set, so that the caller's windows stay alive; a result of
// 1 cancels the wait as cancelRequested does. Null for none.
typedef int (*SocketWaitHook)(void);
enum { SOCKET_POLL_MS = 50 };
void SocketSetWaitHook(SocketWaitHook hook);
// 1 when the hook (if one is set) asks the waits to stop: what tells a
// cancelled exchange from a failed one.
int SocketWaitHookCancels(void);
int SocketWait(SocketSet *readSet, SocketSet *writeSet, SocketSet *exceptSet, NetSocket *socket, int limitMs,
               int *readyCount);

void SocketCreate(NetSocket **socket);
void SocketDestroy(NetSocket **socket);
int SocketOpen(NetSocket *socket, int protocol);
// SocketOpen for the address family of the address it will connect to.
int SocketOpenFamily(NetSocket *socket, int protocol, int family);
int SocketClose(NetSocket *socket);
int SocketSetBlocking(NetSocket *socket, int mode);
int SocketShutdown(NetSocket *socket);
int SocketConnect(NetSocket *socket, const void *address, int port);
// The same for an address of either family, on a socket opened for it.
int SocketConnectAddress(NetSocket *socket, const NetAddress *address, int port);
int SocketSend(NetSocket *socket, const void *bytes, int length, int *sent);
int SocketReceive(NetSocket *socket, void *buffer, int capacity, int *received);

// The name's addresses: a dotted quad as it is, else the system's answer
// (getaddrinfo where the system has it, IPv4 and IPv6; else gethostbyname).
// The system's look-up runs on a thread of its own, so that the wait hook
// keeps the windows alive meanwhile and may end the wait; 0 then, as for a
// name that has no address, and the record is left as it was.
int ResolveHost(HostAddress *host, const char *name);
// The URL's host resolved, with the URL's port.
int ResolveUrlHost(HostAddress *host, const Url *url);
int GetLocalHost(HostAddress *host);

/* socket.cpp */

// The text of a Winsock error number; an unknown one is logged.
const char *NetErrorTextOf(int error);
// One slice of a timed wait: a second while a second or more is left, else
// the rest; the remaining time goes down by a second.
void SocketWaitSlice(int *remainingMs, long *seconds, long *microseconds);
// The four address bytes of SocketConnect's address argument.
void SocketAddressBytes(const void *address, unsigned char bytes[IP_ADDRESS_SIZE]);

int ParseDottedQuad(const char *text, unsigned char address[IP_ADDRESS_SIZE]);
// An address as the log shows it: dotted for IPv4, in brackets with its
// longest run of zero groups shortened to "::" for IPv6.
int NetAddressText(const NetAddress *address, char *text, int size);
// Adds an address to the host's list (a full list takes no more); the first
// IPv4 one is also its address.
int HostAddressAdd(HostAddress *host, const NetAddress *address);
// Fills the record from the URL text; 0 (the fields cut) when it does not
// fit them.
int SplitUrl(const char *url, Url *record);
// The port a scheme implies ("http" 80, "https" 443, ...); 0 for none known.
int SchemeDefaultPort(const char *scheme);

// TLS over the socket layer, through the system's own provider (SChannel,
// from the system folder's secur32.dll): the handshake for a host name with
// TLS 1.2 or 1.3 only, the program's own check of the server's certificate
// (chain and host name, through crypt32.dll), records sent and received
// through the socket's timed waits, and the client's close_notify. The
// receive buffer's bookkeeping needs no Win32 and builds natively too.
#pragma once
#include "basalt/socket.h"
#include <stdint.h>

enum {
    TLS_INBOX_SIZE = 1 << 18, // room for many records of up to 16 KiB and their framing
    TLS_HOST_SIZE = URL_HOST_SIZE
};

// The encrypted bytes received and not yet decrypted, and the plain bytes
// decrypted in place and not yet delivered: [plainAt, plainAt + plainLength)
// and [start, end) of bytes.
struct TlsInbox {
    char *bytes;
    int size;
    int start;
    int end;
    int plainAt;
    int plainLength;
};

// One session on a connected socket; the handles are SChannel's.
struct TlsSession {
    uintptr_t credentials[2];
    uintptr_t context[2];
    int contextMade; // the provider holds a context to delete
    int established; // the handshake completed
    int headerSize;
    int trailerSize;
    int maximumMessage;
    char *record; // one outgoing record: header, up to maximumMessage bytes, trailer
    int recordSize;
    TlsInbox inbox;
    int peerClosed;      // the server's close_notify arrived
    int protocolRefused; // the server and the system share no protocol or cipher
    char host[TLS_HOST_SIZE];
};

// Where the next bytes from the socket go: the undecrypted bytes move to the
// buffer's start when no plain bytes wait. 0 when there is no room.
int TlsInboxRoom(TlsInbox *inbox, char **at, int *room);
// A record decrypted in place from [start, end): its plain bytes, and the
// count of bytes behind it that belong to the next records.
void TlsInboxDecrypted(TlsInbox *inbox, const char *plain, int plainLength, int extraLength);
// The provider took the bytes of [start, end) but the last extraLength.
void TlsInboxConsumed(TlsInbox *inbox, int extraLength);
// Copies up to capacity waiting plain bytes out; the count copied.
int TlsInboxDeliver(TlsInbox *inbox, void *buffer, int capacity);

// Why a session was refused: the server's certificate, or a protocol (a
// version or cipher) that the server and the system do not share.
enum { TLS_REFUSED_CERTIFICATE = 1, TLS_REFUSED_PROTOCOL = 2 };

// Makes the handshake for host on the connected socket and checks the
// server's certificate for that name. 1 with the session on the socket;
// 0 when it failed (logged), *refused TLS_REFUSED_CERTIFICATE when the
// cause was the certificate (then only the close_notify followed the
// handshake, never a byte of a request), TLS_REFUSED_PROTOCOL when it was
// the protocol, else 0.
int TlsStart(NetSocket *socket, const char *host, int *refused);
// Sends all bytes through the socket's session, or plainly when it has none;
// 0 when the connection failed, timed out or was cancelled.
int TlsSendAll(NetSocket *socket, const void *bytes, int length);
// SocketReceive through the socket's session, or plainly when it has none:
// 1 only with plain bytes, 0 at the end (the server's close or close_notify),
// a time-out, a cancel or an error.
int TlsReceive(NetSocket *socket, void *buffer, int capacity, int *received);
// Sends the client's close_notify (unless the server closed first) and ends
// the session; 1 also for a socket without one.
void TlsEnd(NetSocket *socket);

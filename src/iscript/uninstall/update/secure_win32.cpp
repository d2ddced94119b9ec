// HTTPS connections of the request client: the CONNECT tunnel through the
// proxy, and the TLS session for the URL's host with its certificate check,
// made before a byte of the request goes out.
#include "iscript/uninstall/update/http.h"
#include "basalt/diag.h"
#include "basalt/text.h"
#include "basalt/tls.h"

enum { ANSWER_SHOWN_LIMIT = 80 };

// Reads the proxy's answer up to its blank line: 1 when it begins with a 2xx
// status line. The server behind it has not spoken yet, so nothing may
// follow the answer.
static int TunnelAccepted(NetSocket *socket, char *buffer, int capacity)
{
    ResponseHeader header = {};
    int bodyOffset = 0, bodyLength = 0;
    while (header.collected < capacity - 1) {
        int received;
        if (!SocketReceive(socket, buffer + header.collected, capacity - 1 - header.collected, &received))
            break;
        buffer[header.collected + received] = 0;
        if (ResponseHeaderTake(&header, buffer, received, &bodyOffset, &bodyLength))
            return bodyLength == 0 && header.statusLine && header.status >= 200 && header.status <= 299;
    }
    buffer[header.collected] = 0;
    return 0;
}

// Asks the proxy for a tunnel to the URL's host and port: 1 when it is open.
static int OpenTunnel(NetSocket *socket, const char *url, const char *userAgent, char *buffer, int capacity)
{
    char host[URL_HOST_SIZE];
    int port, length;
    HttpUrlHost(url, host, &port);
    if (!HttpFormatConnect(buffer, capacity, host, port, userAgent, &length))
        return 0;
    if (!TlsSendAll(socket, buffer, length)) {
        LogPrint("Unable to output tunnel request (%s)\n", NetErrorText(socket));
        return 0;
    }
    if (TunnelAccepted(socket, buffer, capacity)) {
        LogPrint("Tunnel open to '%s:%d'\n", host, port);
        return 1;
    }
    const char *end;
    int shown = FindChar(buffer, '\r', &end) ? (int)(end - buffer) : TextLength(buffer);
    if (shown > ANSWER_SHOWN_LIMIT)
        shown = ANSWER_SHOWN_LIMIT;
    LogPrint("Proxy refused the tunnel to '%s:%d' (%.*s)\n", host, port, shown, buffer);
    return 0;
}

int HttpSecureConnection(NetSocket *socket, const char *url, int viaProxy, const char *userAgent,
                         char *buffer, int capacity, int *certificateRefused)
{
    *certificateRefused = 0;
    if (viaProxy && !OpenTunnel(socket, url, userAgent, buffer, capacity))
        return 0;
    char host[URL_HOST_SIZE];
    int port;
    HttpUrlHost(url, host, &port);
    return TlsStart(socket, host, certificateRefused);
}

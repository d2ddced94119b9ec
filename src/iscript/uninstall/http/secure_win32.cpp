// HTTPS connections of the client: the CONNECT tunnel through the proxy,
// and the TLS session for the URL's host with its certificate check, made
// before a byte of the request goes out.
#include "iscript/uninstall/http/http.h"
#include "basalt/diag.h"
#include "basalt/text.h"
#include "basalt/tls.h"

enum { ANSWER_SHOWN_LIMIT = 80 };

// The proxy's answer ends at its header: the server behind it has not
// spoken yet.
static int TakeTunnelAnswer(void *context, const ResponseReader *reader, const char *body, int length)
{
    (void)context, (void)body, (void)length;
    return !reader->header.complete;
}

// A 2xx status line, and nothing after the answer.
static int TunnelAnswerAccepted(void *context, const ResponseReader *reader)
{
    (void)context;
    const ResponseHeader *header = &reader->header;
    return header->complete && reader->held == header->collected && header->statusLine &&
           header->status >= 200 && header->status <= 299;
}

static int ReceivePlain(void *source, char *buffer, int capacity, int *received)
{
    return SocketReceive((NetSocket *)source, buffer, capacity, received);
}

// Asks the proxy for a tunnel to the URL's host and port: 1 when it is open.
static int OpenTunnel(NetSocket *socket, const Url *url, const char *userAgent, char *buffer, int capacity)
{
    int length;
    if (!HttpFormatConnect(buffer, capacity, url, userAgent, &length))
        return 0;
    if (!TlsSendAll(socket, buffer, length)) {
        LogPrint("Unable to output tunnel request (%s)\n", NetErrorText(socket));
        return 0;
    }
    const ResponseSink sink = {TakeTunnelAnswer, TunnelAnswerAccepted, NULL, 1};
    ResponseReader reader;
    if (ResponseRead(&reader, buffer, capacity, ReceivePlain, socket, &sink)) {
        LogPrint("Tunnel open to '%s:%d'\n", url->host, url->port);
        return 1;
    }
    const char *end;
    int shown = FindChar(buffer, '\r', &end) ? (int)(end - buffer) : TextLength(buffer);
    if (shown > ANSWER_SHOWN_LIMIT)
        shown = ANSWER_SHOWN_LIMIT;
    LogPrint("Proxy refused the tunnel to '%s:%d' (%.*s)\n", url->host, url->port, shown, buffer);
    return 0;
}

int HttpSecureConnection(NetSocket *socket, const Url *url, int viaProxy, const char *userAgent, char *buffer,
                         int capacity, int *refused)
{
    *refused = 0;
    if (viaProxy && !OpenTunnel(socket, url, userAgent, buffer, capacity))
        return 0;
    return TlsStart(socket, url->host, refused);
}

// One HTTP/1.0 exchange on a fresh connection: made directly or through
// the proxy that the user's Internet settings name (over TLS for an
// "https://" URL), the request sent, the response read into the caller's
// sink, and the connection ended; its outcome in a result record.
#include "iscript/uninstall/http/http.h"
#include "basalt/diag.h"
#include "basalt/text.h"
#include "basalt/tls.h"

static void Progress(const HttpRequest *request, double percent)
{
    if (request->progress)
        request->progress(percent);
}

// 1 and the proxy's record when useProxy is 1 and the settings name one for
// the URL; logs which it is (without the proxy's credentials).
static int ReadProxy(const Url *url, int useProxy, char *proxy, Url *proxyUrl)
{
    int enable = 0;
    if (useProxy == 1 && HttpLookUpProxy(url, proxy, &enable)) {
        char shown[HTTP_PROXY_SIZE];
        HttpProxyForLog(proxy, shown, sizeof shown);
        LogPrint("Proxy Enabled (0x%.8X) : %s\n", (unsigned int)enable, shown);
        SplitUrl(proxy, proxyUrl);
        return 1;
    }
    proxy[0] = 0;
    LogPrint("Proxy Disabled (0x%.8X) : None\n", (unsigned int)enable);
    return 0;
}

static void EndConnection(NetSocket **socket)
{
    TlsEnd(*socket);
    SocketShutdown(*socket);
    SocketClose(*socket);
    SocketDestroy(socket);
}

// Connects to the URL's host (or the proxy) and, for "https://", makes the
// TLS session; *socket stays null when that fails.
static int Connect(const HttpRequest *request, const Url *url, int *viaProxy, NetSocket **socket,
                   int *tlsRefused)
{
    *socket = NULL;
    char hostPart[HTTP_TARGET_SIZE];
    HttpHostPart(url, hostPart, sizeof hostPart);
    Progress(request, 20);
    LogPrint("Contacting '%s' '%s%s'\n", hostPart, url->path, url->query);

    char proxy[HTTP_PROXY_SIZE];
    Url proxyUrl;
    *viaProxy = ReadProxy(url, request->useProxy, proxy, &proxyUrl);
    HostAddress host;
    if (!ResolveUrlHost(&host, *viaProxy ? &proxyUrl : url)) {
        char shown[HTTP_PROXY_SIZE];
        HttpProxyForLog(proxy, shown, sizeof shown);
        LogPrint("Unable to get machine for URL '%s'\n", *viaProxy ? shown : url->shown);
        return 0;
    }

    Progress(request, 40);
    NetSocket *connection = NULL;
    // The name's addresses in the system's order, one connection at a time,
    // until one connects or the user cancels.
    for (int i = 0; i < host.addressCount && !connection; i++) {
        SocketCreate(&connection);
        SocketOpenFamily(connection, SOCKET_PROTOCOL_TCP, host.addresses[i].family);
        if (*viaProxy) {
            connection->connectTimeoutMs = HTTP_PROXY_TIMEOUT_MS;
            connection->firstReceiveTimeoutMs = HTTP_PROXY_TIMEOUT_MS;
        }
        if (!SocketConnectAddress(connection, &host.addresses[i], host.port)) {
            char shown[NET_ADDRESS_TEXT_SIZE];
            NetAddressText(&host.addresses[i], shown, sizeof shown);
            LogPrint("Unable to connect to machine %s:%d for URL '%s'\n", shown, host.port, url->shown);
            SocketClose(connection);
            SocketDestroy(&connection);
            if (SocketWaitHookCancels())
                return 0;
        }
    }
    if (!connection)
        return 0;
    if (HttpIsSecure(url) && !HttpSecureConnection(connection, url, *viaProxy, request->userAgent,
                                                   request->buffer, request->capacity, tlsRefused)) {
        EndConnection(&connection);
        return 0;
    }
    *socket = connection;
    return 1;
}

// The header, then the body (if any).
static int SendRequest(const HttpRequest *request, const Url *url, NetSocket *socket, int viaProxy)
{
    int length;
    // Through a tunnel the server itself reads the request.
    if (!HttpFormatRequest(request->buffer, request->capacity, url, viaProxy && !HttpIsSecure(url),
                           request->method, request->userAgent, request->bodyLength, &length)) {
        LogPrint("Request header too long for '%s'\n", url->shown);
        return 0;
    }
    // A request with a body waits for its answer as long through the proxy
    // as directly: given up early, it would be sent a second time, directly,
    // while the server may still be storing the first.
    if (request->body)
        socket->firstReceiveTimeoutMs = 0;
    if (!TlsSendAll(socket, request->buffer, length)) {
        LogPrint("Unable to output header (%s)\n", NetErrorText(socket));
        return 0;
    }
    if (request->body && !TlsSendAll(socket, request->body, request->bodyLength)) {
        LogPrint("Unable to output Encode (%s)\n", NetErrorText(socket));
        return 0;
    }
    Progress(request, 60);
    return 1;
}

static int ReceiveFromSocket(void *source, char *buffer, int capacity, int *received)
{
    return TlsReceive((NetSocket *)source, buffer, capacity, received);
}

// One request on one connection to url; its outcome in *result, the
// reader's record of the response in *reader.
static int ExchangeOnce(const HttpRequest *request, const Url *url, ResponseReader *reader,
                        HttpResult *result)
{
    result->outcome = HTTP_UNREACHABLE;
    result->status = 0;
    result->refusal = REFUSAL_STATUS;
    NetSocket *socket = NULL;
    int viaProxy = 0, tlsRefused = 0, done = 0;
    ResponseReader start = {};
    *reader = start;
    if (HttpUrlUsable(url) && Connect(request, url, &viaProxy, &socket, &tlsRefused)) {
        if (SendRequest(request, url, socket, viaProxy))
            done = ResponseRead(reader, request->buffer, request->capacity, ReceiveFromSocket, socket,
                                request->sink);
        EndConnection(&socket);
    }
    result->status = reader->header.status;
    if (done)
        result->outcome = HTTP_DONE;
    else if (SocketWaitHookCancels())
        result->outcome = HTTP_CANCELLED;
    else if (tlsRefused == TLS_REFUSED_CERTIFICATE)
        result->outcome = HTTP_UNVERIFIED_CERTIFICATE;
    else if (tlsRefused == TLS_REFUSED_PROTOCOL) {
        result->outcome = HTTP_REFUSED;
        result->refusal = REFUSAL_TLS_PROTOCOL;
    } else if (viaProxy && !HttpIsSecure(url) && ResponseFromProxy(&reader->header, request->body != NULL)) {
        // A tunnel's answers are the server's; a plain request's may be
        // the proxy's own, and then the server was not reached.
        LogPrint("Proxy did not pass the request on (%d)\n", result->status);
        result->outcome = HTTP_UNREACHABLE;
    } else if (reader->end == RESPONSE_REDIRECT || ResponseRefuses(&reader->header, &result->refusal))
        result->outcome = HTTP_REFUSED;
    else if (reader->received)
        result->outcome = HTTP_SERVER_ERROR;
    return done;
}

// 1 when text is one of the count URLs asked for before.
static int AskedBefore(const char asked[][URL_TEXT_SIZE], int count, const char *text)
{
    for (int i = 0; i < count; i++)
        if (TextEqualNoCase(asked[i], text))
            return 1;
    return 0;
}

// A redirect is followed on a fresh connection, up to HTTP_REDIRECTS_MOST
// times and never back to a URL asked for before; one that is not followed
// ends the exchange as a refusal.
int HttpExchange(const HttpRequest *request, HttpResult *result)
{
    CHECK_POINTER(request->url);
    CHECK_POINTER(request->buffer);
    Progress(request, 0);
    int post = TextEqual(request->method, "POST");
    Url urls[2];
    char asked[HTTP_REDIRECTS_MOST + 1][URL_TEXT_SIZE];
    const Url *url = request->url;
    ResponseReader reader;
    for (int hop = 0;; hop++) {
        TextCopyBounded(asked[hop], url->text, URL_TEXT_SIZE);
        if (ExchangeOnce(request, url, &reader, result) || reader.end != RESPONSE_REDIRECT ||
            result->outcome == HTTP_CANCELLED)
            break;
        result->refusal = REFUSAL_REDIRECT;
        if (reader.header.locationCut) {
            LogPrint("Redirect (status %d) to a Location too long\n", result->status);
            break;
        }
        Url *next = &urls[hop % 2];
        if (!HttpResolveRedirect(url, reader.header.location, post, result->status, next))
            break;
        if (AskedBefore(asked, hop + 1, next->text)) {
            LogPrint("Redirect loop at '%s'\n", next->shown);
            break;
        }
        if (hop == HTTP_REDIRECTS_MOST) {
            LogPrint("More than %d redirects, the last to '%s'\n", HTTP_REDIRECTS_MOST, next->shown);
            break;
        }
        LogPrint("Redirected (status %d) to '%s'\n", result->status, next->shown);
        url = next;
    }
    return result->outcome == HTTP_DONE;
}

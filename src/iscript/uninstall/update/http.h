// The HTTP/1.0 request client of the update and the registration: one
// request on a fresh connection, directly or through the proxy of the
// Internet settings, over TLS for "https://" URLs (through a CONNECT tunnel
// when there is a proxy), the attempts a request is given, and the response
// header as its chunks arrive. The texts (request header, proxy entries,
// user agent, CONNECT request, response header) need no Win32 and build
// natively too.
#pragma once
#include "basalt/socket.h"
#include "iscript/iscript.h"

enum {
    HTTP_URL_SIZE = 320,
    HTTP_PROXY_SIZE = 120,
    USER_AGENT_SIZE = 160,
    HTTP_HOST_LINE_SIZE = URL_HOST_SIZE + 8 // the host name, ':' and a port
};

// What an exchange came to: failed (worth another attempt), done, refused
// (no attempt can help; the caller tells the user why), cancelled by the
// user from the progress window, or refused for the server's certificate.
enum { HTTP_FAILED = 0, HTTP_DONE = 1, HTTP_REFUSED = 2, HTTP_CANCELLED = 3, HTTP_UNVERIFIED = 4 };

/* http_win32.cpp */

// Connects (through the proxy of the Internet settings when useProxy is 1)
// and writes the request header into buffer; the caller owns the socket.
int HttpBeginRequest(const char *url, const char *userAgent, const char *method, int contentLength,
                     int useProxy, NetSocket **socket, char *buffer, int capacity, int *headerLength);
// A GET with the user agent made from agentPrefix, its header sent and the
// progress at 60: 1 when the response is to be read. On 0 *socket is null
// when no connection was made, else the connection still to be ended.
int HttpGet(const char *url, const char *agentPrefix, int useProxy, NetSocket **socket, char *buffer,
            int capacity);
// Ends the TLS session (if any), shuts the connection down, closes and
// destroys the socket.
int HttpEndRequest(NetSocket **socket);

// One exchange with a server, through the proxy (useProxy 1) or directly;
// gives HTTP_FAILED, HTTP_DONE or HTTP_REFUSED.
typedef int (*HttpAttempt)(InstallScript *script, const char *url, int useProxy, char *buffer, int capacity);
// 1 when the Internet settings name a proxy for the URL's scheme.
int HttpProxyConfigured(const char *url);
// Phase 0 through the proxy (only when one is configured), phase 1 direct,
// phase 2 the retry question (with the title) whose Yes repeats the direct
// attempt; each phase logged with phaseFormat. Meanwhile the network's
// waits keep the windows alive and the progress window shows Cancel. The
// outcome of the last attempt; HTTP_CANCELLED when the user cancelled,
// HTTP_UNVERIFIED (told here, and not tried again) when the server's
// certificate failed the check.
int HttpAttempts(const char *phaseFormat, const char *retryQuestion, const char *title, HttpAttempt attempt,
                 InstallScript *script, const char *url, char *buffer, int capacity);

/* http.cpp */

// hostPart: scheme, "://" and host name followed by '/', without a port;
// path: from the first '/' after the host. Both hold HTTP_URL_SIZE bytes;
// 0 (both empty) for a URL too long for them.
int HttpSplitTarget(const char *url, char *hostPart, char *path);
// The "Host" line's value: the URL's host name, with ":port" when the URL
// names a port other than its scheme's. 0 when there is no host name.
int HttpHostLine(const char *url, char *host, int size);
// Cuts a "ProxyServer" text to the entry named entryName ("http=" or
// "https="), else to its first entry; empty when that entry is another
// protocol's.
int HttpProxyEntry(char *proxy, const char *entryName);
// The proxy text with any user name and password replaced, for the log.
int HttpProxyForLog(const char *proxy, char *text, int size);
// 0 when the header does not fit the capacity.
int HttpFormatHeader(char *buffer, int capacity, const char *method, const char *target,
                     const char *userAgent, const char *host, int contentLength, int *length);
// prefix holds one %s for the program name; the maker's host and ")" follow.
int HttpUserAgent(char *text, int size, const char *prefix, const char *programName);

/* secure.cpp */

// 1 for a URL whose scheme is "https", in any case.
int HttpIsSecure(const char *url);
// The host name of a URL (URL_HOST_SIZE bytes) and its port, the scheme's
// when the URL names none.
int HttpUrlHost(const char *url, char *host, int *port);
// The CONNECT request for host:port (and the user agent when given); 0 when
// it does not fit the capacity.
int HttpFormatConnect(char *buffer, int capacity, const char *host, int port, const char *userAgent,
                      int *length);

/* secure_win32.cpp */

// On the connected socket, through a tunnel when it leads to the proxy, the
// TLS session for the URL's host with its certificate checked (basalt/tls.h);
// the buffer holds the exchange with the proxy. 0 when it failed (logged),
// *certificateRefused 1 when the certificate was the cause.
int HttpSecureConnection(NetSocket *socket, const char *url, int viaProxy, const char *userAgent,
                         char *buffer, int capacity, int *certificateRefused);

/* response.cpp */

struct ResponseHeader {
    int collected;     // header bytes gathered at the buffer's start
    int complete;      // the blank line after the header was seen
    int statusLine;    // the header begins with a status line ("HTTP/...")
    int status;        // its code; 0 when it names none
    int lengthFound;   // a "Content-Length:" field was there
    int lengthBad;     // one that is no single number of at most 2^31 - 1
    int contentLength; // its value; 0 when none or bad
};

// Takes a chunk of chunkLength bytes received at buffer + collected. 0 while
// the header is not complete (the chunk joins it); else 1 with the body
// bytes of the chunk at buffer + *bodyOffset.
int ResponseHeaderTake(ResponseHeader *header, const char *buffer, int chunkLength, int *bodyOffset,
                       int *bodyLength);
// 1 when text begins with a status line, its code in *status (0 when it
// names none).
int ResponseStatus(const char *text, int length, int *status);
// A complete header that may be used: no status line (an old server) or a
// 2xx one, and no bad length. Otherwise logs why and gives 0.
int ResponseAcceptable(const ResponseHeader *header);

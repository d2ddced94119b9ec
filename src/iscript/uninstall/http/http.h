// The HTTP/1.0 client of the update and the registration: one request on a
// fresh connection to the host of a URL record (basalt/socket.h), directly
// or through the proxy of the Internet settings, over TLS for "https://"
// URLs (through a CONNECT tunnel when there is a proxy); the one reader of
// every response, which hands the body to the caller's sink; and the
// attempts a request is given. An exchange ends in an outcome; what to ask
// or tell the user about it is the caller's. Everything but the connection
// needs no Win32 and builds natively too.
#pragma once
#include "basalt/socket.h"

enum {
    HTTP_PROXY_SIZE = 120,
    HTTP_PROXY_OVERRIDE_SIZE = 1024,
    // The limit of the wait for a proxy's connection and for its first
    // answer byte: one that accepts and never answers costs no more.
    HTTP_PROXY_TIMEOUT_MS = 15000,
    USER_AGENT_SIZE = 160,
    HTTP_HOST_LINE_SIZE = URL_HOST_SIZE + 10, // the host name (an IPv6 address in brackets), ':' and a port
    // The path and query may grow threefold as they are percent-encoded.
    HTTP_TARGET_SIZE = URL_SCHEME_SIZE + 3 + HTTP_HOST_LINE_SIZE + 3 * (URL_PATH_SIZE + URL_QUERY_SIZE),
    HTTP_PORT_LARGEST = 65535,
    HTTP_CODING_SIZE = 40,
    HTTP_REDIRECTS_MOST = 5,
    HTTP_CHUNK_LINE_LIMIT = 1024 // a chunk's size line, and the trailer after the last chunk
};

// What an exchange came to. The server could not be reached (no
// connection, the request not sent, no answer, a proxy that did not pass
// the request on) or its answer broke off or
// cannot be used: both are worth another attempt. Done; the caller
// refused the URL (a name it may not save under, a plain download after a
// secure check), the user cancelled, the server's
// certificate failed the check, or the server refused (an error status, a
// redirect that is not followed, a coding the client cannot read, a TLS
// protocol the system does not share): no further attempt can help.
enum {
    HTTP_UNREACHABLE = 0,
    HTTP_SERVER_ERROR = 1,
    HTTP_DONE = 2,
    HTTP_REFUSED_NAME = 3,
    HTTP_CANCELLED = 4,
    HTTP_UNVERIFIED_CERTIFICATE = 5,
    HTTP_REFUSED = 6
};

// Why a server refused (HTTP_REFUSED).
enum { REFUSAL_STATUS = 0, REFUSAL_REDIRECT = 1, REFUSAL_CODING = 2, REFUSAL_TLS_PROTOCOL = 3 };

struct HttpResult {
    int outcome;
    int status;  // the server's status code, when an answer had one; else 0
    int refusal; // REFUSAL_STATUS ... for HTTP_REFUSED
};

/* response.cpp */

struct ResponseHeader {
    int collected;                 // header bytes gathered at the buffer's start
    int complete;                  // the blank line after the header was seen
    int statusLine;                // the bytes so far begin with a status line ("HTTP/...")
    int status;                    // its code once complete; 0 when it names none
    int lengthFound;               // a "Content-Length:" field was there (and no chunked coding)
    int lengthBad;                 // one that is no single number of at most 2^31 - 1
    int contentLength;             // its value; 0 when none or bad
    int chunked;                   // "Transfer-Encoding: chunked": the body comes in chunks
    int codingRefused;             // another transfer coding, or a content coding but "identity"
    char coding[HTTP_CODING_SIZE]; // the coding refused, for the log
    int locationFound;             // a "Location:" field was there
    int locationCut;               // one too long for its room
    char location[URL_TEXT_SIZE];  // its value, blanks around it left out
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
// 2xx one, no bad length and no coding refused. Otherwise logs why and
// gives 0.
int ResponseAcceptable(const ResponseHeader *header);
// 1 for a complete header by which the server refuses the request: a
// status other than 2xx, or a coding the client cannot read; its kind in
// *refusal (REFUSAL_STATUS, REFUSAL_CODING).
int ResponseRefuses(const ResponseHeader *header, int *refusal);
// 1 for a complete header with a status that a proxy gives of its own
// when it did not pass a plain request on: 407 (it wants credentials); for
// a request without a body also 502 or 504, which a proxy gives as well
// when the server took the request and answered badly or late, so that a
// request with a body (a registration) is never sent a second time.
int ResponseFromProxy(const ResponseHeader *header, int hasBody);
// 1 for a redirect the client may follow: 301, 302, 303, 307 or 308 with
// a Location.
int ResponseRedirects(const ResponseHeader *header);
// 1 once bodyLength body bytes complete the length that the header announced.
int ResponseBodyComplete(const ResponseHeader *header, long long bodyLength);

// The state of a chunked body across receives.
struct ChunkDecoder {
    int state;
    long long size;    // the chunk's size as read, then its bytes still to come
    int digits;        // hex digits of the size line so far
    int lineLength;    // bytes of the size line, or of the trailer, so far
    int trailerLineAt; // where the trailer's current line began
};
// Decodes the length bytes at bytes in place: the chunks' data, without
// their framing, moved to bytes, *decoded of them. 0 at a framing error (a
// size that is no hex number or above 2^31 - 1, a size line or trailer
// over HTTP_CHUNK_LINE_LIMIT, a missing CRLF), logged, with *decoded the
// data before it. Bytes after the last chunk's trailer are left out.
int ChunkDecode(ChunkDecoder *decoder, char *bytes, int length, int *decoded);
// 1 once the last chunk and its trailer have come.
int ChunkDecodeDone(const ChunkDecoder *decoder);

// Where the reader's bytes come from: one receive of up to capacity bytes,
// 1 with bytes, 0 at the end (close, time-out, cancel or error).
typedef int (*ResponseReceive)(void *source, char *buffer, int capacity, int *received);

// Why a read ended: the source ended, the buffer filled, the body was
// complete, the sink stopped, the chunks broke off or broke their framing,
// or the header redirects (ResponseRedirects; no body handed on).
enum {
    RESPONSE_CLOSED = 0,
    RESPONSE_FULL = 1,
    RESPONSE_COMPLETE = 2,
    RESPONSE_STOPPED = 3,
    RESPONSE_BROKEN = 4,
    RESPONSE_REDIRECT = 5
};

struct ResponseReader {
    ResponseHeader header;
    char *buffer;
    int capacity; // one byte of it always stays free for the terminating NUL
    int held;     // bytes kept at the buffer's start
    int chunkAt;  // where the last receive's bytes begin
    int chunkLength;
    long long body;   // body bytes taken (decoded), never more than an announced length
    int bodyComplete; // the announced length, or the last chunk, has arrived
    ChunkDecoder chunks;
    int received; // some receive brought bytes
    int end;      // RESPONSE_CLOSED ... RESPONSE_STOPPED
};

// What the caller makes of a response. take is called after every receive
// with that receive's body bytes (none while the header is incomplete): 1
// reads on, 0 stops. judge, after the read: 1 when the response is what
// was asked for. With keepBody the body stays in the buffer behind the
// header; without, every receive after the header reuses the room behind it.
struct ResponseSink {
    int (*take)(void *context, const ResponseReader *reader, const char *body, int length);
    int (*judge)(void *context, const ResponseReader *reader);
    void *context;
    int keepBody;
};

// Receives into buffer until the source ends, the buffer is full, the
// announced body is complete or the sink stops; the buffer's bytes stay
// NUL-terminated. An interim (1xx) answer before the header is left out; a
// chunked body is decoded in place. 1 when the sink judges the response
// good; 0 without asking it when the chunks broke or the header redirects.
int ResponseRead(ResponseReader *reader, char *buffer, int capacity, ResponseReceive receive, void *source,
                 const ResponseSink *sink);

/* http.cpp */

// 1 for an outcome that another attempt might change.
int HttpWorthRetrying(const HttpResult *result);
// A URL the client will ask for: it fit its record, names a host and a
// port from 1 to 65535, and holds no control byte. Otherwise logs why and
// gives 0.
int HttpUrlUsable(const Url *url);
// The record's host as a request names it: an IPv6 address in brackets.
int HttpHostName(const Url *url, char *host, int size);
// The "Host" line's value: the record's host (as HttpHostName gives it),
// with ":port" when its port is not its scheme's. 0 when there is no host
// name.
int HttpHostLine(const Url *url, char *host, int size);
// text with every byte outside the URL alphabet (letters, digits,
// "-._~", the delimiters and '%') written as %XX; 0 when it does not fit.
int HttpPercentEncode(const char *text, char *encoded, int size);
// The request target: the path and query, or through a proxy (viaProxy 1)
// the scheme, the host line, the path and the query; the path and query
// percent-encoded.
int HttpRequestTarget(const Url *url, int viaProxy, char *target, int size);
// The scheme, "://" and host followed by '/', for the log.
int HttpHostPart(const Url *url, char *text, int size);
// Cuts a "ProxyServer" text to the entry named entryName ("http=" or
// "https="), else to its first entry; empty when that entry is another
// protocol's.
int HttpProxyEntry(char *proxy, const char *entryName);
// The proxy text with any user name and password replaced, for the log.
int HttpProxyForLog(const char *proxy, char *text, int size);
// 0 when the header does not fit the capacity.
int HttpFormatHeader(char *buffer, int capacity, const char *method, const char *target,
                     const char *userAgent, const char *host, int contentLength, int *length);
// The request header for the record: its target (viaProxy as for
// HttpRequestTarget) and Host line; 0 when there is no host or it does not
// fit the capacity.
int HttpFormatRequest(char *buffer, int capacity, const Url *url, int viaProxy, const char *method,
                      const char *userAgent, int contentLength, int *length);
// prefix holds one %s for the program name; the maker's host and ")" follow.
int HttpUserAgent(char *text, int size, const char *prefix, const char *programName);

/* redirect.cpp */

// Removes the "." and ".." segments of a path in place.
int HttpRemoveDotSegments(char *path);
// The URL that a redirect's location (the status's, for a POST when post
// is 1) leads to from current, in *next: 0 (logged) when it cannot be
// resolved or is not to be followed.
int HttpResolveRedirect(const Url *current, const char *location, int post, int status, Url *next);

/* secure.cpp */

// 1 for a URL whose scheme is "https", in any case.
int HttpIsSecure(const Url *url);
// The CONNECT request for the record's host and port (and the user agent
// when given); 0 when it does not fit the capacity.
int HttpFormatConnect(char *buffer, int capacity, const Url *url, const char *userAgent, int *length);

/* proxy.cpp */

// 1 when the host is one that a "ProxyOverride" list sends past the proxy:
// its entries are separated by ';', '*' stands for any run of characters,
// and "<local>" names every host without a dot and the loopback.
int HttpProxyBypassed(const char *overrideList, const char *host);
// 1 and the proxy's text (HTTP_PROXY_SIZE bytes) when the Internet settings
// name one for the URL's scheme (for "https://" their "https=" entry, else
// the common one) and their "ProxyOverride" does not send the URL's host
// past it; *enable is their "ProxyEnable".
int HttpLookUpProxy(const Url *url, char *proxy, int *enable);
int HttpProxyConfigured(const Url *url);

/* attempts.cpp */

// One attempt of the caller's request, through the proxy (useProxy 1) or
// directly; its outcome in *result.
typedef int (*HttpAttempt)(void *context, int useProxy, HttpResult *result);
// The caller's decision to try once more after the attempts so far failed.
typedef int (*HttpAskAgain)(void *context);
// Phase 0 through the proxy (only when one is configured and *proxyFailed
// is 0), phase 1 direct, phase 2 askAgain, whose 1 repeats the direct
// attempt; each phase logged with phaseFormat. Ends with the first outcome
// not worth retrying, or the last one when askAgain gives 0. A proxy
// attempt that failed sets *proxyFailed, the run's memory of it: the run's
// later requests go directly.
int HttpAttempts(const char *phaseFormat, const Url *url, int *proxyFailed, HttpAttempt attempt,
                 HttpAskAgain askAgain, void *context, HttpResult *result);

/* http_win32.cpp */

// Told the progress of an exchange: 0 at its start, 20 once the URL is
// taken, 40 once the host is resolved, 60 once the request is sent.
typedef int (*HttpProgress)(double percent);

struct HttpRequest {
    const Url *url;
    const char *method;    // "GET" or "POST"
    const char *userAgent; // null for no "User-Agent" line
    const char *body;      // sent after the header; null for none
    int bodyLength;
    int useProxy; // 1: through the proxy of the Internet settings, if any
    char *buffer; // the request header goes out of it, the response comes into it
    int capacity;
    const ResponseSink *sink;
    HttpProgress progress; // null for none
};

// Connects, sends the request, reads the response into the sink and ends
// the connection. HTTP_DONE when the sink judged the response good; else
// HTTP_CANCELLED when the wait hook asks to cancel,
// HTTP_UNVERIFIED_CERTIFICATE, HTTP_UNREACHABLE or HTTP_SERVER_ERROR (with
// the status).
int HttpExchange(const HttpRequest *request, HttpResult *result);

/* secure_win32.cpp */

// On the connected socket, through a tunnel when it leads to the proxy, the
// TLS session for the record's host with its certificate checked
// (basalt/tls.h); the buffer holds the exchange with the proxy. 0 when it
// failed (logged), *refused as TlsStart gives it (basalt/tls.h).
int HttpSecureConnection(NetSocket *socket, const Url *url, int viaProxy, const char *userAgent, char *buffer,
                         int capacity, int *refused);

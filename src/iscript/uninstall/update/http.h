// The HTTP/1.0 request client of the update and the registration: one
// request on a fresh connection, directly or through the proxy of the
// Internet settings, the attempts a request is given, and the response
// header as its chunks arrive. The texts (request header, proxy entry, user
// agent, response header) need no Win32 and build natively too.
#pragma once
#include "basalt/socket.h"
#include "iscript/iscript.h"

enum { HTTP_URL_SIZE = 320, HTTP_PROXY_SIZE = 120, USER_AGENT_SIZE = 160 };

/* http_win32.cpp */

// Connects (through the proxy of the Internet settings when useProxy is 1)
// and writes the request header into buffer; the caller owns the socket.
int HttpBeginRequest(const char *url, const char *userAgent, const char *method, int contentLength,
                     int useProxy, NetSocket **socket, char *buffer, int capacity, int *headerLength);
int SendAll(NetSocket *socket, const char *bytes, int length);
// A GET with the user agent made from agentPrefix, its header sent and the
// progress at 60: 1 when the response is to be read. On 0 *socket is null
// when no connection was made, else the connection still to be ended.
int HttpGet(const char *url, const char *agentPrefix, int useProxy, NetSocket **socket, char *buffer,
            int capacity);
// Shuts the connection down, closes and destroys the socket.
int HttpEndRequest(NetSocket **socket);

// One exchange with a server, through the proxy (useProxy 1) or directly.
typedef int (*HttpAttempt)(InstallScript *script, const char *url, int useProxy, char *buffer, int capacity);
// Phase 0 through the proxy, phase 1 direct, phase 2 the retry question
// (with the title) whose Yes repeats the direct attempt; each phase logged
// with phaseFormat. 1 when an attempt succeeded.
int HttpAttempts(const char *phaseFormat, const char *retryQuestion, const char *title, HttpAttempt attempt,
                 InstallScript *script, const char *url, char *buffer, int capacity);

/* http.cpp */

// hostPart: scheme, "://" and host name followed by '/', without a port;
// path: from the first '/' after the host. Both hold HTTP_URL_SIZE bytes;
// 0 (both empty) for a URL too long for them.
int HttpSplitTarget(const char *url, char *hostPart, char *path);
// Cuts a "ProxyServer" text to its "http=" entry (or its first entry).
int HttpProxyEntry(char *proxy);
// The proxy text with any user name and password replaced, for the log.
int HttpProxyForLog(const char *proxy, char *text, int size);
// 0 when the header does not fit the capacity.
int HttpFormatHeader(char *buffer, int capacity, const char *method, const char *target,
                     const char *userAgent, const char *hostPart, int contentLength, int *length);
// prefix holds one %s for the program name; the maker's host and ")" follow.
int HttpUserAgent(char *text, int size, const char *prefix, const char *programName);

/* response.cpp */

struct ResponseHeader {
    int collected;     // header bytes gathered at the buffer's start
    int complete;      // the blank line after the header was seen
    int lengthFound;   // a "Content-Length:" field was there
    int contentLength; // its value; 0 when none
};

// Takes a chunk of chunkLength bytes received at buffer + collected. 0 while
// the header is not complete (the chunk joins it); else 1 with the body
// bytes of the chunk at buffer + *bodyOffset.
int ResponseHeaderTake(ResponseHeader *header, const char *buffer, int chunkLength, int *bodyOffset,
                       int *bodyLength);

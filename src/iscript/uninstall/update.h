// The HTTP/1.0 request client and the electronic update: the version check
// with the new-version dialog, and the download, check and launch of the new
// installer. The text work (request header, version file, response header,
// file and page names) needs no Win32 and builds natively too.
#pragma once
#include "basalt/socket.h"
#include "iscript/iscript.h"

enum {
    HTTP_URL_SIZE = 320,
    HTTP_PROXY_SIZE = 120,
    USER_AGENT_SIZE = 160,
    UPDATE_BUFFER_SIZE = 1024000,
    VERSION_NAME_SIZE = 320,
    VERSION_TEXT_SIZE = 80,
    VERSION_URL_SIZE = 320,
    PRODUCT_KEY_SIZE = 2 * SCRIPT_FIELD_SIZE,
    UPDATE_QUESTION_SIZE = 120,
    UPDATE_LINE_SIZE = 80,
    UPDATE_NOTICE_SIZE = 320,
    SAVED_PATH_SIZE = 320
};

#define UPDATE_TITLE "Electronic Update..."

// The request client ---------------------------------------------------------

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

// The version file ------------------------------------------------------------

struct VersionRecord {
    char name[VERSION_NAME_SIZE];
    char newVersionText[VERSION_TEXT_SIZE];
    double versionNumber;
    char webPageUrl[VERSION_URL_SIZE];
    char downloadUrl[VERSION_URL_SIZE];
};

int ReadVersionField(const char **position, char *buffer, int size);
// Cuts text after its leading digits and dots, in place.
int ParseVersionNumber(double *number, char *text);
// Scans the whole response for the record named productKey (ASCII case
// ignored); 0 when a field is too long or the text ends first.
int ScanVersionFile(const char *text, const char *productKey, VersionRecord *record);

// The check and the dialog ----------------------------------------------------

struct UpdateOffer {
    InstallScript *script;
    const char *webPageUrl;
    const char *newVersionText;
    char downloadUrl[VERSION_URL_SIZE];
    char savedFilePath[SAVED_PATH_SIZE];
    int downloadChosen;
};

extern UpdateOffer CurrentOffer;

int RunUpdate(WindowHandle owner, InstallScript *script);
int UpdateCheck(InstallScript *script, const char *url, int useProxy, char *buffer, int capacity);
int EvaluateVersionFile(WindowHandle owner, InstallScript *script, char *text);
int ShowNewVersionDialog(void *instance, WindowHandle owner, InstallScript *script, const char *versionText,
                         const char *webPageUrl, const char *downloadUrl);
// Only these are handed to the shell: "http://" and "https://", any case,
// with no blank, quote, control byte or DEL in them.
int IsWebPageUrl(const char *url);

// The download and launch -----------------------------------------------------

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
// The file name of a download URL: the text after its last '/' (one in the
// first position does not count). 0 when it is not a plain file name.
int DownloadFileName(const char *url, char *name, int size);
int UpdateDownload(InstallScript *script, const char *url, int useProxy, char *buffer, int capacity);
// The download half of RunUpdate: the attempts, then the check and launch.
int RunDownload(char *buffer, int capacity);

// The hex SHA-256 of the publisher's certificate that a downloaded installer
// must be signed with; empty when any valid signature will do.
extern const char UpdatePublisherPin[];
// 1 when the file's Authenticode signature holds (and names the pinned
// publisher); the reason for a refusal is logged.
int VerifyInstaller(const char *path, const char *publisherPin);

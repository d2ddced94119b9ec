// The texts of an HTTP/1.0 request: the host part and path of a URL, the
// proxy entry of the Internet settings (and its form for the log), the
// request header and the user-agent texts.
#include "iscript/uninstall/update/http.h"
#include "basalt/diag.h"
#include "basalt/text.h"

#ifndef MAKER_WEB_HOST
#error "MAKER_WEB_HOST, the maker's web-site host of the user-agent texts, is a build setting"
#endif

int HttpSplitTarget(const char *url, char *hostPart, char *path)
{
    SetLocation("http", __LINE__);
    CheckPointer(url);
    if (!TextCopyBounded(hostPart, url, HTTP_URL_SIZE)) {
        hostPart[0] = path[0] = 0;
        return 0;
    }
    const char *separator;
    char *walk = FindText(hostPart, "://", &separator) ? hostPart + (separator - hostPart) + 3 : hostPart;
    char *colon = 0;
    for (; *walk && *walk != '/'; walk++)
        if (*walk == ':')
            colon = walk;
    TextCopyBounded(path, walk, HTTP_URL_SIZE);
    if (colon) {
        colon[0] = '/';
        colon[1] = 0;
    } else if (*walk == '/') {
        walk[1] = 0;
    }
    return 1;
}

// The authority is the text between "://" (or the start) and the first '/';
// a user name and password end at its last '@', a port begins at its last
// ':'. A port of 0, or one that is no number, is none.
int HttpHostLine(const char *url, char *host, int size)
{
    host[0] = 0;
    char scheme[URL_SCHEME_SIZE] = "";
    const char *separator;
    const char *start = url;
    if (FindText(url, "://", &separator)) {
        if (separator - url <= URL_SCHEME_LONGEST)
            TextFormat(scheme, sizeof scheme, "%.*s", (int)(separator - url), url);
        start = separator + 3;
    }
    const char *end = start;
    while (*end && *end != '/')
        end++;
    const char *colon = end;
    for (const char *c = start; c < end; c++) {
        if (*c == '@') {
            start = c + 1;
            colon = end;
        } else if (*c == ':') {
            colon = c;
        }
    }
    if (colon == start)
        return 0;
    long port = 0;
    for (const char *c = colon + 1; c < end && *c >= '0' && *c <= '9' && port <= 65535; c++)
        port = port * 10 + (*c - '0');
    if (port == 0 || port == SchemeDefaultPort(scheme))
        return TextFormat(host, size, "%.*s", (int)(colon - start), start);
    return TextFormat(host, size, "%.*s:%ld", (int)(colon - start), start, port);
}

int HttpProxyEntry(char *proxy, const char *entryName)
{
    const char *entry;
    if (FindTextNoCase(proxy, entryName, &entry))
        TextCopy(proxy, entry + TextLength(entryName));
    const char *end;
    if (FindChar(proxy, ';', &end))
        proxy[end - proxy] = 0;
    // An entry of another protocol ("ftp=...") is no proxy for this one: the
    // request goes directly.
    const char *name = proxy;
    while ((*name >= 'a' && *name <= 'z') || (*name >= 'A' && *name <= 'Z'))
        name++;
    if (name != proxy && *name == '=')
        proxy[0] = 0;
    return 1;
}

// Everything between the scheme and the last '@' is a user name and a
// password, whatever characters they hold.
int HttpProxyForLog(const char *proxy, char *text, int size)
{
    const char *at = 0;
    for (const char *c = proxy; *c; c++)
        if (*c == '@')
            at = c;
    if (!at)
        return TextCopyBounded(text, proxy, size);
    const char *separator;
    int kept = FindText(proxy, "://", &separator) && separator < at ? (int)(separator - proxy) + 3 : 0;
    return TextFormat(text, size, "%.*s***%s", kept, proxy, at);
}

static int AppendFormat(char *buffer, int capacity, int *length, const char *format, const char *text)
{
    int fits = TextFormat(buffer + *length, capacity - *length, format, text);
    *length += TextLength(buffer + *length);
    return fits;
}

int HttpFormatHeader(char *buffer, int capacity, const char *method, const char *target,
                     const char *userAgent, const char *host, int contentLength, int *length)
{
    int fits = TextFormat(buffer, capacity, "%s %s HTTP/1.0\r\n", method, target);
    int used = TextLength(buffer);
    if (fits && userAgent)
        fits = AppendFormat(buffer, capacity, &used, "User-Agent: %s\r\n", userAgent);
    if (fits)
        fits = AppendFormat(buffer, capacity, &used, "Host: %s\r\n", host);
    if (fits && contentLength > 0) {
        fits = TextFormat(buffer + used, capacity - used, "Content-Length: %d\r\n", contentLength);
        used += TextLength(buffer + used);
    }
    if (fits)
        fits = AppendFormat(buffer, capacity, &used, "%s", "Connection: closed\r\n\r\n");
    *length = used;
    return fits;
}

int HttpUserAgent(char *text, int size, const char *prefix, const char *programName)
{
    return TextFormat(text, size, prefix, programName) && TextAppendBounded(text, MAKER_WEB_HOST ")", size);
}

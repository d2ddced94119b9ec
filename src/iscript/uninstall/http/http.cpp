// The texts of an HTTP/1.0 request, all taken from the URL's record: the
// Host line, the request target (percent-encoded) and the host part for
// the log; the proxy
// entry of the Internet settings (and its form for the log), the request
// header and the user-agent texts.
#include "iscript/uninstall/http/http.h"
#include "basalt/diag.h"
#include "basalt/text.h"

#ifndef MAKER_WEB_HOST
#error "MAKER_WEB_HOST, the maker's web-site host of the user-agent texts, is a build setting"
#endif

int HttpWorthRetrying(const HttpResult *result)
{
    return result->outcome == HTTP_UNREACHABLE || result->outcome == HTTP_SERVER_ERROR;
}

// Control bytes would end a line of the request and begin another.
static int HasControlByte(const char *text)
{
    for (const char *c = text; *c; c++)
        if ((unsigned char)*c < 0x20 || *c == 0x7F)
            return 1;
    return 0;
}

int HttpUrlUsable(const Url *url)
{
    if (url->cut) {
        LogPrint("URL too long '%s'\n", url->shown);
        return 0;
    }
    if (!url->host[0]) {
        LogPrint("No host name in URL '%s'\n", url->shown);
        return 0;
    }
    if (url->port < 1 || url->port > HTTP_PORT_LARGEST) {
        LogPrint("No port for URL '%s'\n", url->shown);
        return 0;
    }
    if (HasControlByte(url->text)) {
        LogPrint("Control byte in URL '%s'\n", url->shown);
        return 0;
    }
    return 1;
}

int HttpHostName(const Url *url, char *host, int size)
{
    const char *colon;
    if (FindChar(url->host, ':', &colon))
        return TextFormat(host, size, "[%s]", url->host);
    return TextCopyBounded(host, url->host, size);
}

int HttpHostLine(const Url *url, char *host, int size)
{
    host[0] = 0;
    if (!url->host[0])
        return 0;
    char name[HTTP_HOST_LINE_SIZE];
    HttpHostName(url, name, sizeof name);
    if (url->port == 0 || url->port == SchemeDefaultPort(url->scheme))
        return TextCopyBounded(host, name, size);
    return TextFormat(host, size, "%s:%d", name, url->port);
}

// The URL alphabet: letters, digits, "-._~", the delimiters and '%' (a byte
// already encoded stays as it is).
static int InUrlAlphabet(unsigned char c)
{
    static const char Marks[] = "-._~:/?#[]@!$&'()*+,;=%";
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return 1;
    for (const char *mark = Marks; *mark; mark++)
        if (c == (unsigned char)*mark)
            return 1;
    return 0;
}

int HttpPercentEncode(const char *text, char *encoded, int size)
{
    static const char Hex[] = "0123456789ABCDEF";
    int used = 0;
    for (const unsigned char *c = (const unsigned char *)text; *c; c++) {
        int need = InUrlAlphabet(*c) ? 1 : 3;
        if (used + need > size - 1) {
            encoded[used] = 0;
            return 0;
        }
        if (need == 1) {
            encoded[used++] = (char)*c;
        } else {
            encoded[used++] = '%';
            encoded[used++] = Hex[*c >> 4];
            encoded[used++] = Hex[*c & 15];
        }
    }
    encoded[used] = 0;
    return 1;
}

int HttpRequestTarget(const Url *url, int viaProxy, char *target, int size)
{
    char host[HTTP_HOST_LINE_SIZE], asked[URL_PATH_SIZE + URL_QUERY_SIZE];
    TextFormat(asked, sizeof asked, "%s%s", url->path, url->query);
    target[0] = 0;
    int used = 0;
    if (viaProxy) {
        HttpHostLine(url, host, sizeof host);
        if (!TextFormat(target, size, "%s%s%s", url->scheme, url->scheme[0] ? "://" : "", host))
            return 0;
        used = TextLength(target);
    }
    return HttpPercentEncode(asked, target + used, size - used);
}

int HttpHostPart(const Url *url, char *text, int size)
{
    char name[HTTP_HOST_LINE_SIZE];
    HttpHostName(url, name, sizeof name);
    return TextFormat(text, size, "%s%s%s/", url->scheme, url->scheme[0] ? "://" : "", name);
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
        fits = AppendFormat(buffer, capacity, &used, "%s",
                            "Accept-Encoding: identity\r\nConnection: close\r\n\r\n");
    *length = used;
    return fits;
}

int HttpFormatRequest(char *buffer, int capacity, const Url *url, int viaProxy, const char *method,
                      const char *userAgent, int contentLength, int *length)
{
    char host[HTTP_HOST_LINE_SIZE], target[HTTP_TARGET_SIZE];
    *length = 0;
    buffer[0] = 0;
    if (!HttpHostLine(url, host, sizeof host) || !HttpRequestTarget(url, viaProxy, target, sizeof target))
        return 0;
    return HttpFormatHeader(buffer, capacity, method, target, userAgent, host, contentLength, length);
}

int HttpUserAgent(char *text, int size, const char *prefix, const char *programName)
{
    return TextFormat(text, size, prefix, programName) && TextAppendBounded(text, MAKER_WEB_HOST ")", size);
}

// The texts of HTTPS requests: which URLs ask for TLS, and the CONNECT
// request that opens a tunnel through the proxy to the URL's host.
#include "iscript/uninstall/http/http.h"
#include "basalt/text.h"

int HttpIsSecure(const Url *url)
{
    return TextEqualNoCase(url->scheme, "https");
}

int HttpFormatConnect(char *buffer, int capacity, const Url *url, const char *userAgent, int *length)
{
    char host[HTTP_HOST_LINE_SIZE];
    HttpHostName(url, host, sizeof host);
    int port = url->port;
    int fits = userAgent ? TextFormat(buffer, capacity,
                                      "CONNECT %s:%d HTTP/1.0\r\nHost: %s:%d\r\nUser-Agent: %s\r\n\r\n", host,
                                      port, host, port, userAgent)
                         : TextFormat(buffer, capacity, "CONNECT %s:%d HTTP/1.0\r\nHost: %s:%d\r\n\r\n", host,
                                      port, host, port);
    *length = fits ? TextLength(buffer) : 0;
    return fits;
}

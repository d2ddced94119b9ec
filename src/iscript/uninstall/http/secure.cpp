// The texts of HTTPS requests: which URLs ask for TLS, the CONNECT request
// that opens a tunnel through the proxy to the URL's host, and the text for
// a certificate that failed the check.
#include "iscript/uninstall/http/http.h"
#include "basalt/text.h"

const char HttpCertificateRefusal[] =
    "The server's certificate could not be verified. The connection was refused.";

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

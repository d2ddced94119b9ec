// The texts of HTTPS requests: which URLs ask for TLS and their host, and
// the CONNECT request that opens a tunnel through the proxy.
#include "iscript/uninstall/update/http.h"
#include "basalt/socket.h"
#include "basalt/text.h"

static const char SecureScheme[] = "https://";
enum { SECURE_SCHEME_LENGTH = sizeof SecureScheme - 1, SPLIT_UNUSED_SIZE = 2 };

int HttpIsSecure(const char *url)
{
    return TextEqualNNoCase(url, SecureScheme, SECURE_SCHEME_LENGTH);
}

int HttpUrlHost(const char *url, char *host, int *port)
{
    char scheme[URL_SCHEME_SIZE], user[URL_USER_SIZE], password[URL_PASSWORD_SIZE];
    char directory[SPLIT_UNUSED_SIZE], fileName[SPLIT_UNUSED_SIZE];
    return SplitUrl(url, scheme, host, port, directory, sizeof directory, fileName, sizeof fileName, user,
                    password);
}

int HttpFormatConnect(char *buffer, int capacity, const char *host, int port, const char *userAgent,
                      int *length)
{
    int fits = userAgent ? TextFormat(buffer, capacity,
                                      "CONNECT %s:%d HTTP/1.0\r\nHost: %s:%d\r\nUser-Agent: %s\r\n\r\n", host,
                                      port, host, port, userAgent)
                         : TextFormat(buffer, capacity, "CONNECT %s:%d HTTP/1.0\r\nHost: %s:%d\r\n\r\n", host,
                                      port, host, port);
    *length = fits ? TextLength(buffer) : 0;
    return fits;
}

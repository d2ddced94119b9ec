// The notices about a request's outcome that no further attempt can change:
// a certificate that failed the check, and a server's refusal by its kind.
#include "iscript/uninstall/notices/notices.h"
#include "basalt/text.h"

int RequestNotice(const HttpResult *result, const char *serverName, char *text, int size)
{
    text[0] = 0;
    if (result->outcome == HTTP_UNVERIFIED_CERTIFICATE)
        return TextCopyBounded(
            text, "The server's certificate could not be verified. The connection was refused.", size);
    if (result->outcome != HTTP_REFUSED)
        return 0;
    if (result->refusal == REFUSAL_REDIRECT)
        return TextFormat(text, size, "The %s sent the request on to an address that is not followed (%d).",
                          serverName, result->status);
    if (result->refusal == REFUSAL_CODING)
        return TextFormat(text, size, "The %s answered in a coding the program cannot read.", serverName);
    if (result->refusal == REFUSAL_TLS_PROTOCOL)
        return TextFormat(text, size,
                          "The %s's secure connection uses a protocol that this system cannot speak.",
                          serverName);
    return TextFormat(text, size, "The %s answered with an error (%d).", serverName, result->status);
}

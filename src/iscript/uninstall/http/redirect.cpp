// Where a redirect leads: its Location resolved against the URL asked for
// (absolute, network-path, absolute-path, query-only and relative forms,
// with dot segments removed) into a new URL record, and the rules by which
// a redirect is followed: only to "http://" and "https://", never from
// "https://" to "http://", and for a POST only a 307 or 308 to the same
// scheme, host and port.
#include "iscript/uninstall/http/http.h"
#include "basalt/diag.h"
#include "basalt/text.h"

static int IsSchemeChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// 1 when location begins with a scheme ("name:" before any '/', '?' or '#').
static int HasScheme(const char *location)
{
    if (!((*location >= 'a' && *location <= 'z') || (*location >= 'A' && *location <= 'Z')))
        return 0;
    const char *c = location;
    while (IsSchemeChar(*c))
        c++;
    return *c == ':';
}

// The folder of path: up to and with its last '/'.
static int PathFolderLength(const char *path)
{
    int cut = 0;
    for (int i = 0; path[i]; i++)
        if (path[i] == '/')
            cut = i + 1;
    return cut;
}

// Leaves the last segment of the output, with the '/' before it.
static void DropLastSegment(char *output, int *used)
{
    while (*used > 0 && output[*used - 1] != '/')
        (*used)--;
    if (*used > 0)
        (*used)--;
}

int HttpRemoveDotSegments(char *path)
{
    char output[URL_PATH_SIZE];
    int used = 0;
    const char *in = path;
    while (*in) {
        if (TextEqualN(in, "../", 3))
            in += 3;
        else if (TextEqualN(in, "./", 2))
            in += 2;
        else if (TextEqualN(in, "/./", 3))
            in += 2;
        else if (TextEqual(in, "/."))
            in = "/";
        else if (TextEqualN(in, "/../", 4)) {
            in += 3;
            DropLastSegment(output, &used);
        } else if (TextEqual(in, "/..")) {
            in = "/";
            DropLastSegment(output, &used);
        } else if (TextEqual(in, ".") || TextEqual(in, "..")) {
            in += TextLength(in);
        } else {
            do
                output[used++] = *in++;
            while (*in && *in != '/' && used < URL_PATH_SIZE - 1);
        }
        if (used >= URL_PATH_SIZE - 1)
            break;
    }
    output[used] = 0;
    return TextCopyBounded(path, output, URL_PATH_SIZE);
}

// The absolute text of location against current; 0 when it does not fit.
static int ResolveText(const Url *current, const char *location, char *text, int size)
{
    char host[HTTP_HOST_LINE_SIZE];
    HttpHostLine(current, host, sizeof host);
    if (HasScheme(location))
        return TextCopyBounded(text, location, size);
    if (TextEqualN(location, "//", 2))
        return TextFormat(text, size, "%s:%s", current->scheme, location);
    if (location[0] == '/')
        return TextFormat(text, size, "%s://%s%s", current->scheme, host, location);
    if (location[0] == '?' || location[0] == '#' || !location[0])
        return TextFormat(text, size, "%s://%s%s%s", current->scheme, host, current->path,
                          location[0] == '?' ? location : current->query);
    int folder = PathFolderLength(current->path);
    return TextFormat(text, size, "%s://%s%.*s%s%s", current->scheme, host, folder, current->path,
                      folder ? "" : "/", location);
}

static int Refuse(const char *location, const char *why)
{
    LogPrint("Redirect to '%s' not followed (%s)\n", location, why);
    return 0;
}

int HttpResolveRedirect(const Url *current, const char *location, int post, int status, Url *next)
{
    if (post && status != 307 && status != 308)
        return Refuse(location, "a POST is followed only on 307 and 308");
    // One URL's text at a time: what does not fit a URL record is refused.
    char text[URL_TEXT_SIZE];
    if (!ResolveText(current, location, text, sizeof text) || !SplitUrl(text, next))
        return Refuse(location, "too long");
    if (!TextEqualNoCase(next->scheme, "http") && !TextEqualNoCase(next->scheme, "https"))
        return Refuse(location, "not http or https");
    HttpRemoveDotSegments(next->path);
    char host[HTTP_HOST_LINE_SIZE];
    HttpHostLine(next, host, sizeof host);
    if (!TextFormat(text, sizeof text, "%s://%s%s%s", next->scheme, host, next->path, next->query) ||
        !SplitUrl(text, next))
        return Refuse(location, "too long");
    if (HttpIsSecure(current) && !HttpIsSecure(next))
        return Refuse(location, "from https to http");
    if (post && (!TextEqualNoCase(current->scheme, next->scheme) ||
                 !TextEqualNoCase(current->host, next->host) || current->port != next->port))
        return Refuse(location, "a POST stays on its scheme and host");
    return HttpUrlUsable(next);
}

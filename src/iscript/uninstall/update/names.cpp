// The names that the update takes from the network before it acts on them:
// the file name of a download, which becomes a path in the product's folder,
// and the web-page URL, which is handed to the shell.
#include "iscript/uninstall/update/update.h"
#include "basalt/text.h"

// Not empty, not "." or "..", no separator or drive colon, no leading '$'
// (a path macro) and no control bytes.
static int IsPlainFileName(const char *name)
{
    if (!name[0] || name[0] == '$' || TextEqual(name, ".") || TextEqual(name, ".."))
        return 0;
    for (const char *c = name; *c; c++)
        if (*c == '\\' || *c == '/' || *c == ':' || (unsigned char)*c < 0x20 || *c == 0x7F)
            return 0;
    return 1;
}

int DownloadFileName(const char *url, char *name, int size)
{
    const char *start = url;
    for (const char *c = url + 1; *url && *c; c++)
        if (*c == '/')
            start = c + 1;
    return TextCopyBounded(name, start, size) && IsPlainFileName(name);
}

// The shell hands the URL to the browser inside the quotes of its command
// line: a quote or a blank in it would add arguments of the server's choice.
int IsWebPageUrl(const char *url)
{
    if (!TextEqualNNoCase(url, "http://", 7) && !TextEqualNNoCase(url, "https://", 8))
        return 0;
    for (const char *c = url; *c; c++)
        if (*c == '"' || (unsigned char)*c <= 0x20 || (unsigned char)*c >= 0x7F)
            return 0;
    return 1;
}

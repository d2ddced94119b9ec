// The names that the update takes from the network before it acts on them:
// the file name of a download, which becomes a path in the product's folder,
// and the web-page URL, which is handed to the shell.
#include "iscript/uninstall/update/update.h"
#include "basalt/text.h"

// CON, PRN, AUX, NUL, COM0-9 and LPT0-9 name a device in every folder,
// in any case and with any extension (blanks before the dot ignored).
static int IsDeviceName(const char *name)
{
    static const char *const Devices[] = {"CON", "PRN", "AUX", "NUL"};
    int base = 0;
    while (name[base] && name[base] != '.')
        base++;
    while (base > 0 && name[base - 1] == ' ')
        base--;
    for (const char *device : Devices)
        if (base == 3 && TextEqualNNoCase(name, device, 3))
            return 1;
    return base == 4 && (TextEqualNNoCase(name, "COM", 3) || TextEqualNNoCase(name, "LPT", 3)) &&
           name[3] >= '0' && name[3] <= '9';
}

// Not empty, not "." or "..", no separator or drive colon, no leading '$'
// (a path macro), no control bytes, no device name, and no trailing dot or
// blank (the file system drops them, so "setup.exe." is "setup.exe").
static int IsPlainFileName(const char *name)
{
    int length = TextLength(name);
    if (!length || name[0] == '$' || name[length - 1] == '.' || name[length - 1] == ' ' || IsDeviceName(name))
        return 0;
    for (const char *c = name; *c; c++)
        if (*c == '\\' || *c == '/' || *c == ':' || (unsigned char)*c < 0x20 || *c == 0x7F)
            return 0;
    return 1;
}

int DownloadFileName(const Url *url, char *name, int size)
{
    return TextCopyBounded(name, url->fileName, size) && url->host[0] && IsPlainFileName(name);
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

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

// Not empty, no leading '$' (a path macro), none of the characters Windows
// forbids in a name (separators, drive colon, wildcards, quotes, pipes,
// control bytes), no device name, and no trailing dot or blank (the file
// system drops them, so "setup.exe." is "setup.exe"); "." and ".." end in a
// dot.
static int IsPlainFileName(const char *name)
{
    int length = TextLength(name);
    if (!length || name[0] == '$' || name[length - 1] == '.' || name[length - 1] == ' ' || IsDeviceName(name))
        return 0;
    const char *found;
    for (const char *c = name; *c; c++)
        if (FindChar("\\/:*?\"<>|", *c, &found) || (unsigned char)*c < 0x20 || *c == 0x7F)
            return 0;
    return 1;
}

// Only a Windows program is started: any other file would be opened by the
// program its extension is associated with (cmd.exe, mshta.exe, a script host).
static int IsProgramName(const char *name)
{
    int length = TextLength(name);
    return length > 4 && TextEqualNoCase(name + length - 4, ".exe");
}

static int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// "%XX" as the byte it stands for; 0 when a '%' is not followed by two hex
// digits, stands for a NUL (which would end the name early), or the text does
// not fit.
static int PercentDecode(const char *text, char *decoded, int size)
{
    int used = 0;
    for (const char *c = text; *c; c++) {
        int byte = (unsigned char)*c;
        if (*c == '%') {
            int high = HexDigit(c[1]), low = high < 0 ? -1 : HexDigit(c[2]);
            byte = high * 16 + low;
            if (low < 0 || byte == 0)
                return 0;
            c += 2;
        }
        if (used + 1 >= size)
            return 0;
        decoded[used++] = (char)byte;
    }
    decoded[used] = 0;
    return 1;
}

int DownloadFileName(const Url *url, char *name, int size)
{
    if (!PercentDecode(url->fileName, name, size)) {
        TextCopyBounded(name, url->fileName, size);
        return 0;
    }
    return url->host[0] && IsPlainFileName(name) && IsProgramName(name);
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

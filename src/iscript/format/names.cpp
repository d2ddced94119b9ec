// The names that the update takes from the network before it acts on them:
// the file name of a download, which becomes a path in the product's folder,
// and the web-page URL, which is handed to the shell. The packing tool
// checks what it publishes by the same rules, so they need nothing but the
// C library: every name they look for is ASCII.
#include "iscript/format/names.h"
#include <stdio.h>
#include <string.h>

// The count first bytes of both equal, ASCII letters in any case.
static int SameAscii(const char *text, const char *other, int count)
{
    for (int i = 0; i < count; i++) {
        char a = text[i] >= 'A' && text[i] <= 'Z' ? (char)(text[i] + 32) : text[i];
        char b = other[i] >= 'A' && other[i] <= 'Z' ? (char)(other[i] + 32) : other[i];
        if (a != b)
            return 0;
        if (!a)
            return 1;
    }
    return 1;
}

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
        if (base == 3 && SameAscii(name, device, 3))
            return 1;
    return base == 4 && (SameAscii(name, "COM", 3) || SameAscii(name, "LPT", 3)) && name[3] >= '0' &&
           name[3] <= '9';
}

// Not empty, no leading '$' (a path macro), none of the characters Windows
// forbids in a name (separators, drive colon, wildcards, quotes, pipes,
// control bytes), no device name, and no trailing dot or blank (the file
// system drops them, so "setup.exe." is "setup.exe"); "." and ".." end in a
// dot.
static int IsPlainFileName(const char *name)
{
    int length = (int)strlen(name);
    if (!length || name[0] == '$' || name[length - 1] == '.' || name[length - 1] == ' ' || IsDeviceName(name))
        return 0;
    for (const char *c = name; *c; c++)
        if (strchr("\\/:*?\"<>|", *c) || (unsigned char)*c < 0x20 || *c == 0x7F)
            return 0;
    return 1;
}

// Only a Windows program is started: any other file would be opened by the
// program its extension is associated with (cmd.exe, mshta.exe, a script host).
static int IsProgramName(const char *name)
{
    int length = (int)strlen(name);
    return length > 4 && SameAscii(name + length - 4, ".exe", 4);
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

int DownloadNameUsable(const char *fileName, char *name, int size)
{
    if (!PercentDecode(fileName, name, size)) {
        snprintf(name, (size_t)size, "%s", fileName);
        return 0;
    }
    return IsPlainFileName(name) && IsProgramName(name);
}

int DownloadFileName(const Url *url, char *name, int size)
{
    return DownloadNameUsable(url->fileName, name, size) && url->host[0];
}

// The shell hands the URL to the browser inside the quotes of its command
// line: a quote or a blank in it would add arguments of the server's choice.
int IsWebPageUrl(const char *url)
{
    if (!SameAscii(url, "http://", 7) && !SameAscii(url, "https://", 8))
        return 0;
    for (const char *c = url; *c; c++)
        if (*c == '"' || (unsigned char)*c <= 0x20 || (unsigned char)*c >= 0x7F)
            return 0;
    return 1;
}

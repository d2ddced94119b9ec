// Native stand-ins for the Windows half of the text utilities: texts are
// UTF-8, case folding is the C library's upper case of the UTF-8 locale, and
// the legacy code page is Windows-1252, that of a Western system.
#include "basalt/text.h"
#include <locale.h>
#include <wctype.h>

// The code point of the UTF-8 sequence at text, or -1 for an invalid one;
// *length gets its bytes.
static long DecodeUtf8(const unsigned char *text, int *length)
{
    int count = text[0] < 0x80 ? 1 : text[0] >= 0xF0 ? 4 : text[0] >= 0xE0 ? 3 : text[0] >= 0xC2 ? 2 : 0;
    if (count == 0 || text[0] > 0xF4)
        return *length = 1, -1;
    long code = count == 1 ? text[0] : text[0] & (0x3F >> (count - 1));
    for (int i = 1; i < count; i++) {
        if ((text[i] & 0xC0) != 0x80)
            return *length = i, -1;
        code = code << 6 | (text[i] & 0x3F);
    }
    *length = count;
    static const long smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    return code < smallest[count] || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000) ? -1 : code;
}

// The UTF-8 bytes of code at out, when they fit before end; their count, or 0.
static int EncodeUtf8(long code, char *out, const char *end)
{
    int count = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (end - out < count)
        return 0;
    static const unsigned char marks[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (int i = count - 1; i > 0; i--, code >>= 6)
        out[i] = (char)(0x80 | (code & 0x3F));
    out[0] = (char)(count == 1 ? code : marks[count] | code);
    return count;
}

int TextFoldCase(const char *text, char *folded, int size)
{
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", (locale_t)0);
    const char *end = folded + size - 1;
    char *out = folded;
    for (const unsigned char *at = (const unsigned char *)text; *at;) {
        int length;
        long code = DecodeUtf8(at, &length);
        if (code < 0)
            return 0;
        int written = EncodeUtf8((long)towupper_l((wint_t)code, utf8), out, end);
        if (written == 0)
            return 0;
        out += written;
        at += length;
    }
    *out = 0;
    return 1;
}

// Windows-1252 from 0x80 to 0x9F (0 where it has no character); from 0xA0
// on it is Latin-1.
static const unsigned short Windows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

static int Windows1252Byte(long code)
{
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return (int)code;
    for (int i = 0; i < 32; i++)
        if (Windows1252High[i] != 0 && Windows1252High[i] == code)
            return 0x80 + i;
    return -1;
}

int TextToLegacyCodePage(const char *text, char *buffer, int size)
{
    if (size < 1)
        return 0;
    int at = 0, whole = 1;
    for (const unsigned char *c = (const unsigned char *)text; *c;) {
        if (at == size - 1) {
            whole = 0;
            break;
        }
        int length;
        int byte = Windows1252Byte(DecodeUtf8(c, &length));
        if (byte < 0) {
            byte = '?';
            whole = 0;
        }
        buffer[at++] = (char)byte;
        c += length;
    }
    buffer[at] = 0;
    return whole;
}

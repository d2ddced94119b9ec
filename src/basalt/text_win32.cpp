// The Windows half of the text utilities: what needs the system's knowledge
// of characters. Texts of the program are in its code page (UTF-8 under its
// manifest from Windows 10 version 1903 on, the legacy code page before);
// both operations go through UTF-16.
#include "basalt/text.h"
#include <windows.h>

enum { WIDE_TEXT_SIZE = 1024, ASCII_CODE_PAGE = 20127 };

// The text in UTF-16; 0 when it is longer than the buffer or holds bytes
// that are no characters of the code page.
static int ToWide(const char *text, WCHAR *wide)
{
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, -1, wide, WIDE_TEXT_SIZE);
}

// CharUpperBuffW maps every character the same way whatever the user's
// language, as the file system's own comparison of names does.
int TextFoldCase(const char *text, char *folded, int size)
{
    WCHAR wide[WIDE_TEXT_SIZE];
    int units = ToWide(text, wide);
    if (units == 0)
        return 0;
    CharUpperBuffW(wide, (DWORD)(units - 1));
    return WideCharToMultiByte(CP_UTF8, 0, wide, -1, folded, size, NULL, NULL) > 0;
}

// The code page of the system's locale: what GetACP gives a program without
// the UTF-8 setting. A locale without one leaves ASCII alone.
static UINT LegacyCodePage(void)
{
    DWORD page = 0;
    if (!GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE | LOCALE_RETURN_NUMBER,
                        (LPWSTR)&page, sizeof page / sizeof(WCHAR)) ||
        page == 0 || page == CP_UTF8 || !IsValidCodePage(page))
        return ASCII_CODE_PAGE;
    return page;
}

// No best fit: a character the code page lacks is '?', never a look-alike
// that the reader would take for what was written.
static int LegacyLength(UINT page, const WCHAR *wide, int units, BOOL *lacking)
{
    return WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide, units, NULL, 0, NULL, lacking);
}

int TextToLegacyCodePage(const char *text, char *buffer, int size)
{
    if (size < 1)
        return 0;
    buffer[0] = 0;
    WCHAR wide[WIDE_TEXT_SIZE];
    int units = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, WIDE_TEXT_SIZE) - 1;
    if (units < 0)
        return 0;
    UINT page = LegacyCodePage();
    BOOL lacking = FALSE;
    int whole = 1;
    // Characters are dropped from the end until the rest fits; never half
    // of a surrogate pair.
    while (units > 0 && LegacyLength(page, wide, units, &lacking) > size - 1) {
        units--;
        if (units > 0 && IS_HIGH_SURROGATE(wide[units - 1]))
            units--;
        whole = 0;
    }
    int length = units > 0 ? WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, wide, units, buffer, size - 1,
                                                 NULL, &lacking)
                           : 0;
    buffer[length] = 0;
    return whole && !lacking;
}

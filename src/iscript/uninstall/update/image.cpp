// What a downloaded file must be before it is started: a Windows program, an
// image the loader maps, not a document or a script that a signature can
// also cover (a signed file may carry anything in its certificate padding).
#include "iscript/uninstall/update/update.h"

enum {
    DOS_NEW_HEADER_AT = 0x3C,   // where the DOS header keeps the PE header's offset
    PE_CHARACTERISTICS_AT = 22, // from the PE signature
    PE_EXECUTABLE_IMAGE = 0x0002,
    PE_DLL = 0x2000
};

static unsigned int Little(const unsigned char *at, int bytes)
{
    unsigned int value = 0;
    for (int i = bytes - 1; i >= 0; i--)
        value = value << 8 | at[i];
    return value;
}

int IsWindowsProgram(const unsigned char *head, int length)
{
    if (length < DOS_NEW_HEADER_AT + 4 || head[0] != 'M' || head[1] != 'Z')
        return 0;
    unsigned int at = Little(head + DOS_NEW_HEADER_AT, 4);
    if (at < DOS_NEW_HEADER_AT + 4 || at > (unsigned int)length - PE_CHARACTERISTICS_AT - 2)
        return 0;
    const unsigned char *pe = head + at;
    if (pe[0] != 'P' || pe[1] != 'E' || pe[2] || pe[3])
        return 0;
    unsigned int characteristics = Little(pe + PE_CHARACTERISTICS_AT, 2);
    return (characteristics & PE_EXECUTABLE_IMAGE) && !(characteristics & PE_DLL);
}

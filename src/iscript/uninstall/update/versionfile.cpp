// The version file of the update server: records of tagged fields, each tag
// the byte 0x16 and one character, each field a run of bytes 0x20..0x7F,
// found anywhere in the response (its status line and header included).
// Tag '5', the installer's SHA-256 in hex, is ours: readers that do not know
// it log it as an unknown field and go on.
#include "iscript/uninstall/update/update.h"
#include "basalt/diag.h"
#include "basalt/text.h"
#include "iscript/format/script.h"
#include <stdlib.h>

enum { UNKNOWN_FIELD_SIZE = 320 };

int ReadVersionField(const char **position, char *buffer, int size)
{
    const char *field = *position;
    int length = 0;
    for (; IsFieldByte(field[length]); length++) {
        if (length >= size - 1) {
            buffer[0] = 0;
            return 0;
        }
        buffer[length] = field[length];
    }
    buffer[length] = 0;
    *position = field + length;
    return 1;
}

// The installer's SHA-256: exactly 64 hex digits, kept in lower case.
static int ReadInstallerSha256(const char **position, char hex[SHA256_HEX_SIZE])
{
    if (!ReadVersionField(position, hex, SHA256_HEX_SIZE))
        return 0;
    int length = 0;
    for (; hex[length]; length++) {
        char c = hex[length];
        if (c >= 'A' && c <= 'F')
            hex[length] = (char)(c - 'A' + 'a');
        else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            break;
    }
    if (length == SHA256_HEX_SIZE - 1 && !hex[length])
        return 1;
    LogPrint("Not a SHA-256 '%s'\n", hex);
    hex[0] = 0;
    return 0;
}

int ParseVersionNumber(double *number, char *text)
{
    int length = 0;
    while ((text[length] >= '0' && text[length] <= '9') || text[length] == '.')
        length++;
    text[length] = 0;
    *number = length ? atof(text) : 0.0;
    return 1;
}

int ScanVersionFile(const char *text, const char *productKey, VersionRecord *record)
{
    CHECK_POINTER(text);
    *record = VersionRecord();
    const char *at = text;
    while (*at) {
        if (*at++ != SCRIPT_MARKER)
            continue;
        char tag = *at;
        if (!tag)
            return 0;
        at++;
        int read = 1;
        switch (tag) {
        case '0':
            if (TextEqualNoCase(record->name, productKey))
                return 1;
            break;
        case '1': // a record starts empty: a field it lacks is missing, never the previous record's
            *record = VersionRecord();
            read = ReadVersionField(&at, record->name, sizeof record->name);
            break;
        case '2':
            read = ReadVersionField(&at, record->newVersionText, sizeof record->newVersionText);
            if (read)
                ParseVersionNumber(&record->versionNumber, record->newVersionText);
            break;
        case '3': read = ReadVersionField(&at, record->webPageUrl, sizeof record->webPageUrl); break;
        case '4': read = ReadVersionField(&at, record->downloadUrl, sizeof record->downloadUrl); break;
        case '5': read = ReadInstallerSha256(&at, record->installerSha256); break;
        default: {
            char unknown[UNKNOWN_FIELD_SIZE];
            read = ReadVersionField(&at, unknown, sizeof unknown);
            if (read)
                LogPrint("Unknown '%s'\n", unknown);
        }
        }
        if (!read)
            return 0;
    }
    return 0;
}

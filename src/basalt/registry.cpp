// The registry's value kinds over the raw value access, and the judgement
// of a value read into a caller's buffer: whether it arrived, has the type
// asked for, and (for a text) fits with its terminator. No system call here:
// the same code serves the system's registry and the tests' stand-in.
#include "basalt/diag.h"
#include "basalt/registry.h"
#include "basalt/text.h"

enum { TYPE_STRING = 1, TYPE_INT32 = 4 };

// A text that fails leaves the buffer empty, never holding part of a value.
static int Refuse(unsigned long type, void *buffer, int size)
{
    if (type == TYPE_STRING && size > 0)
        ((char *)buffer)[0] = 0;
    return 0;
}

int RegCheckRead(int queried, unsigned long storedType, unsigned long length, unsigned long type,
                 const char *kind, const char *name, void *buffer, int size)
{
    if (!queried || length > (unsigned long)size) {
        LogPrint("Unable to get registry '%s' %s\n", name, kind);
        return Refuse(type, buffer, size);
    }
    if (storedType != type) {
        LogPrint("Bad type for '%s' [0x%.8X != 0x%.8X]\n", name, (unsigned int)storedType,
                 (unsigned int)type);
        return Refuse(type, buffer, size);
    }
    if (type != TYPE_STRING)
        return 1;
    char *text = (char *)buffer;
    if (length > 0 && text[length - 1] == 0)
        return 1;
    // Stored without a terminator: there must be room to add one.
    if (length >= (unsigned long)size) {
        LogPrint("Unable to get registry '%s' %s\n", name, kind);
        return Refuse(type, buffer, size);
    }
    text[length] = 0;
    return 1;
}

int RegSetString(RegKey key, const char *name, const char *text)
{
    return RegWriteValue(key, TYPE_STRING, "String", name, text, TextLength(text));
}

int RegGetString(RegKey key, const char *name, char *buffer, int size)
{
    return RegReadValue(key, TYPE_STRING, "String", name, buffer, size);
}

int RegSetInt32(RegKey key, const char *name, int value)
{
    return RegWriteValue(key, TYPE_INT32, "Int32", name, &value, sizeof value);
}

// Read through a word of its own, so that a failed read leaves the
// caller's value as it was.
int RegGetInt32(RegKey key, const char *name, int *value)
{
    int read = 0;
    if (!RegReadValue(key, TYPE_INT32, "Int32", name, &read, sizeof read))
        return 0;
    *value = read;
    return 1;
}

// Registry access: roots named by small codes, keys opened with only the
// access that each step needs (a key the user may read but not change is
// still read), text (REG_SZ) and 32-bit number (REG_DWORD) values. Failures of value
// access and of key deletion are logged and returned as 0.
#include "basalt/registry.h"
#include "basalt/diag.h"
#include "basalt/text.h"
#include <windows.h>

// A key's name has at most 255 characters.
enum { KEY_NAME_SIZE = 256, EXPANDED_TEXT_SIZE = 1024 };

static HKEY RegRootKey(int root)
{
    switch (root) {
    case REG_ROOT_DYN_DATA: return HKEY_DYN_DATA;
    case REG_ROOT_PERFORMANCE_DATA: return HKEY_PERFORMANCE_DATA;
    case REG_ROOT_LOCAL_MACHINE: return HKEY_LOCAL_MACHINE;
    case REG_ROOT_CLASSES_ROOT: return HKEY_CLASSES_ROOT;
    case REG_ROOT_CURRENT_CONFIG: return HKEY_CURRENT_CONFIG;
    default: return HKEY_CURRENT_USER;
    }
}

int RegCreate(RegKey *key, int root, const char *path)
{
    HKEY opened = NULL;
    DWORD disposition = 0;
    *key = NULL;
    if (RegCreateKeyExA(RegRootKey(root), path, 0, NULL, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, NULL,
                        &opened, &disposition) != ERROR_SUCCESS)
        return 0;
    *key = opened;
    return 1;
}

static int OpenWith(RegKey *key, int root, const char *path, REGSAM access)
{
    HKEY opened = NULL;
    *key = NULL;
    if (RegOpenKeyExA(RegRootKey(root), path, 0, access, &opened) != ERROR_SUCCESS)
        return 0;
    *key = opened;
    return 1;
}

int RegOpen(RegKey *key, int root, const char *path)
{
    return OpenWith(key, root, path, KEY_READ);
}

int RegOpenToWrite(RegKey *key, int root, const char *path)
{
    return OpenWith(key, root, path, KEY_READ | KEY_WRITE);
}

void RegClose(RegKey *key)
{
    RegCloseKey((HKEY)*key);
    *key = NULL;
}

int RegKeyExists(int root, const char *path)
{
    RegKey key = NULL;
    if (!RegOpen(&key, root, path))
        return 0;
    RegClose(&key);
    return 1;
}

// The subkeys go first, deepest first: the system deletes only a key that
// has none. Listing the subkeys is all the open needs; the deletion asks
// for its own access.
static LONG DeleteKeyTree(HKEY parent, const char *path)
{
    HKEY key;
    LONG result = RegOpenKeyExA(parent, path, 0, KEY_ENUMERATE_SUB_KEYS, &key);
    if (result != ERROR_SUCCESS)
        return result;
    char name[KEY_NAME_SIZE];
    do {
        DWORD length = sizeof name;
        result = RegEnumKeyExA(key, 0, name, &length, NULL, NULL, NULL, NULL);
        if (result == ERROR_SUCCESS)
            result = DeleteKeyTree(key, name);
    } while (result == ERROR_SUCCESS);
    RegCloseKey(key);
    if (result != ERROR_NO_MORE_ITEMS)
        return result;
    return RegDeleteKeyA(parent, path);
}

int RegRemoveKey(int root, const char *path)
{
    LONG result = DeleteKeyTree(RegRootKey(root), path);
    if (result != ERROR_SUCCESS) {
        LogPrint("Unable to delete key '%s'(0x%.8X)\n", path, (unsigned int)result);
        return 0;
    }
    return 1;
}

int RegWriteValue(RegKey key, unsigned long type, const char *kind, const char *name, const void *data,
                  int size)
{
    if (RegSetValueExA((HKEY)key, name, 0, type, (const BYTE *)data, (DWORD)size) != ERROR_SUCCESS) {
        LogPrint("Unable to set registry '%s' %s\n", name, kind);
        return 0;
    }
    return 1;
}

// One read into the caller's buffer, judged by what was read: asking for the
// size first would, on Windows, give the size of the stored wide text, which
// may refuse a value that fits as ANSI text.
int RegReadValue(RegKey key, unsigned long type, const char *kind, const char *name, void *buffer, int size)
{
    DWORD storedType = 0;
    DWORD length = size > 0 ? (DWORD)size : 0;
    LONG result = RegQueryValueExA((HKEY)key, name, NULL, &storedType, (BYTE *)buffer, &length);
    return RegCheckRead(result == ERROR_SUCCESS, storedType, length, type, kind, name, buffer, size);
}

int RegGetText(RegKey key, const char *name, char *buffer, int size, int *found)
{
    DWORD storedType = 0;
    DWORD length = size > 0 ? (DWORD)size : 0;
    LONG result = RegQueryValueExA((HKEY)key, name, NULL, &storedType, (BYTE *)buffer, &length);
    *found = result == ERROR_SUCCESS || result == ERROR_MORE_DATA;
    if (storedType != REG_EXPAND_SZ)
        return RegCheckRead(result == ERROR_SUCCESS, storedType, length, REG_SZ, "String", name, buffer,
                            size);
    if (!RegCheckRead(result == ERROR_SUCCESS, REG_SZ, length, REG_SZ, "String", name, buffer, size))
        return 0;
    char expanded[EXPANDED_TEXT_SIZE];
    DWORD needed = ExpandEnvironmentStringsA(buffer, expanded, sizeof expanded);
    if (needed == 0 || needed > sizeof expanded || !TextCopyBounded(buffer, expanded, size)) {
        LogPrint("Unable to get registry '%s' %s\n", name, "String");
        buffer[0] = 0;
        return 0;
    }
    return 1;
}

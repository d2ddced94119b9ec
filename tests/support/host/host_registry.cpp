// In-memory registry behind registry.h for native tests: keys by root code
// and path, values with their registry type, and a count of open handles.
#include "support/host/host_doubles.h"
#include "basalt/diag.h"
#include "basalt/registry.h"
#include "basalt/text.h"
#include <string.h>
#include <map>

namespace
{

enum { TYPE_STRING = 1, TYPE_EXPANDABLE = 2, ERROR_NOT_FOUND = 2, ERROR_ACCESS_DENIED = 5 };

struct HostValue {
    unsigned long type;
    std::string data;
};

struct HostKey {
    std::map<std::string, HostValue> values;
};

std::map<std::string, HostKey> Keys;
int OpenHandles;

std::string Lower(const char *text)
{
    std::string result(text);
    for (char &c : result)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c + 0x20);
    return result;
}

// The value NAME of an open key, or null when either is missing.
const HostValue *FindValue(RegKey key, const char *name)
{
    if (!key)
        return nullptr;
    auto &values = static_cast<HostKey *>(key)->values;
    auto found = values.find(Lower(name));
    return found != values.end() ? &found->second : nullptr;
}

// 1 when the value is there and fits in size bytes of buffer, copied;
// *length: the value's size (0 when missing).
int CopyValue(const HostValue *value, void *buffer, int size, unsigned long *length)
{
    *length = value ? (unsigned long)value->data.size() : 0;
    if (!value || *length > (unsigned long)size)
        return 0;
    memcpy(buffer, value->data.data(), *length);
    return 1;
}

std::string KeyName(int root, const char *path)
{
    // A root outside the range shares the current user's keys. Root 1 with "Software\\Fuzz" gives
    // "1:software\\fuzz".
    if (root < REG_ROOT_CURRENT_USER || root > REG_ROOT_CURRENT_CONFIG)
        root = REG_ROOT_CURRENT_USER;
    return std::to_string(root) + ":" + Lower(path);
}

} // namespace

int HostRegistryRemovalFails;

void HostRegistryClear(void)
{
    HostRegistryRemovalFails = 0;
    Keys.clear();
    OpenHandles = 0;
}

void HostRegistryCreateKey(int root, const char *path)
{
    Keys[KeyName(root, path)];
}

void HostRegistrySetString(int root, const char *path, const char *name, const char *value)
{
    Keys[KeyName(root, path)].values[Lower(name)] = HostValue{TYPE_STRING, value};
}

void HostRegistrySetValue(int root, const char *path, const char *name, unsigned long type,
                          const std::string &data)
{
    Keys[KeyName(root, path)].values[Lower(name)] = HostValue{type, data};
}

int HostRegistryKeyExists(int root, const char *path)
{
    return Keys.count(KeyName(root, path)) != 0;
}

int HostRegistryOpenHandles(void)
{
    return OpenHandles;
}

int RegCreate(RegKey *key, int root, const char *path)
{
    *key = &Keys[KeyName(root, path)];
    OpenHandles++;
    return 1;
}

int RegOpen(RegKey *key, int root, const char *path)
{
    auto found = Keys.find(KeyName(root, path));
    *key = found == Keys.end() ? nullptr : &found->second;
    if (*key)
        OpenHandles++;
    return *key != nullptr;
}

int RegOpenToWrite(RegKey *key, int root, const char *path)
{
    return RegOpen(key, root, path);
}

void RegClose(RegKey *key)
{
    if (*key)
        OpenHandles--;
    *key = nullptr;
}

int RegKeyExists(int root, const char *path)
{
    return HostRegistryKeyExists(root, path);
}

int RegRemoveKey(int root, const char *path)
{
    if (HostRegistryRemovalFails) {
        LogPrint("Unable to delete key '%s'(0x%.8X)\n", path, ERROR_ACCESS_DENIED);
        return 0;
    }
    if (Keys.erase(KeyName(root, path)))
        return 1;
    LogPrint("Unable to delete key '%s'(0x%.8X)\n", path, ERROR_NOT_FOUND);
    return 0;
}

int RegWriteValue(RegKey key, unsigned long type, const char *kind, const char *name, const void *data,
                  int size)
{
    if (!key) {
        LogPrint("Unable to set registry '%s' %s\n", name, kind);
        return 0;
    }
    static_cast<HostKey *>(key)->values[Lower(name)] =
        HostValue{type, std::string(static_cast<const char *>(data), (size_t)size)};
    return 1;
}

// Copies what fits, as the system does, and leaves the judgement to the
// real module's RegCheckRead.
int RegReadValue(RegKey key, unsigned long type, const char *kind, const char *name, void *buffer, int size)
{
    const HostValue *value = FindValue(key, name);
    unsigned long length;
    int queried = CopyValue(value, buffer, size, &length);
    return RegCheckRead(queried, value ? value->type : 0, length, type, kind, name, buffer, size);
}

// Texts of both text types as they are stored (no environment here to
// expand from); any other type is refused as the system's module does.
int RegGetText(RegKey key, const char *name, char *buffer, int size, int *found)
{
    const HostValue *value = FindValue(key, name);
    *found = value != nullptr;
    unsigned long length;
    int queried = CopyValue(value, buffer, size, &length);
    unsigned long type = value && value->type == TYPE_EXPANDABLE ? TYPE_STRING : value ? value->type : 0;
    return RegCheckRead(queried, type, length, TYPE_STRING, "String", name, buffer, size);
}

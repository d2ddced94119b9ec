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

enum { TYPE_STRING = 1, TYPE_INT32 = 4, ERROR_NOT_FOUND = 2 };

struct HostValue {
    unsigned long type;
    std::string data;
};

struct HostKey {
    std::map<std::string, HostValue> values;
};

std::map<std::string, HostKey> keys;
int openHandles;

std::string Lower(const char *text)
{
    std::string result(text);
    for (char &c : result)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c + 0x20);
    return result;
}

std::string KeyName(int root, const char *path)
{
    if (root < REG_ROOT_CURRENT_USER || root > REG_ROOT_CURRENT_CONFIG)
        root = REG_ROOT_CURRENT_USER;
    return std::to_string(root) + ":" + Lower(path);
}

} // namespace

void HostRegistryClear(void)
{
    keys.clear();
    openHandles = 0;
}

void HostRegistryCreateKey(int root, const char *path)
{
    keys[KeyName(root, path)];
}

void HostRegistrySetString(int root, const char *path, const char *name, const char *value)
{
    keys[KeyName(root, path)].values[Lower(name)] = HostValue{TYPE_STRING, value};
}

int HostRegistryKeyExists(int root, const char *path)
{
    return keys.count(KeyName(root, path)) != 0;
}

int HostRegistryOpenHandles(void)
{
    return openHandles;
}

int RegCreate(RegKey *key, int root, const char *path)
{
    *key = &keys[KeyName(root, path)];
    openHandles++;
    return 1;
}

int RegOpen(RegKey *key, int root, const char *path)
{
    auto found = keys.find(KeyName(root, path));
    *key = found == keys.end() ? nullptr : &found->second;
    if (*key)
        openHandles++;
    return *key != nullptr;
}

int RegClose(RegKey *key)
{
    if (*key)
        openHandles--;
    *key = nullptr;
    return 1;
}

int RegKeyExists(int root, const char *path)
{
    return HostRegistryKeyExists(root, path);
}

int RegRemoveKey(int root, const char *path)
{
    if (keys.erase(KeyName(root, path)))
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

// In the same order as the real module: a missing or too large value and a
// value of another type leave the buffer untouched; a text is terminated
// inside the buffer, and one that fills it exactly is refused with the
// buffer emptied.
int RegReadValue(RegKey key, unsigned long type, const char *kind, const char *name, void *buffer, int size)
{
    const HostValue *value = nullptr;
    if (key) {
        auto &values = static_cast<HostKey *>(key)->values;
        auto found = values.find(Lower(name));
        if (found != values.end())
            value = &found->second;
    }
    int length = value ? (int)value->data.size() : 0;
    if (!value || length > size) {
        LogPrint("Unable to get registry '%s' %s\n", name, kind);
        return 0;
    }
    if (value->type != type) {
        LogPrint("Bad type for '%s' [0x%.8X != 0x%.8X]\n", name, (unsigned)value->type, (unsigned)type);
        return 0;
    }
    char *bytes = static_cast<char *>(buffer);
    memcpy(bytes, value->data.data(), (size_t)length);
    if (type == TYPE_STRING && (length == 0 || bytes[length - 1] != 0)) {
        if (length >= size) {
            if (size > 0)
                bytes[0] = 0;
            LogPrint("Unable to get registry '%s' %s\n", name, kind);
            return 0;
        }
        bytes[length] = 0;
    }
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
    return RegWriteValue(key, TYPE_INT32, "Int32", name, &value, 4);
}

int RegGetInt32(RegKey key, const char *name, int *value)
{
    return RegReadValue(key, TYPE_INT32, "Int32", name, value, 4);
}

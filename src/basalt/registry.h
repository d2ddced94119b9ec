// Registry access by root code (Windows only; the judgement of a value
// read, RegCheckRead, is portable). A key is opened for what is done with
// it: RegOpen reads, RegOpenToWrite and RegCreate also write.
#pragma once

enum {
    REG_ROOT_CURRENT_USER = 1,
    REG_ROOT_DYN_DATA = 2,
    REG_ROOT_PERFORMANCE_DATA = 3,
    REG_ROOT_LOCAL_MACHINE = 4,
    REG_ROOT_CLASSES_ROOT = 5,
    REG_ROOT_CURRENT_CONFIG = 6
};

typedef void *RegKey; // an open key; null when none is open

/* registry_win32.cpp */

int RegCreate(RegKey *key, int root, const char *path);
int RegOpen(RegKey *key, int root, const char *path);
int RegOpenToWrite(RegKey *key, int root, const char *path);
void RegClose(RegKey *key);
int RegKeyExists(int root, const char *path);
// Deletes the key with all its subkeys.
int RegRemoveKey(int root, const char *path);
int RegWriteValue(RegKey key, unsigned long type, const char *kind, const char *name, const void *data,
                  int size);
// Reads a value into the buffer, at most size bytes. A text that fails
// (missing, of another type, longer than the buffer) leaves it empty.
int RegReadValue(RegKey key, unsigned long type, const char *kind, const char *name, void *buffer, int size);
// Reads a text stored as REG_SZ, or as REG_EXPAND_SZ with its environment
// variables expanded. *found is 1 when the value exists at all, also when
// it cannot be used (another type, too long: logged, buffer emptied).
int RegGetText(RegKey key, const char *name, char *buffer, int size, int *found);

/* registry.cpp */

// Judges what a read gave: queried is 1 when the value was read into the
// buffer (0 when it is missing or larger than the buffer), with its stored
// type and length in bytes. Logs the failures, terminates a text inside the
// buffer; 1 when the value is usable.
int RegCheckRead(int queried, unsigned long storedType, unsigned long length, unsigned long type,
                 const char *kind, const char *name, void *buffer, int size);
int RegSetString(RegKey key, const char *name, const char *text);
int RegGetString(RegKey key, const char *name, char *buffer, int size);
int RegSetInt32(RegKey key, const char *name, int value);
int RegGetInt32(RegKey key, const char *name, int *value);

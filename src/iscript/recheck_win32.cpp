// The check of what DeleteFileA (or a deletion through a handle) reported
// deleted: once per folder, when the removal moves on from a folder that is
// still there, a search of it finds what stayed. The names deleted from the
// folder are kept in a table by a hash of their letters, so that a search
// of a folder of any size matches each entry at once.
#include "basalt/diag.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include "iscript/removal.h"
#include <string.h>
#include <windows.h>

// ASCII letters in any case hash alike; other bytes are left out, so that
// names that differ only in the case of other letters meet in the table.
static unsigned int NameHash(const char *name)
{
    unsigned int hash = 2166136261u;
    for (const unsigned char *c = (const unsigned char *)name; *c; c++)
        if (*c < 0x80)
            hash = (hash ^ (unsigned int)(*c >= 'A' && *c <= 'Z' ? *c + 32 : *c)) * 16777619u;
    return hash;
}

static int WasDeleted(const DeletedNames *deleted, const char *name)
{
    unsigned int hash = NameHash(name);
    for (unsigned int slot = hash % DELETED_SLOTS; deleted->slots[slot]; slot = (slot + 1) % DELETED_SLOTS)
        if (deleted->hashes[slot] == hash && PathEqual(deleted->names + deleted->slots[slot] - 1, name))
            return 1;
    return 0;
}

static void ForgetDeleted(DeletedNames *deleted)
{
    for (int i = 0; i < deleted->count; i++)
        deleted->slots[deleted->used[i]] = 0;
    deleted->count = deleted->end = 0;
}

void ForgetDeletedIn(DeletedNames *deleted, const char *folder)
{
    if (PathEqual(deleted->folder, folder))
        ForgetDeleted(deleted);
}

// A file that waits for its last handle to close (delete pending) cannot be
// looked up and counts as gone.
void CheckDeleted(Removal *removal)
{
    DeletedNames *deleted = &removal->deleted;
    if (deleted->end == 0)
        return;
    char pattern[PATTERN_SIZE];
    WIN32_FIND_DATAA entry;
    HANDLE search = INVALID_HANDLE_VALUE;
    if (TextFormat(pattern, sizeof pattern, "%s*.*", deleted->folder))
        search = FindFirstFileA(pattern, &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            char path[ENTRY_PATH_SIZE];
            if (IsRealEntry(entry.cFileName) && WasDeleted(deleted, entry.cFileName) &&
                TextFormat(path, sizeof path, "%s%s", deleted->folder, entry.cFileName) &&
                GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
                LogPrint("Still there after deletion '%s'\n", path);
                CountNotRemoved(removal);
            }
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    ForgetDeleted(deleted);
}

int RecordDeleted(Removal *removal, const char *folder, const char *name)
{
    DeletedNames *deleted = &removal->deleted;
    int size = (int)strlen(name) + 1;
    if (!PathEqual(deleted->folder, folder) || size > DELETED_NAMES_SIZE - deleted->end ||
        deleted->count == DELETED_LIMIT) {
        CheckDeleted(removal);
        TextCopyBounded(deleted->folder, folder, sizeof deleted->folder);
    }
    if (size > DELETED_NAMES_SIZE - deleted->end)
        return 0;
    unsigned int hash = NameHash(name);
    unsigned int slot = hash % DELETED_SLOTS;
    while (deleted->slots[slot])
        slot = (slot + 1) % DELETED_SLOTS;
    memcpy(deleted->names + deleted->end, name, (size_t)size);
    deleted->slots[slot] = deleted->end + 1;
    deleted->hashes[slot] = hash;
    deleted->used[deleted->count++] = (int)slot;
    deleted->end += size;
    return 1;
}

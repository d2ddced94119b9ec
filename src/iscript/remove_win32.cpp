// Removal of a file and of the folders that it leaves empty, climbing up to
// the level below the drive's root.
//
// Whether a folder is empty is decided by a search of the folder. Searching
// a folder after each of its files would cost time in proportion to the
// files left, so a search that finds entries keeps their names (as many as
// fit) as witnesses: while one of them still exists the folder is known not
// to be empty. The names of files and folders removed here are struck off at
// once; others are looked up, which is cheap only for one that exists. Only
// when no witness is left is the folder searched again, and only a search
// ever finds a folder empty. No search stays open between calls, so nothing
// here keeps others from removing a folder.
//
// Witnesses are kept for one folder of each depth: the folders of one climb
// (a file's folder, its parent, ...) keep theirs, so that the parent of many
// subfolders is searched once and not after each of them, while folders of
// the same depth replace one another as the removal moves on.
//
// Before a file is deleted, its folder and every folder from the base down
// to it are proven and held (folderproof.h): a name behind a link below the
// base is not removed but logged and counted. What DeleteFileA reports
// deleted is checked once per folder: when the removal moves on from a
// folder that is still there, a search of it finds what stayed.
//
// The witness lists are read and written with the C library's text
// functions: they are walked for every file, and the checked text
// operations record their location and take the global lock on each call.
#include "iscript/remove.h"
#include "basalt/diag.h"
#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include "iscript/folderproof.h"
#include "iscript/protect.h"
#include <string.h>
#include <windows.h>

enum { PATTERN_SIZE = PATH_SIZE + 4, WITNESS_PATH_SIZE = PATH_SIZE + MAX_PATH };
enum { WITNESS_SETS = 8, WITNESS_NAMES_SIZE = 0x10000 };
enum { WITNESS_LISTED = 1, WITNESS_GONE = 2 };

// The entries last found in folder: a state byte, the name and a NUL each.
// The entries before next are known to be gone. An empty folder text marks
// an unused set.
struct WitnessSet {
    char folder[PATH_SIZE];
    int folderLength;
    char names[WITNESS_NAMES_SIZE];
    int next;
    int end;
};

static WitnessSet WitnessSets[WITNESS_SETS];

static int IsRealEntry(const WIN32_FIND_DATAA *entry)
{
    return strcmp(entry->cFileName, ".") != 0 && strcmp(entry->cFileName, "..") != 0;
}

// The set for a folder of the first length bytes of folder, chosen by the
// folder's depth; its witnesses are the folder's only when it names the
// same text.
static WitnessSet *SetOfDepth(const char *folder, int length)
{
    int depth = 0;
    for (int at = LastSeparator(folder, length - 1); at > 0; at = LastSeparator(folder, at - 1))
        depth++;
    return &WitnessSets[depth % WITNESS_SETS];
}

static int HoldsFolder(const WitnessSet *set, const char *folder, int length)
{
    return set->folderLength == length && set->folder[0] && memcmp(set->folder, folder, (size_t)length) == 0;
}

static int ForgetWitnesses(WitnessSet *set)
{
    set->folder[0] = 0;
    set->folderLength = set->next = set->end = 0;
    return 1;
}

static int EntrySize(const WitnessSet *set, int at)
{
    return 1 + (int)strlen(set->names + at + 1) + 1;
}

// Keeps a name found in the set's folder while there is room.
static int KeepWitness(WitnessSet *set, const char *name)
{
    int size = 1 + (int)strlen(name) + 1;
    if (size > WITNESS_NAMES_SIZE - set->end)
        return 0;
    set->names[set->end] = WITNESS_LISTED;
    memcpy(set->names + set->end + 1, name, (size_t)(size - 1));
    set->end += size;
    return 1;
}

// Strikes off the name (of nameLength bytes) of a file or folder just
// removed from the folder of the first folderLength bytes of folder.
static int StrikeWitness(const char *folder, int folderLength, const char *name, int nameLength)
{
    WitnessSet *set = SetOfDepth(folder, folderLength);
    if (!HoldsFolder(set, folder, folderLength))
        return 0;
    for (int at = set->next; at < set->end; at += EntrySize(set, at)) {
        const char *listed = set->names + at + 1;
        if (strncmp(listed, name, (size_t)nameLength) == 0 && listed[nameLength] == 0) {
            set->names[at] = WITNESS_GONE;
            return 1;
        }
    }
    return 0;
}

static int WitnessExists(const WitnessSet *set, const char *name)
{
    char path[WITNESS_PATH_SIZE];
    size_t size = strlen(name) + 1;
    if (size > (size_t)(WITNESS_PATH_SIZE - set->folderLength))
        return 0;
    memcpy(path, set->folder, (size_t)set->folderLength);
    memcpy(path + set->folderLength, name, size);
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES && !IsQueuedForRestart(path);
}

// 1 when a kept entry of folder still exists.
static int FolderHasWitness(const char *folder)
{
    int length = (int)strlen(folder);
    WitnessSet *set = SetOfDepth(folder, length);
    if (!HoldsFolder(set, folder, length))
        return 0;
    for (; set->next < set->end; set->next += EntrySize(set, set->next)) {
        if (set->names[set->next] == WITNESS_LISTED && WitnessExists(set, set->names + set->next + 1))
            return 1;
    }
    ForgetWitnesses(set);
    return 0;
}

// The current folder is made the drive's root once; it is only set again
// when something else has moved it.
static int MoveToRoot(void)
{
    char current[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof current, current);
    if (length != 3 || current[1] != ':' || current[2] != '\\')
        SetCurrentDirectoryA("\\");
    return 1;
}

// 1 when the entry of folder is queued for deletion at restart: it does not
// keep the folder from being empty.
static int IsQueuedEntry(const char *folder, const char *name)
{
    char path[WITNESS_PATH_SIZE];
    return AnyQueuedForRestart() && TextFormat(path, sizeof path, "%s%s", folder, name) &&
           IsQueuedForRestart(path);
}

// Searches folder: 0 when the search cannot be opened, else 1 with *found
// telling whether it holds anything but what is queued for deletion at
// restart, and *queued whether it holds that; the names found become the
// witnesses of its depth.
static int SearchFolder(const char *folder, int *found, int *queued)
{
    *queued = 0;
    char pattern[PATTERN_SIZE];
    WIN32_FIND_DATAA entry;
    HANDLE search = INVALID_HANDLE_VALUE;
    if (TextFormat(pattern, sizeof pattern, "%s*.*", folder))
        search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        LogPrint("Error opening '%s'\n", pattern);
        return 0;
    }
    WitnessSet *set = SetOfDepth(folder, (int)strlen(folder));
    ForgetWitnesses(set);
    TextCopyBounded(set->folder, folder, sizeof set->folder);
    set->folderLength = (int)strlen(set->folder);
    do {
        if (!IsRealEntry(&entry))
            continue;
        if (IsQueuedEntry(folder, entry.cFileName))
            *queued = 1;
        else if (!KeepWitness(set, entry.cFileName))
            break;
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    *found = set->end > 0;
    if (!*found)
        ForgetWitnesses(set);
    return 1;
}

// The full form of a folder's text, as the system resolves it (no "..", no
// '/'), with a trailing backslash.
static int FullFolder(const char *folder, char *full, int size)
{
    return GetFullFilePath(folder, full, size) && AppendBackslash(full, size);
}

// The names reported deleted from one folder since the removal came to it,
// each followed by a NUL, and a table of them by a hash of their letters,
// so that a search of a folder of any size matches each entry at once.
enum { DELETED_SLOTS = 0x4000, DELETED_LIMIT = DELETED_SLOTS / 2 };

static char DeletedFolder[SYSTEM_PATH_SIZE];
static char DeletedNames[WITNESS_NAMES_SIZE];
static int DeletedEnd;
// Each slot: 0 when free, else the name's offset + 1; with its hash.
static int DeletedSlots[DELETED_SLOTS];
static unsigned int DeletedHashes[DELETED_SLOTS];
static int DeletedUsed[DELETED_LIMIT];
static int DeletedCount;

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

static int WasDeleted(const char *name)
{
    unsigned int hash = NameHash(name);
    for (unsigned int slot = hash % DELETED_SLOTS; DeletedSlots[slot]; slot = (slot + 1) % DELETED_SLOTS)
        if (DeletedHashes[slot] == hash && PathEqual(DeletedNames + DeletedSlots[slot] - 1, name))
            return 1;
    return 0;
}

static int ForgetDeleted(void)
{
    for (int i = 0; i < DeletedCount; i++)
        DeletedSlots[DeletedUsed[i]] = 0;
    DeletedCount = DeletedEnd = 0;
    return 1;
}

// Counts what is still there of the names deleted from the folder; a file
// that waits for its last handle to close (delete pending) cannot be looked
// up and counts as gone.
static int CheckDeleted(void)
{
    if (DeletedEnd == 0)
        return 1;
    char pattern[PATTERN_SIZE];
    WIN32_FIND_DATAA entry;
    HANDLE search = INVALID_HANDLE_VALUE;
    if (TextFormat(pattern, sizeof pattern, "%s*.*", DeletedFolder))
        search = FindFirstFileA(pattern, &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            char path[WITNESS_PATH_SIZE];
            if (IsRealEntry(&entry) && WasDeleted(entry.cFileName) &&
                TextFormat(path, sizeof path, "%s%s", DeletedFolder, entry.cFileName) &&
                GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
                LogPrint("Still there after deletion '%s'\n", path);
                CountNotRemoved();
            }
        } while (FindNextFileA(search, &entry));
        FindClose(search);
    }
    return ForgetDeleted();
}

static int RecordDeleted(const char *folder, const char *name)
{
    int size = (int)strlen(name) + 1;
    if (!PathEqual(DeletedFolder, folder) || size > WITNESS_NAMES_SIZE - DeletedEnd ||
        DeletedCount == DELETED_LIMIT) {
        CheckDeleted();
        TextCopyBounded(DeletedFolder, folder, sizeof DeletedFolder);
    }
    if (size > WITNESS_NAMES_SIZE - DeletedEnd)
        return 0;
    unsigned int hash = NameHash(name);
    unsigned int slot = hash % DELETED_SLOTS;
    while (DeletedSlots[slot])
        slot = (slot + 1) % DELETED_SLOTS;
    memcpy(DeletedNames + DeletedEnd, name, (size_t)size);
    DeletedSlots[slot] = DeletedEnd + 1;
    DeletedHashes[slot] = hash;
    DeletedUsed[DeletedCount++] = (int)slot;
    DeletedEnd += size;
    return 1;
}

int FinishRemoval(void)
{
    CheckDeleted();
    return ReleaseHeldFolders(NULL);
}

// Removes the empty folder (its text and full form), or queues it when it is
// in use; 0 when neither could be done.
static int RemoveFolder(const char *folder, const char *full, const char *base)
{
    LogPrint("Deleting '%s'\n", folder);
    switch (RemoveEmptyFolder(full, base)) {
    case FOLDER_REMOVED:
        if (PathEqual(DeletedFolder, full))
            ForgetDeleted();
        return 1;
    case FOLDER_IN_USE:
        if (!QueueFolderForRestart(folder))
            return 0;
        return CountFolderInUse();
    case FOLDER_LINK:
        LogPrint("Link not followed '%s'\n", folder);
        if (base && PathStartsWith(full, base))
            CountNotRemoved();
        return 0;
    default: LogPrint("Unable to delete dir '%s'\n", folder); return 0;
    }
}

static int PruneFrom(char *folder, const char *base)
{
    MoveToRoot();
    if (FolderHasWitness(folder))
        return 1;
    int found;
    int queued;
    if (!SearchFolder(folder, &found, &queued))
        return 0;
    if (found || !IsFolderRemovable(folder))
        return 1;

    // Only what goes at the next restart is left: the folder goes after it.
    char full[SYSTEM_PATH_SIZE];
    if (queued) {
        if (!QueueFolderForRestart(folder))
            return 0;
    } else if (!FullFolder(folder, full, sizeof full) || !RemoveFolder(folder, full, base)) {
        return 0;
    }
    // The parent: the separator before the trailing one; the drive's root
    // itself is never tried.
    int length = (int)strlen(folder);
    int position = LastSeparator(folder, length - 2);
    if (position > 0) {
        StrikeWitness(folder, position + 1, folder + position + 1, length - position - 2);
        folder[position + 1] = 0;
        if (position > 3)
            PruneFrom(folder, base);
    }
    return 1;
}

int PruneFolder(char *folder)
{
    return PruneFrom(folder, NULL);
}

// Deletes the file with the deletion given, then prunes its folder; base is
// the full form of the folder its name starts from, or null.
static int RemoveAndPrune(const char *path, const char *base, int (*deletion)(const char *path))
{
    LogPrint("Delete file '%s'\n", path);

    // A path cut to fit the copy would name some other folder: leave it.
    char folder[PATH_SIZE];
    char full[SYSTEM_PATH_SIZE];
    if (!TextCopyBounded(folder, path, sizeof folder)) {
        deletion(path);
        return 1;
    }
    int nameAt = LastSeparator(folder, (int)strlen(folder) - 1) + 1;
    if (nameAt > 1)
        folder[nameAt] = 0;
    char link[SYSTEM_PATH_SIZE];
    switch (FullFolder(folder, full, sizeof full) ? HoldFolder(full, base, link, sizeof link)
                                                  : PROOF_FAILED) {
    case PROOF_LINK:
        LogPrint("Link not followed '%s' (%s)\n", path, link);
        CountNotRemoved();
        // The link itself goes where the system lets it be removed as a link.
        if (base && PathStartsWith(link, base) && !PathEqual(link, base) &&
            RemoveEmptyFolder(link, base) == FOLDER_REMOVED)
            LogPrint("Deleting '%s'\n", link);
        return 1;
    case PROOF_FAILED:
        LogPrint("Unable to delete file '%s'\n", path);
        CountNotRemoved();
        return 1;
    }
    int deleted = deletion(path);
    if (deleted == DELETE_LINK) {
        LogPrint("Link not followed '%s'\n", path);
        CountNotRemoved();
    } else if (deleted == DELETE_DONE && nameAt > 1) {
        RecordDeleted(full, path + nameAt);
        StrikeWitness(folder, nameAt, path + nameAt, (int)strlen(path + nameAt));
    }
    PruneFrom(folder, base);
    return 1;
}

int RemoveFileAndFolders(const char *path)
{
    return RemoveAndPrune(path, NULL, DeleteListedFile);
}

static int RemoveBelow(const char *path, const char *base, int (*deletion)(const char *path))
{
    char full[SYSTEM_PATH_SIZE];
    return RemoveAndPrune(path, base && FullFolder(base, full, sizeof full) ? full : NULL, deletion);
}

int RemoveFileFrom(const char *path, const char *base)
{
    return RemoveBelow(path, base, DeleteListedFile);
}

int RemoveProgramFile(const char *path, const char *base)
{
    return RemoveBelow(path, base, DeleteProgramFile);
}

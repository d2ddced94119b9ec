// Whether a folder is empty, without a search of it after each of its files.
//
// Searching a folder after each of its files would cost time in proportion
// to the files left, so a search that finds entries keeps their names (as
// many as fit) as witnesses: while one of them still exists the folder is
// known not to be empty. The names of files and folders removed are struck
// off at once; others are looked up, which is cheap only for one that
// exists. Only when no witness is left is the folder searched again, and
// only a search ever finds a folder empty. No search stays open between
// calls, so nothing here keeps others from removing a folder.
//
// Witnesses are kept for one folder of each depth: the folders of one climb
// (a file's folder, its parent, ...) keep theirs, so that the parent of many
// subfolders is searched once and not after each of them, while folders of
// the same depth replace one another as the removal moves on.
//
// The witness lists are read and written with the C library's text
// functions: they are walked for every file, and the checked text
// operations record their location and take the global lock on each call.
#include "basalt/diag.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include "iscript/removal.h"
#include <string.h>
#include <windows.h>

enum { WITNESS_LISTED = 1, WITNESS_GONE = 2 };

int IsRealEntry(const char *name)
{
    return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// The set for a folder of the first length bytes of folder, chosen by the
// folder's depth; its witnesses are the folder's only when it names the
// same text.
static WitnessSet *SetOfDepth(WitnessSet *sets, const char *folder, int length)
{
    int depth = 0;
    for (int at = LastSeparator(folder, length - 1); at > 0; at = LastSeparator(folder, at - 1))
        depth++;
    return &sets[depth % WITNESS_SETS];
}

static int HoldsFolder(const WitnessSet *set, const char *folder, int length)
{
    return set->folderLength == length && set->folder[0] && memcmp(set->folder, folder, (size_t)length) == 0;
}

static void ForgetWitnesses(WitnessSet *set)
{
    set->folder[0] = 0;
    set->folderLength = set->next = set->end = 0;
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

int StrikeWitness(WitnessSet *sets, const char *folder, int folderLength, const char *name, int nameLength)
{
    WitnessSet *set = SetOfDepth(sets, folder, folderLength);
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

static int WitnessExists(const RestartQueue *queue, const WitnessSet *set, const char *name)
{
    char path[ENTRY_PATH_SIZE];
    size_t size = strlen(name) + 1;
    if (size > (size_t)(ENTRY_PATH_SIZE - set->folderLength))
        return 0;
    memcpy(path, set->folder, (size_t)set->folderLength);
    memcpy(path + set->folderLength, name, size);
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES && !IsQueuedForRestart(queue, path);
}

int FolderHasWitness(Removal *removal, const char *folder)
{
    int length = (int)strlen(folder);
    WitnessSet *set = SetOfDepth(removal->witnesses, folder, length);
    if (!HoldsFolder(set, folder, length))
        return 0;
    for (; set->next < set->end; set->next += EntrySize(set, set->next)) {
        if (set->names[set->next] == WITNESS_LISTED &&
            WitnessExists(&removal->restart, set, set->names + set->next + 1))
            return 1;
    }
    ForgetWitnesses(set);
    return 0;
}

// 1 when the entry of folder is queued for deletion at restart: it does not
// keep the folder from being empty.
static int IsQueuedEntry(const RestartQueue *queue, const char *folder, const char *name)
{
    char path[ENTRY_PATH_SIZE];
    return AnyQueuedForRestart(queue) && TextFormat(path, sizeof path, "%s%s", folder, name) &&
           IsQueuedForRestart(queue, path);
}

int SearchFolder(Removal *removal, const char *folder, int *found, int *queued)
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
    WitnessSet *set = SetOfDepth(removal->witnesses, folder, (int)strlen(folder));
    ForgetWitnesses(set);
    TextCopyBounded(set->folder, folder, sizeof set->folder);
    set->folderLength = (int)strlen(set->folder);
    do {
        if (!IsRealEntry(entry.cFileName))
            continue;
        if (IsQueuedEntry(&removal->restart, folder, entry.cFileName))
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

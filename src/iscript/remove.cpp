// Removal of a file and of the folders that it leaves empty, climbing up to
// the level below the drive's root.
//
// Whether a folder is empty is decided by a search of the folder. Searching
// a folder after each of its files would cost time in proportion to the
// files left, so a search that finds entries keeps their names (as many as
// fit) as witnesses: while one of them still exists the folder is known not
// to be empty. Only when none is left is the folder searched again, and only
// a search ever finds a folder empty. No search stays open between calls, so
// nothing here keeps others from removing a folder.
#include <windows.h>

#include "remove.h"
#include "../basalt/diag.h"
#include "../basalt/paths.h"
#include "../basalt/text.h"

enum { PATTERN_SIZE = PATH_SIZE + 4, WITNESS_PATH_SIZE = PATH_SIZE + MAX_PATH };
enum { WITNESS_NAMES_SIZE = 0x10000 };

// The folder whose entries were last found, and their names, each ended by
// a NUL; the names before witnessNext are known to be gone.
static char witnessFolder[PATH_SIZE];
static char witnessNames[WITNESS_NAMES_SIZE];
static int witnessNext;
static int witnessEnd;

static int IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

static int IsRealEntry(const WIN32_FIND_DATAA *entry)
{
    return !TextEqual(entry->cFileName, ".") && !TextEqual(entry->cFileName, "..");
}

static int ForgetWitnesses(void)
{
    witnessFolder[0] = 0;
    witnessNext = witnessEnd = 0;
    return 1;
}

// Keeps the name of a real entry of witnessFolder while there is room.
static int KeepWitness(const char *name)
{
    int size = TextLength(name) + 1;
    if (size > WITNESS_NAMES_SIZE - witnessEnd) return 0;
    TextCopy(witnessNames + witnessEnd, name);
    witnessEnd += size;
    return 1;
}

// 1 when a kept entry of folder still exists.
static int FolderHasWitness(const char *folder)
{
    if (!TextEqual(witnessFolder, folder)) return 0;
    char path[WITNESS_PATH_SIZE];
    for (; witnessNext < witnessEnd; witnessNext += TextLength(witnessNames + witnessNext) + 1) {
        if (TextFormat(path, sizeof path, "%s%s", folder, witnessNames + witnessNext) &&
            GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
            return 1;
    }
    ForgetWitnesses();
    return 0;
}

// The current folder is made the drive's root once; it is only set again
// when something else has moved it.
static int MoveToRoot(void)
{
    char current[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof current, current);
    if (length != 3 || current[1] != ':' || current[2] != '\\') SetCurrentDirectoryA("\\");
    return 1;
}

// Searches folder: 0 when the search cannot be opened, else 1 with *found
// telling whether it holds anything; the names found become the witnesses.
static int SearchFolder(const char *folder, int *found)
{
    char pattern[PATTERN_SIZE];
    WIN32_FIND_DATAA entry;
    HANDLE search = INVALID_HANDLE_VALUE;
    if (TextFormat(pattern, sizeof pattern, "%s*.*", folder)) search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        LogPrint("Error opening '%s'\n", pattern);
        return 0;
    }
    ForgetWitnesses();
    TextCopyBounded(witnessFolder, folder, sizeof witnessFolder);
    do {
        if (IsRealEntry(&entry) && !KeepWitness(entry.cFileName)) break;
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    *found = witnessEnd > 0;
    if (!*found) ForgetWitnesses();
    return 1;
}

int PruneFolder(char *folder, int size)
{
    MoveToRoot();
    if (FolderHasWitness(folder)) return 1;
    int found;
    if (!SearchFolder(folder, &found)) return 0;
    if (found) return 1;

    LogPrint("Deleting '%s'\n", folder);
    if (!RemoveDirectoryA(folder)) {
        LogPrint("Unable to delete dir '%s'\n", folder);
        return 0;
    }
    // The parent: the separator before the trailing one, never looking at
    // the first character; the drive's root itself is never tried.
    int position = TextLength(folder) - 2;
    while (position > 0 && !IsSeparator(folder[position])) position--;
    if (position > 0) {
        folder[position + 1] = 0;
        if (position > 3) PruneFolder(folder, size);
    }
    return 1;
}

int RemoveFileAndFolders(const char *path)
{
    LogPrint("Delete file '%s'\n", path);
    if (!DeleteFileA(path)) LogPrint("Unable to delete file '%s'\n", path);

    // A path cut to fit the copy would name some other folder: leave it.
    char folder[PATH_SIZE];
    if (!TextCopyBounded(folder, path, sizeof folder)) return 1;
    int position = TextLength(folder) - 1;
    while (position > 0 && !IsSeparator(folder[position])) position--;
    if (position > 0) folder[position + 1] = 0;
    PruneFolder(folder, sizeof folder);
    return 1;
}

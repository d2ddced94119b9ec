// Removal of a file and of the folders that it leaves empty, climbing up to
// the level below the drive's root.
//
// Whether a folder is empty is decided by a search of the folder. Searching
// a folder after each of its files would cost time in proportion to the
// files left, so a search that finds entries keeps their names (as many as
// fit) as witnesses: while one of them still exists the folder is known not
// to be empty. The names of files removed here are struck off at once;
// others are looked up, which is cheap only for a file that exists. Only
// when no witness is left is the folder searched again, and only a search
// ever finds a folder empty. No search stays open between calls, so nothing
// here keeps others from removing a folder.
//
// The witness lists are read and written with the C library's text
// functions: they are walked for every file, and the checked text
// operations record their location and take the global lock on each call.
#include "iscript/remove.h"
#include "basalt/diag.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include <string.h>
#include <windows.h>

enum { PATTERN_SIZE = PATH_SIZE + 4, WITNESS_PATH_SIZE = PATH_SIZE + MAX_PATH };
enum { WITNESS_NAMES_SIZE = 0x10000 };
enum { WITNESS_LISTED = 1, WITNESS_GONE = 2 };

// The folder whose entries were last found (also the start of
// witnessPath), and the entries: a state byte, the name and a NUL each.
// The entries before witnessNext are known to be gone.
static char witnessFolder[PATH_SIZE];
static char witnessPath[WITNESS_PATH_SIZE];
static int witnessFolderLength;
static char witnessNames[WITNESS_NAMES_SIZE];
static int witnessNext;
static int witnessEnd;

static int IsRealEntry(const WIN32_FIND_DATAA *entry)
{
    return strcmp(entry->cFileName, ".") != 0 && strcmp(entry->cFileName, "..") != 0;
}

static int ForgetWitnesses(void)
{
    witnessFolder[0] = 0;
    witnessFolderLength = witnessNext = witnessEnd = 0;
    return 1;
}

static int EntrySize(int at)
{
    return 1 + (int)strlen(witnessNames + at + 1) + 1;
}

// Keeps a name found in witnessFolder while there is room.
static int KeepWitness(const char *name)
{
    int size = 1 + (int)strlen(name) + 1;
    if (size > WITNESS_NAMES_SIZE - witnessEnd)
        return 0;
    witnessNames[witnessEnd] = WITNESS_LISTED;
    memcpy(witnessNames + witnessEnd + 1, name, size - 1);
    witnessEnd += size;
    return 1;
}

// Strikes off the name of a file just removed from folder.
static int StrikeWitness(const char *folder, const char *name)
{
    if (strcmp(witnessFolder, folder) != 0)
        return 0;
    for (int at = witnessNext; at < witnessEnd; at += EntrySize(at)) {
        if (strcmp(witnessNames + at + 1, name) == 0) {
            witnessNames[at] = WITNESS_GONE;
            return 1;
        }
    }
    return 0;
}

static int WitnessExists(const char *name)
{
    size_t size = strlen(name) + 1;
    if (size > (size_t)(WITNESS_PATH_SIZE - witnessFolderLength))
        return 0;
    memcpy(witnessPath + witnessFolderLength, name, size);
    return GetFileAttributesA(witnessPath) != INVALID_FILE_ATTRIBUTES;
}

// 1 when a kept entry of folder still exists.
static int FolderHasWitness(const char *folder)
{
    if (!witnessFolder[0] || strcmp(witnessFolder, folder) != 0)
        return 0;
    for (; witnessNext < witnessEnd; witnessNext += EntrySize(witnessNext)) {
        if (witnessNames[witnessNext] == WITNESS_LISTED && WitnessExists(witnessNames + witnessNext + 1))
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
    if (length != 3 || current[1] != ':' || current[2] != '\\')
        SetCurrentDirectoryA("\\");
    return 1;
}

// Searches folder: 0 when the search cannot be opened, else 1 with *found
// telling whether it holds anything; the names found become the witnesses.
static int SearchFolder(const char *folder, int *found)
{
    char pattern[PATTERN_SIZE];
    WIN32_FIND_DATAA entry;
    HANDLE search = INVALID_HANDLE_VALUE;
    if (TextFormat(pattern, sizeof pattern, "%s*.*", folder))
        search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) {
        LogPrint("Error opening '%s'\n", pattern);
        return 0;
    }
    ForgetWitnesses();
    TextCopyBounded(witnessFolder, folder, sizeof witnessFolder);
    TextCopyBounded(witnessPath, folder, sizeof witnessPath);
    witnessFolderLength = (int)strlen(witnessFolder);
    do {
        if (IsRealEntry(&entry) && !KeepWitness(entry.cFileName))
            break;
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    *found = witnessEnd > 0;
    if (!*found)
        ForgetWitnesses();
    return 1;
}

int PruneFolder(char *folder)
{
    MoveToRoot();
    if (FolderHasWitness(folder))
        return 1;
    int found;
    if (!SearchFolder(folder, &found))
        return 0;
    if (found)
        return 1;

    LogPrint("Deleting '%s'\n", folder);
    if (!RemoveDirectoryA(folder)) {
        LogPrint("Unable to delete dir '%s'\n", folder);
        return 0;
    }
    // The parent: the separator before the trailing one; the drive's root
    // itself is never tried.
    int position = LastSeparator(folder, (int)strlen(folder) - 2);
    if (position > 0) {
        folder[position + 1] = 0;
        if (position > 3)
            PruneFolder(folder);
    }
    return 1;
}

int RemoveFileAndFolders(const char *path)
{
    LogPrint("Delete file '%s'\n", path);
    int deleted = DeleteFileA(path) != 0;
    if (!deleted)
        LogPrint("Unable to delete file '%s'\n", path);

    // A path cut to fit the copy would name some other folder: leave it.
    char folder[PATH_SIZE];
    if (!TextCopyBounded(folder, path, sizeof folder))
        return 1;
    int position = LastSeparator(folder, (int)strlen(folder) - 1);
    if (position > 0) {
        folder[position + 1] = 0;
        if (deleted)
            StrikeWitness(folder, path + position + 1);
    }
    PruneFolder(folder);
    return 1;
}

// Proof and holding of the folders that files are removed from. The proof
// costs one open and one final-path look-up per folder; files are removed
// by their paths while their folder and every folder up to the base are
// held, which keeps the cost per folder, not per file.
#include "iscript/folderproof.h"
#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include <windows.h>

enum { HOLD_DEPTH_LIMIT = 32 };

// A held folder: its text, where it leads, and the open handle.
struct HeldFolder {
    char path[SYSTEM_PATH_SIZE];
    char final[SYSTEM_PATH_SIZE];
    HANDLE handle;
};

// held[0] is the base (or the folder itself when there is none), each
// further entry a subfolder of the one before.
static HeldFolder Held[HOLD_DEPTH_LIMIT];
static int HeldCount;
// The base of the held folders and where it leads.
static char HeldBase[SYSTEM_PATH_SIZE];
static char BaseFinal[SYSTEM_PATH_SIZE];
// The last folder that could not be held, with its outcome and link, so
// that the other files listed in it cost no further look-up.
static char Refused[SYSTEM_PATH_SIZE];
static char RefusedLink[SYSTEM_PATH_SIZE];
static int RefusedProof;

// Listing the folder is what taking part in the sharing check needs: an
// open without read, write or delete access would not keep others from
// renaming the folder.
static HANDLE OpenHeld(const char *folder)
{
    return CreateFileA(folder, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, NULL);
}

static int ProofOfError(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PROOF_MISSING : PROOF_FAILED;
}

// Where folder ought to lead: the base's final path and the rest of the
// text below it, or, for a folder not below the base, its own long name.
static int ExpectedPath(const char *folder, const char *base, const char *baseFinal, char *expected, int size)
{
    if (base && baseFinal[0] && PathBelowBase(folder, base, baseFinal, expected, size))
        return 1;
    DWORD length = GetLongPathNameA(folder, expected, (DWORD)size);
    if (length == 0 || length >= (DWORD)size)
        return TextCopyBounded(expected, folder, size);
    return AppendBackslash(expected, size);
}

// 1 when the open folder leads where it ought to; a system that cannot
// tell where a handle leads (before Windows Vista) proves every folder.
static int LeadsTo(HANDLE handle, const char *expected)
{
    char final[SYSTEM_PATH_SIZE];
    if (!GetFolderFinalPath(handle, final, sizeof final))
        return !SystemTellsFinalPaths();
    return PathEqual(final, expected);
}

int ReleaseHeldFolders(const char *folder)
{
    int keep = 0;
    if (folder)
        while (keep < HeldCount && !PathStartsWith(Held[keep].path, folder))
            keep++;
    while (HeldCount > keep) {
        HeldCount--;
        CloseHandle(Held[HeldCount].handle);
    }
    return 1;
}

// Holds start, the first folder of the way: the base, whose final path is
// taken as it is, or a folder without base, which must lead to itself.
static int HoldStart(const char *start, int isBase)
{
    HANDLE handle = OpenHeld(start);
    if (handle == INVALID_HANDLE_VALUE)
        return ProofOfError(GetLastError());
    char *expected = Held[0].final;
    if (isBase) {
        if (!GetFolderFinalPath(handle, BaseFinal, sizeof BaseFinal))
            TextCopyBounded(BaseFinal, start, sizeof BaseFinal);
        TextCopyBounded(HeldBase, start, sizeof HeldBase);
        TextCopyBounded(expected, BaseFinal, SYSTEM_PATH_SIZE);
    } else if (!ExpectedPath(start, NULL, "", expected, SYSTEM_PATH_SIZE) || !LeadsTo(handle, expected)) {
        CloseHandle(handle);
        return PROOF_LINK;
    }
    TextCopyBounded(Held[0].path, start, SYSTEM_PATH_SIZE);
    Held[0].handle = handle;
    HeldCount = 1;
    return PROOF_HELD;
}

// Holds each folder of the way below the ones held, down to folder.
static int HoldBelow(const char *folder, char *link, int linkSize)
{
    while (!PathEqual(Held[HeldCount - 1].path, folder)) {
        if (HeldCount == HOLD_DEPTH_LIMIT)
            return PROOF_FAILED;
        // The next folder: the text up to the separator after the last held.
        HeldFolder *next = &Held[HeldCount];
        int at = TextLength(Held[HeldCount - 1].path);
        while (folder[at] && folder[at] != '\\')
            at++;
        if (!folder[at] || at + 1 >= SYSTEM_PATH_SIZE)
            return PROOF_FAILED;
        TextCopyBounded(next->path, folder, at + 2);
        if (!ExpectedPath(next->path, HeldBase[0] ? HeldBase : NULL, BaseFinal, next->final,
                          sizeof next->final))
            return PROOF_FAILED;
        next->handle = OpenHeld(next->path);
        if (next->handle == INVALID_HANDLE_VALUE)
            return ProofOfError(GetLastError());
        if (!LeadsTo(next->handle, next->final)) {
            CloseHandle(next->handle);
            TextCopyBounded(link, next->path, linkSize);
            return PROOF_LINK;
        }
        HeldCount++;
    }
    return PROOF_HELD;
}

static int Refuse(const char *folder, int proof, const char *link, char *linkOut, int linkSize)
{
    TextCopyBounded(Refused, folder, sizeof Refused);
    TextCopyBounded(RefusedLink, link, sizeof RefusedLink);
    RefusedProof = proof;
    TextCopyBounded(linkOut, link, linkSize);
    return proof;
}

int HoldFolder(const char *folder, const char *base, char *link, int linkSize)
{
    link[0] = 0;
    if (HeldCount > 0 && PathEqual(Held[HeldCount - 1].path, folder))
        return PROOF_HELD;
    if (Refused[0] && PathEqual(Refused, folder))
        return Refuse(folder, RefusedProof, RefusedLink, link, linkSize);
    int isBase = base && PathStartsWith(folder, base);
    const char *start = isBase ? base : folder;
    // What is held on the way to folder from the same start stays held.
    if (HeldCount == 0 || !PathEqual(Held[0].path, start) || (isBase && !PathEqual(HeldBase, base)))
        ReleaseHeldFolders(NULL);
    while (HeldCount > 1 && !PathStartsWith(folder, Held[HeldCount - 1].path)) {
        HeldCount--;
        CloseHandle(Held[HeldCount].handle);
    }
    int proof = HeldCount > 0 ? PROOF_HELD : HoldStart(start, isBase);
    if (proof == PROOF_LINK)
        TextCopyBounded(link, start, linkSize);
    if (proof == PROOF_HELD)
        proof = HoldBelow(folder, link, linkSize);
    if (proof == PROOF_HELD)
        return PROOF_HELD;
    return Refuse(folder, proof, link, link, linkSize);
}

typedef BOOL(WINAPI *SetInformationFunction)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);

// SetFileInformationByHandle (Windows Vista on), looked up once; null
// before Vista.
static SetInformationFunction SetInformation(void)
{
    static SetInformationFunction found;
    static int lookedUp;
    if (!lookedUp) {
        LookUpFunction(GetModuleHandleA("kernel32.dll"), "SetFileInformationByHandle", &found);
        lookedUp = 1;
    }
    return found;
}

// Marks the open file or folder for deletion when its handle closes.
static int MarkForDeletion(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = TRUE;
    return SetInformation()(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

// The folder opened as itself (a link as the link) with leave to delete it.
static int RemoveThroughHandle(const char *folder, const char *expected)
{
    if (!SetInformation()) {
        if (RemoveDirectoryA(folder))
            return FOLDER_REMOVED;
        return GetLastError() == ERROR_SHARING_VIOLATION ? FOLDER_IN_USE : FOLDER_NOT_REMOVED;
    }
    HANDLE handle = CreateFileA(folder, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? FOLDER_IN_USE : FOLDER_NOT_REMOVED;
    int outcome = FOLDER_LINK;
    if (LeadsTo(handle, expected))
        outcome = MarkForDeletion(handle) ? FOLDER_REMOVED : FOLDER_NOT_REMOVED;
    CloseHandle(handle);
    return outcome;
}

// Where the base leads: as it did when it was held, else as it does now.
static int BaseExpected(const char *base, char *expected, int size)
{
    if (PathEqual(HeldBase, base) && BaseFinal[0])
        return TextCopyBounded(expected, BaseFinal, size);
    HANDLE handle = CreateFileA(base, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    int found = handle != INVALID_HANDLE_VALUE && GetFolderFinalPath(handle, expected, size);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return found || TextCopyBounded(expected, base, size);
}

int RemoveEmptyFolder(const char *folder, const char *base)
{
    ReleaseHeldFolders(folder);
    Refused[0] = 0;
    char expected[SYSTEM_PATH_SIZE];
    int known = base && PathEqual(folder, base)
                    ? BaseExpected(base, expected, sizeof expected)
                    : ExpectedPath(folder, base && PathEqual(HeldBase, base) ? base : NULL, BaseFinal,
                                   expected, sizeof expected);
    if (!known)
        return FOLDER_NOT_REMOVED;
    int outcome = RemoveThroughHandle(folder, expected);
    if (outcome == FOLDER_REMOVED && PathEqual(folder, HeldBase))
        HeldBase[0] = BaseFinal[0] = 0;
    return outcome;
}

// Where the file ought to lead: the final path of the held folder it lies
// in and its name; a file outside the held folders, its own full name.
static int ExpectedFilePath(const char *path, char *expected, int size)
{
    char full[SYSTEM_PATH_SIZE];
    if (!GetFullFilePath(path, full, sizeof full))
        return 0;
    int nameAt = LastSeparator(full, TextLength(full) - 1) + 1;
    char name[SYSTEM_PATH_SIZE];
    TextCopyBounded(name, full + nameAt, sizeof name);
    full[nameAt] = 0;
    for (int i = HeldCount - 1; i >= 0; i--)
        if (PathEqual(Held[i].path, full))
            return TextFormat(expected, size, "%s%s", Held[i].final, name);
    return TextFormat(expected, size, "%s%s", full, name);
}

// 1 when the open file is the one its path names; a short name in the
// text is looked up in its long form.
static int IsItself(HANDLE handle, const char *path)
{
    if (!SystemTellsFinalPaths())
        return 1;
    char final[SYSTEM_PATH_SIZE];
    char expected[SYSTEM_PATH_SIZE];
    if (!GetHandleFinalPath(handle, final, sizeof final))
        return 0;
    if (ExpectedFilePath(path, expected, sizeof expected) && PathEqual(final, expected))
        return 1;
    char longName[SYSTEM_PATH_SIZE];
    DWORD length = GetLongPathNameA(path, longName, sizeof longName);
    return length > 0 && length < sizeof longName && !PathEqual(longName, path) &&
           ExpectedFilePath(longName, expected, sizeof expected) && PathEqual(final, expected);
}

int DeleteHeldFile(const char *path)
{
    if (!SetInformation())
        return DeleteFileA(path) ? FILE_DELETED : FILE_NOT_DELETED;
    HANDLE handle = CreateFileA(path, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, NULL);
    if (handle == INVALID_HANDLE_VALUE)
        return FILE_NOT_DELETED;
    int outcome = FILE_LINK;
    if (IsItself(handle, path))
        outcome = MarkForDeletion(handle) ? FILE_DELETED : FILE_NOT_DELETED;
    DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(error);
    return outcome;
}

// Proof and holding of the folders that a removal deletes files from: each
// is proven to be the folder that its text names, and held open without
// leave to delete it, so that none of them can be renamed or replaced while
// its files go.
//
// A listed name starts from a base folder (the product folder, or the
// folder of its macro): links at or above the base are taken as they are,
// since that is where the product was installed, but none below it is ever
// followed; a link there that the run removed as a link still stands for
// the names listed below it, which lie behind it. A folder is proven when
// the file system's own name for it (its final path) is the base's final
// path followed by the rest of the text. The proof costs one open and one
// final-path look-up per folder; files are removed by their paths while
// their folder and every folder up to the base are held, which keeps the
// cost per folder, not per file.
#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include "iscript/removal.h"
#include <windows.h>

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

// Closes the held folders from the one at keep on.
static void CloseHeldFrom(HeldFolders *held, int keep)
{
    while (held->count > keep) {
        held->count--;
        CloseHandle(held->held[held->count].handle);
    }
}

void ReleaseHeldFolders(HeldFolders *held, const char *folder)
{
    int keep = 0;
    if (folder)
        while (keep < held->count && !PathStartsWith(held->held[keep].path, folder))
            keep++;
    CloseHeldFrom(held, keep);
}

// Holds start, the first folder of the way: the base, whose final path is
// taken as it is, or a folder without base, which must lead to itself.
static int HoldStart(HeldFolders *held, const char *start, int isBase)
{
    HANDLE handle = OpenHeld(start);
    if (handle == INVALID_HANDLE_VALUE)
        return ProofOfError(GetLastError());
    char *expected = held->held[0].final;
    if (isBase) {
        if (!GetFolderFinalPath(handle, held->baseFinal, sizeof held->baseFinal) &&
            !GetCanonicalFolder(start, held->baseFinal, sizeof held->baseFinal))
            TextCopyBounded(held->baseFinal, start, sizeof held->baseFinal);
        TextCopyBounded(held->base, start, sizeof held->base);
        TextCopyBounded(expected, held->baseFinal, SYSTEM_PATH_SIZE);
    } else if (!ExpectedPath(start, NULL, "", expected, SYSTEM_PATH_SIZE) ||
               !FolderLeadsTo(handle, expected)) {
        CloseHandle(handle);
        return PROOF_LINK;
    }
    TextCopyBounded(held->held[0].path, start, SYSTEM_PATH_SIZE);
    held->held[0].handle = handle;
    held->count = 1;
    held->heldFromBase = isBase;
    return PROOF_HELD;
}

// Holds each folder of the way below the ones held, down to folder.
static int HoldBelow(HeldFolders *held, const char *folder, char *link, int linkSize)
{
    while (!PathEqual(held->held[held->count - 1].path, folder)) {
        if (held->count == HOLD_DEPTH_LIMIT)
            return PROOF_FAILED;
        // The next folder: the text up to the separator after the last held.
        HeldFolder *next = &held->held[held->count];
        int at = TextLength(held->held[held->count - 1].path);
        while (folder[at] && folder[at] != '\\')
            at++;
        if (!folder[at] || at + 1 >= SYSTEM_PATH_SIZE)
            return PROOF_FAILED;
        TextCopyBounded(next->path, folder, at + 2);
        if (!ExpectedPath(next->path, held->base[0] ? held->base : NULL, held->baseFinal, next->final,
                          sizeof next->final))
            return PROOF_FAILED;
        next->handle = OpenHeld(next->path);
        if (next->handle == INVALID_HANDLE_VALUE)
            return ProofOfError(GetLastError());
        if (!FolderLeadsTo(next->handle, next->final)) {
            CloseHandle(next->handle);
            TextCopyBounded(link, next->path, linkSize);
            return PROOF_LINK;
        }
        held->count++;
    }
    return PROOF_HELD;
}

// 1 when the held folders were proven from the start that a name from base
// (empty for none) has: what one base takes as it is, a link at or above
// it, may lie below another base, or be a link to a name without one.
static int HeldFrom(const HeldFolders *held, const char *base)
{
    return held->heldFromBase ? PathEqual(held->base, base) : !base[0];
}

static int Refuse(HeldFolders *held, const char *folder, const char *base, int proof, const char *link,
                  char *linkOut, int linkSize)
{
    TextCopyBounded(held->refused, folder, sizeof held->refused);
    TextCopyBounded(held->refusedBase, base, sizeof held->refusedBase);
    TextCopyBounded(held->refusedLink, link, sizeof held->refusedLink);
    held->refusedProof = proof;
    TextCopyBounded(linkOut, link, linkSize);
    return proof;
}

const char *RemovedLinkAbove(const HeldFolders *held, const char *folder)
{
    for (int i = 0; i < held->removedLinkCount; i++)
        if (PathStartsWith(folder, held->removedLinks[i]))
            return held->removedLinks[i];
    return NULL;
}

int HoldFolder(HeldFolders *held, const char *folder, const char *base, char *link, int linkSize)
{
    link[0] = 0;
    const char *removedLink = RemovedLinkAbove(held, folder);
    if (removedLink) {
        TextCopyBounded(link, removedLink, linkSize);
        return PROOF_LINK;
    }
    int isBase = base && PathStartsWith(folder, base);
    const char *from = isBase ? base : "";
    if (held->count > 0 && HeldFrom(held, from) && PathEqual(held->held[held->count - 1].path, folder))
        return PROOF_HELD;
    if (held->refused[0] && PathEqual(held->refused, folder) && PathEqual(held->refusedBase, from))
        return Refuse(held, folder, from, held->refusedProof, held->refusedLink, link, linkSize);
    const char *start = isBase ? base : folder;
    // What is held on the way to folder from the same start stays held.
    if (held->count == 0 || !PathEqual(held->held[0].path, start) || !HeldFrom(held, from))
        ReleaseHeldFolders(held, NULL);
    int keep = held->count;
    while (keep > 1 && !PathStartsWith(folder, held->held[keep - 1].path))
        keep--;
    CloseHeldFrom(held, keep);
    int proof = held->count > 0 ? PROOF_HELD : HoldStart(held, start, isBase);
    if (proof == PROOF_MISSING && isBase)
        proof = PROOF_VANISHED;
    if (proof == PROOF_LINK)
        TextCopyBounded(link, start, linkSize);
    if (proof == PROOF_HELD)
        proof = HoldBelow(held, folder, link, linkSize);
    if (proof == PROOF_HELD)
        return PROOF_HELD;
    return Refuse(held, folder, from, proof, link, link, linkSize);
}

// Where the base leads: as it did when it was held, else as it does now.
static int BaseExpected(const HeldFolders *held, const char *base, char *expected, int size)
{
    if (PathEqual(held->base, base) && held->baseFinal[0])
        return TextCopyBounded(expected, held->baseFinal, size);
    HANDLE handle = CreateFileA(base, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    int found = handle != INVALID_HANDLE_VALUE && GetFolderFinalPath(handle, expected, size);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    return found || TextCopyBounded(expected, base, size);
}

int LetGoOfFolder(HeldFolders *held, const char *folder, const char *base, char *expected, int size)
{
    ReleaseHeldFolders(held, folder);
    held->refused[0] = 0;
    if (base && PathEqual(folder, base))
        return BaseExpected(held, base, expected, size);
    return ExpectedPath(folder, base && PathEqual(held->base, base) ? base : NULL, held->baseFinal, expected,
                        size);
}

void ForgetRemovedFolder(HeldFolders *held, const char *folder)
{
    if (PathEqual(folder, held->base))
        held->base[0] = held->baseFinal[0] = 0;
}

static const HeldFolder *FindHeld(const HeldFolders *held, const char *folder)
{
    for (int i = held->count - 1; i >= 0; i--)
        if (PathEqual(held->held[i].path, folder))
            return &held->held[i];
    return NULL;
}

const char *HeldFinalPath(const HeldFolders *held, const char *folder)
{
    const HeldFolder *found = FindHeld(held, folder);
    return found ? found->final : NULL;
}

void *HeldParentHandle(const HeldFolders *held, const char *folder)
{
    char parent[SYSTEM_PATH_SIZE];
    int position = LastSeparator(folder, TextLength(folder) - 2);
    if (position <= 0 || position + 2 > SYSTEM_PATH_SIZE)
        return NULL;
    TextCopyBounded(parent, folder, position + 2);
    const HeldFolder *found = FindHeld(held, parent);
    return found ? found->handle : NULL;
}

int ExpectedFilePath(const HeldFolders *held, const char *path, char *expected, int size)
{
    char full[SYSTEM_PATH_SIZE];
    if (!GetFullFilePath(path, full, sizeof full))
        return 0;
    int nameAt = LastSeparator(full, TextLength(full) - 1) + 1;
    char name[SYSTEM_PATH_SIZE];
    TextCopyBounded(name, full + nameAt, sizeof name);
    full[nameAt] = 0;
    const char *final = HeldFinalPath(held, full);
    return TextFormat(expected, size, "%s%s", final ? final : full, name);
}

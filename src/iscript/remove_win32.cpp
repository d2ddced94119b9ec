// Removal of a file and of the folders that it leaves empty, climbing up to
// the level below the drive's root: the way of one name, and the record of
// the run that the removal's files share.
//
// Before a file is deleted, its folder and every folder from the base down
// to it are proven and held (folderproof_win32.cpp): a name behind a link
// below the base is not removed but logged and counted, and so is one whose
// base is not there (renamed away, a share gone): absent from a folder that
// is missing, it may well be elsewhere. Then the file is deleted
// (delete_win32.cpp), its name noted for the check of what stayed
// (recheck_win32.cpp) and struck off its folder's witnesses, and its folder
// pruned (prune_win32.cpp): at once for a single name, or, for the names of
// a list, once the removal moves on to a name of another folder or
// finishes, so that a folder of many files is pruned once.
#include "basalt/diag.h"
#include "basalt/folders.h"
#include "basalt/memory.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include "iscript/removal.h"
#include <string.h>

Removal *RemovalBegin(void)
{
    Removal *removal = (Removal *)MemAlloc(sizeof(Removal), __FILE__, __LINE__);
    return removal;
}

int RemovalEnd(Removal **removal)
{
    ReleaseHeldFolders(&(*removal)->held, NULL);
    return MemFree(removal, sizeof(Removal), __FILE__, __LINE__);
}

int FullFolder(const char *folder, char *full, int size)
{
    return GetFullFilePath(folder, full, size) && AppendBackslash(full, size);
}

// Prunes the folder that the last names were removed from, if any.
static void PrunePending(Removal *removal)
{
    PendingPrune *pending = &removal->pending;
    if (!pending->folder[0])
        return;
    char folder[PATH_SIZE];
    TextCopyBounded(folder, pending->folder, sizeof folder);
    pending->folder[0] = 0;
    PruneFrom(removal, folder, pending->base[0] ? pending->base : NULL);
}

// 1 when path names a file of the folder pending, from the same base.
static int InPendingFolder(const PendingPrune *pending, const char *path, const char *base)
{
    int length = TextLength(pending->folder);
    return length > 0 && LastSeparator(path, TextLength(path) - 1) + 1 == length &&
           TextEqualNNoCase(pending->folder, path, length) && PathEqual(pending->base, base ? base : "");
}

void FinishRemoval(Removal *removal)
{
    PrunePending(removal);
    CheckDeleted(removal);
    ReleaseHeldFolders(&removal->held, NULL);
}

void RemovalLeftovers(Removal *removal, int *queuedCountOut, int *failedCountOut)
{
    FinishRemoval(removal);
    *queuedCountOut = removal->queuedFiles;
    *failedCountOut = removal->failedFiles;
}

void CountNotRemoved(Removal *removal)
{
    removal->failedFiles++;
}

// Deletes the file with the deletion given, then prunes its folder, or,
// with defer, leaves that to when the removal moves on from the folder;
// base is the full form of the folder its name starts from, or null.
static void RemoveAndPrune(Removal *removal, const char *path, const char *base,
                           int (*deletion)(Removal *removal, const char *path), int defer)
{
    if (!defer || !InPendingFolder(&removal->pending, path, base))
        PrunePending(removal);
    LogPrint("Delete file '%s'\n", path);

    // A path cut to fit the copy would name some other folder: leave it.
    char folder[PATH_SIZE];
    char full[SYSTEM_PATH_SIZE];
    if (!TextCopyBounded(folder, path, sizeof folder)) {
        deletion(removal, path);
        return;
    }
    int nameAt = LastSeparator(folder, (int)strlen(folder) - 1) + 1;
    if (nameAt > 1)
        folder[nameAt] = 0;
    char link[SYSTEM_PATH_SIZE];
    switch (FullFolder(folder, full, sizeof full) ? HoldFolder(&removal->held, full, base, link, sizeof link)
                                                  : PROOF_FAILED) {
    case PROOF_LINK:
        LogPrint("Link not followed '%s' (%s)\n", path, link);
        CountNotRemoved(removal);
        // The link itself goes where the system lets it be removed as a link.
        if (base && PathStartsWith(link, base) && !PathEqual(link, base))
            RemoveFolderLink(removal, link, base);
        return;
    case PROOF_FAILED:
    case PROOF_VANISHED:
        LogPrint("Unable to delete file '%s'\n", path);
        CountNotRemoved(removal);
        return;
    case PROOF_MISSING:
        // Its folder is not there inside a folder that is: it is absent.
        LogPrint("Unable to delete file '%s'\n", path);
        removal->pending.folder[0] = 0;
        PruneFrom(removal, folder, base);
        return;
    }
    int deleted = deletion(removal, path);
    if (deleted == REMOVE_LINK) {
        LogPrint("Link not followed '%s'\n", path);
        CountNotRemoved(removal);
    } else if (deleted == REMOVE_DONE && nameAt > 1) {
        RecordDeleted(removal, full, path + nameAt);
        StrikeWitness(removal->witnesses, folder, nameAt, path + nameAt, (int)strlen(path + nameAt));
    }
    if (!defer) {
        PruneFrom(removal, folder, base);
    } else if (!removal->pending.folder[0]) {
        TextCopyBounded(removal->pending.folder, folder, sizeof removal->pending.folder);
        TextCopyBounded(removal->pending.base, base ? base : "", sizeof removal->pending.base);
    }
}

int RemoveFileAndFolders(Removal *removal, const char *path)
{
    RemoveAndPrune(removal, path, NULL, DeleteListedFile, 0);
    return 1;
}

// The full form of base, or null; the names of a list share a few bases, so
// the last one's is kept.
static const char *FullBase(BaseForms *forms, const char *base)
{
    if (!base)
        return NULL;
    if (forms->text[0] && TextEqual(forms->text, base))
        return forms->full;
    forms->text[0] = 0;
    if (!FullFolder(base, forms->full, sizeof forms->full))
        return NULL;
    if (!TextCopyBounded(forms->text, base, sizeof forms->text))
        forms->text[0] = 0;
    return forms->full;
}

static void RemoveBelow(Removal *removal, const char *path, const char *base,
                        int (*deletion)(Removal *removal, const char *path), int defer)
{
    RemoveAndPrune(removal, path, FullBase(&removal->base, base), deletion, defer);
}

int RemoveFileFrom(Removal *removal, const char *path, const char *base)
{
    RemoveBelow(removal, path, base, DeleteListedFile, 1);
    return 1;
}

int RemoveProgramFile(Removal *removal, const char *path, const char *base)
{
    RemoveBelow(removal, path, base, DeleteProgramFile, 0);
    return 1;
}

// Pruning: the removal of a folder that a removal left empty, climbing up
// to the level below the drive's root. A folder that holds only what is
// queued for deletion at restart is queued after it; one that another
// program has open is queued too; one at or below the base that cannot be
// removed for another reason counts as not removed; the folders of the
// system are kept (protect.h). A folder that its witnesses (witness_win32.cpp)
// do not show full is removed if the system takes its removal, which it
// does only for an empty folder; one it refuses is searched, and the
// search decides as if the removal had not been tried.
#include "basalt/diag.h"
#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include "iscript/protect.h"
#include "iscript/removal.h"
#include <string.h>
#include <windows.h>

// The current folder is made the drive's root once; it is only set again
// when something else has moved it.
static void MoveToRoot(void)
{
    char current[MAX_PATH];
    DWORD length = GetCurrentDirectoryA(sizeof current, current);
    if (length != 3 || current[1] != ':' || current[2] != '\\')
        SetCurrentDirectoryA("\\");
}

// An emptied folder of the product (at or below the base) that stays is
// not removed; the climb above it only logs.
static void CountIfBelowBase(Removal *removal, const char *full, const char *base)
{
    if (base && PathStartsWith(full, base))
        CountNotRemoved(removal);
}

// What the pruning of one folder came to: PRUNE_UNDECIDED when its removal
// was not tried or not taken, and only a search can tell.
enum { PRUNE_KEPT, PRUNE_FAILED, PRUNE_WENT, PRUNE_UNDECIDED };

// After the system took the folder's removal: 1 when it is gone. The system
// may take the deletion and keep the folder (a parent the user may not
// change, on some file systems).
static int FolderWent(Removal *removal, const char *folder, const char *full, const char *base, int seenGone)
{
    if (!seenGone && GetFileAttributesA(full) != INVALID_FILE_ATTRIBUTES) {
        LogPrint("Still there after deletion '%s'\n", folder);
        CountIfBelowBase(removal, full, base);
        return 0;
    }
    ForgetDeletedIn(&removal->deleted, full);
    return 1;
}

// A held folder's final path, proven where the system tells final paths:
// its canonical form; null for a folder not held.
static const char *ProvenFinal(const Removal *removal, const char *folder)
{
    return SystemTellsFinalPaths() ? HeldFinalPath(&removal->held, folder) : NULL;
}

// 1 when the folder is not one of the system's.
static int MayRemove(const Removal *removal, const char *folder)
{
    const char *final = ProvenFinal(removal, folder);
    return final ? IsCanonicalFolderRemovable(folder, final) : IsFolderRemovable(folder);
}

// Removes the empty folder (its text and full form), or queues it when it is
// in use; 0 when neither could be done.
static int RemoveFolder(Removal *removal, const char *folder, const char *full, const char *base)
{
    LogPrint("Deleting '%s'\n", folder);
    int seenGone;
    switch (RemoveEmptyFolder(removal, full, base, &seenGone)) {
    case REMOVE_DONE: return FolderWent(removal, folder, full, base, seenGone);
    case REMOVE_IN_USE:
        if (!QueueForRestart(&removal->restart, folder)) {
            CountIfBelowBase(removal, full, base);
            return 0;
        }
        removal->queuedFiles++;
        return 1;
    case REMOVE_LINK:
        LogPrint("Link not followed '%s'\n", folder);
        CountIfBelowBase(removal, full, base);
        return 0;
    default:
        LogPrint("Unable to delete dir '%s'\n", folder);
        CountIfBelowBase(removal, full, base);
        return 0;
    }
}

// The removal alone tells of a held folder that it was empty, where nothing
// of the run waits for the restart: that spares a search of every emptied
// folder. A folder not held (above the base), one of the system, and one
// full, in use, a link or refused are left to the search.
static int PruneUnsearched(Removal *removal, const char *folder, const char *base)
{
    const char *final = ProvenFinal(removal, folder);
    char full[SYSTEM_PATH_SIZE];
    int seenGone;
    if (!final || IsCanonicalFolderProtected(final) || AnyQueuedForRestart(&removal->restart) ||
        !FullFolder(folder, full, sizeof full) ||
        RemoveEmptyFolder(removal, full, base, &seenGone) != REMOVE_DONE)
        return PRUNE_UNDECIDED;
    LogPrint("Deleting '%s'\n", folder);
    return FolderWent(removal, folder, full, base, seenGone) ? PRUNE_WENT : PRUNE_FAILED;
}

static int PruneSearched(Removal *removal, const char *folder, const char *base)
{
    int found;
    int queued;
    if (!SearchFolder(removal, folder, &found, &queued))
        return PRUNE_FAILED;
    if (found || !MayRemove(removal, folder))
        return PRUNE_KEPT;
    // Only what goes at the next restart is left: the folder goes after it.
    char full[SYSTEM_PATH_SIZE];
    if (queued) {
        if (QueueForRestart(&removal->restart, folder))
            return PRUNE_WENT;
        if (FullFolder(folder, full, sizeof full))
            CountIfBelowBase(removal, full, base);
        return PRUNE_FAILED;
    }
    return FullFolder(folder, full, sizeof full) && RemoveFolder(removal, folder, full, base) ? PRUNE_WENT
                                                                                              : PRUNE_FAILED;
}

int PruneFrom(Removal *removal, char *folder, const char *base)
{
    MoveToRoot();
    if (FolderHasWitness(removal, folder))
        return 1;
    int pruned = PruneUnsearched(removal, folder, base);
    if (pruned == PRUNE_UNDECIDED)
        pruned = PruneSearched(removal, folder, base);
    if (pruned != PRUNE_WENT)
        return pruned == PRUNE_KEPT;
    // The parent: the separator before the trailing one; the drive's root
    // itself is never tried.
    int length = (int)strlen(folder);
    int position = LastSeparator(folder, length - 2);
    if (position > 0) {
        StrikeWitness(removal->witnesses, folder, position + 1, folder + position + 1, length - position - 2);
        folder[position + 1] = 0;
        if (position > 3)
            PruneFrom(removal, folder, base);
    }
    return 1;
}

int PruneFolder(Removal *removal, char *folder)
{
    return PruneFrom(removal, folder, NULL);
}

// Pruning: the removal of a folder that a removal left empty, climbing up
// to the level below the drive's root. A folder that holds only what is
// queued for deletion at restart is queued after it; one that another
// program has open is queued too; one at or below the base that cannot be
// removed for another reason counts as not removed; the folders of the
// system are kept (protect.h). Whether a folder is empty comes from its witnesses
// (witness_win32.cpp), and a search when none is left.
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

// Removes the empty folder (its text and full form), or queues it when it is
// in use; 0 when neither could be done.
static int RemoveFolder(Removal *removal, const char *folder, const char *full, const char *base)
{
    LogPrint("Deleting '%s'\n", folder);
    int seenGone;
    switch (RemoveEmptyFolder(removal, full, base, &seenGone)) {
    case REMOVE_DONE:
        // The system may take the deletion and keep the folder (a parent
        // the user may not change, on some file systems).
        if (!seenGone && GetFileAttributesA(full) != INVALID_FILE_ATTRIBUTES) {
            LogPrint("Still there after deletion '%s'\n", folder);
            CountIfBelowBase(removal, full, base);
            return 0;
        }
        ForgetDeletedIn(&removal->deleted, full);
        return 1;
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

int PruneFrom(Removal *removal, char *folder, const char *base)
{
    MoveToRoot();
    if (FolderHasWitness(removal, folder))
        return 1;
    int found;
    int queued;
    if (!SearchFolder(removal, folder, &found, &queued))
        return 0;
    // A held folder's final path, proven where the system tells final
    // paths, is its canonical form.
    const char *final = SystemTellsFinalPaths() ? HeldFinalPath(&removal->held, folder) : NULL;
    if (found || !(final ? IsCanonicalFolderRemovable(folder, final) : IsFolderRemovable(folder)))
        return 1;

    // Only what goes at the next restart is left: the folder goes after it.
    char full[SYSTEM_PATH_SIZE];
    if (queued) {
        if (!QueueForRestart(&removal->restart, folder)) {
            if (FullFolder(folder, full, sizeof full))
                CountIfBelowBase(removal, full, base);
            return 0;
        }
    } else if (!FullFolder(folder, full, sizeof full) || !RemoveFolder(removal, folder, full, base)) {
        return 0;
    }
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

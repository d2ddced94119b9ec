// Removal of a file and of the folders that it leaves empty, and of what
// cannot be removed at once (Windows only). One run of the removal keeps
// its state in a record of its own (removal.h holds its parts), made by
// RemovalBegin and passed to each call.
#pragma once

struct Removal;

/* remove_win32.cpp */

// A record for a new run, from the memory manager.
Removal *RemovalBegin(void);
// Lets go of the folders held for the run and frees its record; null
// afterwards. What the last folder's deletions left is not checked here.
int RemovalEnd(Removal **removal);
int RemoveFileAndFolders(Removal *removal, const char *path);
// The same for a name of a list that starts from base, the product folder
// or the folder of a macro: no link below base is followed. Its folder is
// pruned when the removal moves on from it: before the next name of
// another folder or base, or at FinishRemoval.
int RemoveFileFrom(Removal *removal, const char *path, const char *base);
// The same for the uninstaller's own file: when it is in use (the program
// that started the uninstall waits for it), it is moved aside into the
// temporary folder and queued there, so that its folder can go; its folder
// is pruned at once.
int RemoveProgramFile(Removal *removal, const char *path, const char *base);
// Prunes the folder that the last names left, checks what the last
// folder's deletions left and lets go of the folders held for the removal;
// RemovalLeftovers does it first.
void FinishRemoval(Removal *removal);
// The files (and folders in use) queued for deletion at restart, and what
// was not removed at all, in this run.
void RemovalLeftovers(Removal *removal, int *queued, int *failed);
// Counts a thing not removed: a file behind a link, an uninstall entry.
void CountNotRemoved(Removal *removal);

/* prune_win32.cpp */

// folder ends in a separator; it is cut in place to each parent tried.
int PruneFolder(Removal *removal, char *folder);

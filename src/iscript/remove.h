// Removal of a file and of the folders that it leaves empty, and of what
// cannot be removed at once (Windows only).
#pragma once

/* remove_win32.cpp */

int RemoveFileAndFolders(const char *path);
// The same for a name that starts from base, the product folder or the
// folder of a macro: no link below base is followed.
int RemoveFileFrom(const char *path, const char *base);
// The same for the uninstaller's own file: when it is in use (the program
// that started the uninstall waits for it), it is moved aside into the
// temporary folder and queued there, so that its folder can go.
int RemoveProgramFile(const char *path, const char *base);
// Checks what the last folder's deletions left and lets go of the folders
// held for the removal; RemovalLeftovers does it first.
int FinishRemoval(void);
// folder ends in a separator; it is cut in place to each parent tried.
int PruneFolder(char *folder);

/* leftover_win32.cpp */

enum { DELETE_DONE, DELETE_ABSENT, DELETE_QUEUED, DELETE_FAILED, DELETE_LINK };

// Deletes a file, making a read-only one writable first; a file in use is
// queued for deletion at restart. Logs a failure; DELETE_... (DELETE_LINK:
// a link to another file, left alone and not logged here).
int DeleteListedFile(const char *path);
// The uninstaller's own file: one in use is moved aside (MoveAsideForRestart).
int DeleteProgramFile(const char *path);
int AnyQueuedForRestart(void);
// A file or folder (named without a trailing separator) queued by this run.
int IsQueuedForRestart(const char *path);
int QueueFolderForRestart(const char *folder);
// Moves a file that cannot be deleted into the temporary folder and queues
// it there; 0 when it cannot be moved.
int MoveAsideForRestart(const char *path);
// The files (and folders in use) queued for deletion at restart, and what
// was not removed at all.
int RemovalLeftovers(int *queued, int *failed);
// Counts a thing not removed: a file behind a link, an uninstall entry.
int CountNotRemoved(void);
// Counts a folder queued because another program has it open.
int CountFolderInUse(void);

// The record of one run of the removal, and what each of the removal's
// files does with its part of it (Windows only).
//
// One name goes this way: remove_win32.cpp takes it, has its folder proven
// and held (folderproof_win32.cpp), the file deleted through a handle of
// its own (delete_win32.cpp; restart_win32.cpp queues one in use), the name
// noted for the check of what stayed (recheck_win32.cpp), and the folders
// it leaves empty removed (prune_win32.cpp), which witness_win32.cpp tells
// without a search of the folder for every file.
#pragma once
#include "basalt/paths.h"
#include "iscript/remove.h"

// What became of a file or folder that the removal tried.
enum RemovalOutcome {
    REMOVE_DONE,   // deleted (or moved aside out of the folder's way)
    REMOVE_ABSENT, // nothing there to remove
    REMOVE_QUEUED, // in use: queued for deletion at restart
    REMOVE_LINK,   // a link to somewhere else, left alone
    REMOVE_IN_USE, // a folder another program has open
    REMOVE_FAILED  // still there, with the system's error
};

// What the proof of a folder came to. PROOF_MISSING: a folder below the
// base (or the folder itself, without one) is not there; PROOF_VANISHED:
// the base itself is not there, so nothing tells what is absent.
enum { PROOF_HELD, PROOF_MISSING, PROOF_LINK, PROOF_FAILED, PROOF_VANISHED };

enum {
    WITNESS_SETS = 8,
    WITNESS_NAMES_SIZE = 0x10000,
    // A folder whose deleted names outgrow their table is searched before
    // the table starts again, through all its entries still to go: the table
    // holds 16,384 names (of 15 bytes on average), so that only a folder of
    // more files than that is searched more than once.
    DELETED_NAMES_SIZE = 0x40000,
    DELETED_SLOTS = 0x8000,
    DELETED_LIMIT = DELETED_SLOTS / 2,
    QUEUED_LIMIT = 256,
    HOLD_DEPTH_LIMIT = 32,
    REMOVED_LINK_LIMIT = 16,
    PATTERN_SIZE = PATH_SIZE + 4,                  // a folder's search pattern
    ENTRY_PATH_SIZE = PATH_SIZE + SYSTEM_PATH_SIZE // a folder and a name found in it
};

// The entries last found in folder: a state byte, the name and a NUL each.
// The entries before next are known to be gone. An empty folder text marks
// an unused set.
struct WitnessSet {
    char folder[PATH_SIZE];
    int folderLength;
    char names[WITNESS_NAMES_SIZE];
    int next;
    int end;
};

// The names reported deleted from one folder since the removal came to it,
// each followed by a NUL, and a table of them by a hash of their letters.
struct DeletedNames {
    char folder[SYSTEM_PATH_SIZE];
    char names[DELETED_NAMES_SIZE];
    int end;
    // Each slot: 0 when free, else the name's offset + 1; with its hash.
    int slots[DELETED_SLOTS];
    unsigned int hashes[DELETED_SLOTS];
    int used[DELETED_LIMIT];
    int count;
};

// The files and folders queued for deletion at restart by this run, folders
// without their trailing separator.
struct RestartQueue {
    char paths[QUEUED_LIMIT][PATH_SIZE];
    int count; // paths remembered, at most QUEUED_LIMIT
};

// A held folder: its text, where it leads, and the open handle.
struct HeldFolder {
    char path[SYSTEM_PATH_SIZE];
    char final[SYSTEM_PATH_SIZE];
    void *handle;
};

// held[0] is the base (or the folder itself when there is none), each
// further entry a subfolder of the one before.
struct HeldFolders {
    HeldFolder held[HOLD_DEPTH_LIMIT];
    int count;
    // The base of the held folders and where it leads.
    char base[SYSTEM_PATH_SIZE];
    char baseFinal[SYSTEM_PATH_SIZE];
    // 1 when held[0] is that base, taken as it is; 0 when it is a folder
    // proven against its own text.
    int heldFromBase;
    // The last folder that could not be held, with the base it was tried
    // from (empty for none), its outcome and link, so that the other files
    // listed in it cost no further look-up.
    char refused[SYSTEM_PATH_SIZE];
    char refusedBase[SYSTEM_PATH_SIZE];
    char refusedLink[SYSTEM_PATH_SIZE];
    int refusedProof;
    // The folder links below a base that the run removed as links: what is
    // listed below one of them lies behind it still.
    char removedLinks[REMOVED_LINK_LIMIT][SYSTEM_PATH_SIZE];
    int removedLinkCount;
};

// The folder of the last names removed from a base, and that base's full
// form (empty for none): it is pruned once, when the removal moves on from
// it, not after each of its files. An empty folder text when there is none.
struct PendingPrune {
    char folder[PATH_SIZE];
    char base[SYSTEM_PATH_SIZE];
};

// The text of the base that the last name started from, and its full form.
struct BaseForms {
    char text[PATH_SIZE];
    char full[SYSTEM_PATH_SIZE];
};

struct Removal {
    WitnessSet witnesses[WITNESS_SETS];
    PendingPrune pending;
    BaseForms base;
    DeletedNames deleted;
    HeldFolders held;
    RestartQueue restart;
    int queuedFiles; // files queued, remembered or not, and folders in use
    int failedFiles; // files and entries not removed
};

/* remove_win32.cpp */

// The full form of a folder's text, as the system resolves it (no "..", no
// '/'), with a trailing backslash.
int FullFolder(const char *folder, char *full, int size);

/* folderproof_win32.cpp */

// Proves folder and holds it, and every folder from base down to it. Both
// are full paths ending in '\'; base may be null (then folder is proven
// against its own text). PROOF_MISSING when a folder of the way is not
// there, PROOF_VANISHED when the base is not, PROOF_LINK (with the first
// folder that leads elsewhere in link) when one is a link, PROOF_FAILED when
// one cannot be opened.
int HoldFolder(HeldFolders *held, const char *folder, const char *base, char *link, int linkSize);
// The folder link removed by the run that folder lies at or below; null
// when there is none.
const char *RemovedLinkAbove(const HeldFolders *held, const char *folder);
// Closes the held folders at and below folder; all of them when null.
void ReleaseHeldFolders(HeldFolders *held, const char *folder);
// Lets go of an empty folder about to be removed, and of what is held below
// it, and tells where it ought to lead; 0 when that is not known.
int LetGoOfFolder(HeldFolders *held, const char *folder, const char *base, char *expected, int size);
// After the removal of folder: a removed base is held no more.
void ForgetRemovedFolder(HeldFolders *held, const char *folder);
// Where the held folder leads, proven when it was held; null for a folder
// not held.
const char *HeldFinalPath(const HeldFolders *held, const char *folder);
// The handle of the held folder that folder (a full path) lies in directly;
// null when that folder is not held.
void *HeldParentHandle(const HeldFolders *held, const char *folder);
// Where the file ought to lead: the final path of the held folder it lies
// in and its name; a file outside the held folders, its own full name.
int ExpectedFilePath(const HeldFolders *held, const char *path, char *expected, int size);

/* delete_win32.cpp */

// Deletes a file, making a read-only one writable first; a file that
// another program holds open is queued for deletion at restart. A file not
// found in its held folder is absent; a folder of the way gone, a file the
// user may not delete, are failures. Logs a failure; REMOVE_LINK (a link to
// another file, left alone) is not logged here. REMOVE_DONE, REMOVE_ABSENT,
// REMOVE_QUEUED, REMOVE_LINK or REMOVE_FAILED.
int DeleteListedFile(Removal *removal, const char *path);
// The uninstaller's own file: one in use is moved aside (MoveAsideForRestart).
int DeleteProgramFile(Removal *removal, const char *path);
// Removes the empty folder after proving it as HoldFolder does. A folder
// that is itself a link is removed as a link where the system lets a
// program do so, and never through it: REMOVE_LINK when it cannot be.
// REMOVE_DONE, REMOVE_IN_USE, REMOVE_LINK or REMOVE_FAILED. *seenGone is 1
// when the folder is known to be gone (an entry of its held parent went
// while it was removed); 0 when that is not known.
int RemoveEmptyFolder(Removal *removal, const char *folder, const char *base, int *seenGone);
// Removes a folder link below base as the link, where the system lets a
// program do so, and remembers it (the names listed below it stay behind
// it); 0 when it stays, as it does when no more links can be remembered.
int RemoveFolderLink(Removal *removal, const char *link, const char *base);

/* restart_win32.cpp */

// Queues a file or folder for deletion at the next restart and logs it.
int QueueForRestart(RestartQueue *queue, const char *path);
int AnyQueuedForRestart(const RestartQueue *queue);
// A file or folder (named without a trailing separator) queued by this run.
int IsQueuedForRestart(const RestartQueue *queue, const char *path);
// Moves a file that cannot be deleted into the temporary folder and queues
// it there; one moved that cannot be queued counts as not removed. 0 when
// it cannot be moved.
int MoveAsideForRestart(Removal *removal, const char *path);

/* recheck_win32.cpp */

// Notes a name reported deleted from folder (a full path); the names of the
// folder before are checked first when folder is another.
int RecordDeleted(Removal *removal, const char *folder, const char *name);
// Counts what is still there of the names deleted from the folder noted.
void CheckDeleted(Removal *removal);
// The folder (a full path) is gone: what was deleted from it needs no check.
void ForgetDeletedIn(DeletedNames *deleted, const char *folder);

/* witness_win32.cpp */

// 1 for a name that a folder search finds other than "." and "..".
int IsRealEntry(const char *name);
// 1 when a kept entry of folder still exists.
int FolderHasWitness(Removal *removal, const char *folder);
// Searches folder: 0 when the search cannot be opened, else 1 with *found
// telling whether it holds anything but what is queued for deletion at
// restart, and *queued whether it holds that; the names found become the
// witnesses of its depth.
int SearchFolder(Removal *removal, const char *folder, int *found, int *queued);
// Strikes off the name (of nameLength bytes) of a file or folder just
// removed from the folder of the first folderLength bytes of folder.
int StrikeWitness(WitnessSet *sets, const char *folder, int folderLength, const char *name, int nameLength);

/* prune_win32.cpp */

// PruneFolder for the folders of a name that starts from base (a full path,
// or null).
int PruneFrom(Removal *removal, char *folder, const char *base);

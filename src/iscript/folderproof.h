// The folders that a removal deletes files from, proven to be the folders
// that their texts name, and held open without leave to delete them, so
// that none of them can be renamed or replaced while its files go; and the
// removal of an empty folder through a handle of its own (Windows only).
//
// A listed name starts from a base folder (the product folder, or the
// folder of its macro): links at or above the base are taken as they are,
// since that is where the product was installed, but none below it is ever
// followed. A folder is proven when the file system's own name for it (its
// final path) is the base's final path followed by the rest of the text.
#pragma once

enum { PROOF_HELD, PROOF_MISSING, PROOF_LINK, PROOF_FAILED };
enum { FOLDER_REMOVED, FOLDER_IN_USE, FOLDER_LINK, FOLDER_NOT_REMOVED };
enum { FILE_DELETED, FILE_LINK, FILE_NOT_DELETED };

// Proves folder and holds it, and every folder from base down to it. Both
// are full paths ending in '\'; base may be null (then folder is proven
// against its own text). PROOF_MISSING when a folder of the way is not
// there, PROOF_LINK (with the first folder that leads elsewhere in link)
// when one is a link, PROOF_FAILED when one cannot be opened.
int HoldFolder(const char *folder, const char *base, char *link, int linkSize);
// Closes the held folders at and below folder; all of them when null.
int ReleaseHeldFolders(const char *folder);
// Removes the empty folder after proving it as HoldFolder does. A folder
// that is itself a link is removed as a link where the system lets a
// program do so, and never through it: FOLDER_LINK when it cannot be.
int RemoveEmptyFolder(const char *folder, const char *base);
// Deletes the file through a handle of its own once its final path proves
// it to be the file of its name in its held folder, not a link to another
// file: a file that is a link goes as the link where the system opens links
// as themselves, and is never deleted through (FILE_LINK). FILE_NOT_DELETED
// with the system's error, as DeleteFileA gives it.
int DeleteHeldFile(const char *path);

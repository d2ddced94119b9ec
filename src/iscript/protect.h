// The folders that an uninstall must never remove, nor remove a product
// from: drive roots, the Windows folder and all inside it, and every known
// folder of the shell, of the user and of all users (Program Files, the
// profiles, Documents, Desktop, AppData, Start Menu, Links, Saved Games, the
// user's Programs folder and the like; on a 64-bit system those of both
// views), with every folder above them.
#pragma once
#include "basalt/paths.h"

enum { PROTECTED_FOLDER_LIMIT = 256 };

struct ProtectedFolders {
    char windows[SYSTEM_PATH_SIZE]; // nothing inside it is a product folder either
    int count;
    char folders[PROTECTED_FOLDER_LIMIT][SYSTEM_PATH_SIZE];
};

/* protect_win32.cpp */

// The system's protected folders, each canonical with a trailing backslash.
void GetProtectedFolders(ProtectedFolders *list);

/* protect.cpp */

// "X:\..." or "\\server\share\...".
int IsAbsolutePath(const char *path);
// 1 when folder may be a product's folder; otherwise why not is logged.
int IsProductFolderAllowed(const char *folder);
// 1 when the prune climb may remove folder: it is no drive root, lies
// neither in the Windows folder nor above it, and is none of the protected
// folders and lies above none of them.
int IsFolderRemovable(const char *folder);
// IsFolderRemovable for a folder whose canonical form is known already (a
// held folder's proven final path).
int IsCanonicalFolderRemovable(const char *folder, const char *canonical);
// The same rule without the log "Protected folder kept": 1 for a canonical
// form that the climb may not remove.
int IsCanonicalFolderProtected(const char *canonical);

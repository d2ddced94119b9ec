// Folder getters and the delete-at-restart queue (Windows only). The
// functions looked up in system DLLs are in the table of syscall.h.
#pragma once

/* folders_win32.cpp */

int QueueDeleteAtRestart(const char *path);
int GetProgramFolder(char *buffer, int size);
int GetSystemFolder(char *buffer, int size);
int GetWindowsFolder(char *buffer, int size);
int GetTempFolder(char *buffer, int size);
int GetCurrentFolder(char *buffer, int size);
// The folder as the file system names it: full, without "." and "..", with
// long names, and through any links to where they lead (where the folder
// exists); with a trailing backslash. 0 when it does not fit the buffer.
int GetCanonicalFolder(const char *folder, char *buffer, int size);
// Where an open folder lies, as the file system names it, through any
// links: "X:\..." or "\\server\share\...", with a trailing backslash; 0 when
// the system cannot tell (before Windows Vista) or it does not fit.
int GetFolderFinalPath(void *handle, char *buffer, int size);
// The same for any open file, without the trailing backslash.
int GetHandleFinalPath(void *handle, char *buffer, int size);
// 1 when the system can tell where an open folder lies (Windows Vista on).
int SystemTellsFinalPaths(void);
// 1 when a final path is the one expected, the system's own redirection of
// its folder for 32-bit programs taken into account.
int SameFinalPath(const char *final, const char *expected);
// 1 when the open folder leads where it ought to (expected ends in '\'); a
// system that cannot tell where a handle leads (before Windows Vista)
// proves every folder.
int FolderLeadsTo(void *handle, const char *expected);
// 1 when the folder is there and reachable; 0 for a name that leads
// nowhere (a missing folder, a share out of reach) or to a file.
int FolderIsPresent(const char *folder);
// The full path of a file's name, relative names taken from the current
// folder; 0 when it does not fit the buffer. Buffer and name may be one.
int GetFullFilePath(const char *name, char *buffer, int size);

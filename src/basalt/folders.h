// Folder getters and the delete-at-restart queue (Windows only).
#pragma once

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

// Removal of a file and of the folders that it leaves empty (Windows only).
#pragma once

int RemoveFileAndFolders(const char *path);
int PruneFolder(char *folder, int size);

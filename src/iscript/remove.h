// Removal of a file and of the folders that it leaves empty (Windows only).
#pragma once

int RemoveFileAndFolders(const char *path);
// folder ends in a separator; it is cut in place to each parent tried.
int PruneFolder(char *folder);

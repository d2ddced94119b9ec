// Portable path text helpers and the "wininit.ini" rename-list writer.
#pragma once

enum { PATH_SIZE = 320 };

// Turns '/' into '\'; with trailing 1 makes sure the text ends in '\'
// (as long as the size leaves room for it).
int NormalizeSlashes(char *path, int size, int trailing);
// Cuts a file path right after its last '\'; a path whose drive colon comes
// first ("C:name") becomes the drive with a backslash ("C:\").
int CutToFolder(char *path, int size);
// Adds "NUL=<filePath>" as the first entry of the [Rename] section of the
// rename list at listPath, creating the file or the section when absent.
int AddRenameEntry(const char *listPath, const char *filePath);

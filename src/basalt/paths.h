// Portable path text helpers, the rules that every module applies to paths
// in the same way, and the "wininit.ini" rename-list writer.
#pragma once

enum {
    PATH_SIZE = 320,       // the program's path buffers
    SYSTEM_PATH_SIZE = 260 // the longest path the Win32 file functions take, terminator included
};

/* paths.cpp */

// Turns '/' into '\'; with trailing 1 makes sure the text ends in '\' (an
// empty text becomes "\"), as long as the size leaves room for it.
int NormalizeSlashes(char *path, int size, int trailing);
// Appends '\' to a text that is not empty and does not end in one; 0 when
// there is no room for it (the text is then unchanged).
int AppendBackslash(char *path, int size);
// The position of the last '\' or '/' at or before position from, never
// looking at the first character; 0 when there is none.
int LastSeparator(const char *path, int from);
// Cuts a file path right after its last '\'; a path whose drive colon comes
// first ("C:name") becomes the drive with a backslash ("C:\").
int CutToFolder(char *path, int size);
// 1 when the Win32 file functions take the path whole. Otherwise logs
// "Path too long for '<name>'" and gives 0: a path cut to fit would name
// another file, so it is never used cut.
int PathFitsSystem(const char *path, const char *name);
int RefuseLongPath(const char *name);
// Paths compared as the file system compares names, ignoring the case of
// letters: the one comparison behind every check of where a path leads.
int PathEqual(const char *a, const char *b);
// 1 when path begins with prefix (a folder with its trailing separator).
int PathStartsWith(const char *path, const char *prefix);
// Where folder leads when nothing below base is a link: baseFinal (where
// base itself leads) followed by the part of folder below base. All three
// are full paths ending in '\'. 0 when folder lies neither at nor below
// base, or the result does not fit.
int PathBelowBase(const char *folder, const char *base, const char *baseFinal, char *out, int size);
// Adds "NUL=<filePath>" as the first entry of the [Rename] section of the
// rename list at listPath, creating the file or the section when absent.
int AddRenameEntry(const char *listPath, const char *filePath);

// Which folders an uninstall may remove files from and prune. Folders are
// compared in their canonical form (the file system's own name, links
// followed), whole characters in any letter case as the file system
// compares names, so that neither a short name, a "..", a link nor another
// spelling gets past the list.
#include "iscript/protect.h"
#include "basalt/diag.h"
#include "basalt/folders.h"
#include "basalt/text.h"

static ProtectedFolders ProtectedList;
static int ListLoaded;

static const ProtectedFolders *Protected(void)
{
    if (!ListLoaded) {
        GetProtectedFolders(&ProtectedList);
        ListLoaded = 1;
    }
    return &ProtectedList;
}

static int IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Where the part below the root begins: 3 for "X:\", the byte after the
// share's backslash for "\\server\share\"; 0 for no absolute path.
static int RootLength(const char *path)
{
    if (IsLetter(path[0]) && path[1] == ':' && path[2] == '\\')
        return 3;
    if (path[0] != '\\' || path[1] != '\\')
        return 0;
    int at = 2;
    while (path[at] && path[at] != '\\')
        at++;
    if (at == 2 || path[at] != '\\')
        return 0;
    int share = ++at;
    while (path[at] && path[at] != '\\')
        at++;
    if (at == share)
        return 0;
    return path[at] == '\\' ? at + 1 : at;
}

int IsAbsolutePath(const char *path)
{
    return RootLength(path) > 0;
}

// 1 when folder is a protected folder or lies above one.
static int HoldsProtected(const char *folder, const ProtectedFolders *list)
{
    if (PathStartsWith(list->windows, folder))
        return 1;
    for (int i = 0; i < list->count; i++)
        if (PathStartsWith(list->folders[i], folder))
            return 1;
    return 0;
}

static int Refuse(const char *folder, const char *why)
{
    LogPrint("Product folder refused '%s' (%s)\n", folder, why);
    return 0;
}

int IsProductFolderAllowed(const char *folder)
{
    char canonical[SYSTEM_PATH_SIZE];
    if (!IsAbsolutePath(folder))
        return Refuse(folder, "not an absolute path");
    if (!GetCanonicalFolder(folder, canonical, sizeof canonical))
        return Refuse(folder, "too long");
    const ProtectedFolders *list = Protected();
    if (canonical[RootLength(canonical)] == 0)
        return Refuse(folder, "a drive's root");
    if (PathStartsWith(canonical, list->windows))
        return Refuse(folder, "the Windows folder");
    if (HoldsProtected(canonical, list))
        return Refuse(folder, "a folder of the system");
    return 1;
}

// A canonical form that is a drive's root, or empty, is kept.
int IsCanonicalFolderProtected(const char *canonical)
{
    const ProtectedFolders *list = Protected();
    return canonical[RootLength(canonical)] == 0 || PathStartsWith(canonical, list->windows) ||
           HoldsProtected(canonical, list);
}

int IsCanonicalFolderRemovable(const char *folder, const char *canonical)
{
    if (IsCanonicalFolderProtected(canonical)) {
        LogPrint("Protected folder kept '%s'\n", folder);
        return 0;
    }
    return 1;
}

int IsFolderRemovable(const char *folder)
{
    char canonical[SYSTEM_PATH_SIZE];
    // No canonical form is no absolute path, which is kept.
    if (!GetCanonicalFolder(folder, canonical, sizeof canonical))
        canonical[0] = 0;
    return IsCanonicalFolderRemovable(folder, canonical);
}

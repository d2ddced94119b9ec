// The product's Start-menu group and shortcuts: the group that CREATE GROUP
// names, the paths of the group and its shortcuts below the user's Programs
// folder, and the removal of a shortcut with the folders it leaves empty.
#include "basalt/diag.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include "iscript/remove.h"
#include "iscript/shell.h"

static char currentGroup[GROUP_SIZE];

// The text does not fit: the caller gets an empty path and 0, never a cut
// one, because a cut path may name another file that would then be deleted.
static int RefusePath(char *path, const char *name)
{
    path[0] = 0;
    return RefuseLongPath(name);
}

int SetCurrentGroup(const char *group)
{
    char path[SYSTEM_PATH_SIZE];
    GetGroupPath(group, path, sizeof path);
    LogPrint("Delete Group = '%s'\n", path);
    TextCopyBounded(currentGroup, group, sizeof currentGroup);
    return 1;
}

void ResetCurrentGroup(void)
{
    currentGroup[0] = 0;
}

const char *CurrentGroup(void)
{
    return currentGroup;
}

int GetGroupPath(const char *group, char *path, int size)
{
    CHECK_POINTER(group);
    CHECK_POINTER(path);
    char programs[SYSTEM_PATH_SIZE];
    GetProgramsFolder(programs, sizeof programs);
    if (!TextCopyBounded(path, programs, size))
        return RefusePath(path, group);
    if (group[0] && !(AppendBackslash(path, size) && TextAppendBounded(path, group, size)))
        return RefusePath(path, group);
    return 1;
}

int GetItemPath(char *path, int size, const char *name)
{
    CHECK_POINTER(name);
    if (!GetGroupPath(currentGroup, path, size))
        return 0;
    if (!TextAppendBounded(path, "\\", size) || !TextAppendBounded(path, name, size) ||
        !TextAppendBounded(path, ".lnk", size))
        return RefusePath(path, name);
    return 1;
}

void RemoveShortcut(Removal *removal, const char *target, const char *arguments, const char *name)
{
    CHECK_POINTER(target);
    CHECK_POINTER(arguments);
    LogPrint("Delete Item = '%s' : '%s' ('%s' / '%s')\n", currentGroup, name, target, arguments);
    char path[SYSTEM_PATH_SIZE];
    if (GetItemPath(path, sizeof path, name))
        RemoveFileAndFolders(removal, path);
}

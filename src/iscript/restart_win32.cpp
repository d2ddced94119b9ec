// What the removal leaves for the next restart. A file in use (held open
// without leave to delete it, or a running program's own file) is queued
// for deletion at the next restart, and so, after it, is each folder that
// only queued things keep from being empty; the uninstaller's own file is
// first moved aside into the temporary folder, out of its folder's way.
// What this run queued is remembered, so that a folder holding only that is
// known to be empty but for it.
#include "basalt/diag.h"
#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/text.h"
#include "iscript/removal.h"
#include <windows.h>

// A folder is queued, and remembered, without its trailing separator, as
// the system and a folder search name it.
int QueueForRestart(RestartQueue *queue, const char *path)
{
    char name[PATH_SIZE];
    if (!TextCopyBounded(name, path, sizeof name))
        return RefuseLongPath(path);
    int length = TextLength(name);
    if (length > 0 && (name[length - 1] == '\\' || name[length - 1] == '/'))
        name[length - 1] = 0;
    if (!QueueDeleteAtRestart(name)) {
        LogPrint("Unable to queue '%s' for deletion\n", path);
        return 0;
    }
    LogPrint("Delete at restart '%s'\n", path);
    if (queue->count < QUEUED_LIMIT)
        TextCopyBounded(queue->paths[queue->count++], name, PATH_SIZE);
    return 1;
}

int AnyQueuedForRestart(const RestartQueue *queue)
{
    return queue->count > 0;
}

int IsQueuedForRestart(const RestartQueue *queue, const char *path)
{
    for (int i = 0; i < queue->count; i++)
        if (TextEqualAnyCase(queue->paths[i], path))
            return 1;
    return 0;
}

int MoveAsideForRestart(Removal *removal, const char *path)
{
    char folder[MAX_PATH];
    char aside[MAX_PATH];
    if (!GetTempFolder(folder, sizeof folder) || !GetTempFileNameA(folder, "Del", 0, aside))
        return 0;
    if (!MoveFileExA(path, aside, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileA(aside);
        return 0;
    }
    LogPrint("Moved '%s' to '%s'\n", path, aside);
    // Out of its folder's way, but in the temporary folder for good.
    if (!QueueDeleteAtRestart(aside)) {
        LogPrint("Unable to queue '%s' for deletion\n", aside);
        CountNotRemoved(removal);
    }
    return 1;
}

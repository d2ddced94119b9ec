// Removal baseline: DeleteFileA for each file of the list, then
// RemoveDirectoryA on the file's folder, which goes once it is empty.
#include "baseline_list.h"

static void DeleteAndRemoveFolder(const char *path)
{
    DeleteFileA(path);
    char folder[MAX_PATH];
    lstrcpynA(folder, path, sizeof folder);
    char *separator = strrchr(folder, '\\');
    if (!separator)
        return;
    *separator = 0;
    RemoveDirectoryA(folder);
}

int main(int argc, char **argv)
{
    return RunBaseline(argc, argv, DeleteAndRemoveFolder);
}

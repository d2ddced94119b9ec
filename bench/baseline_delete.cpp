// Removal baseline: DeleteFileA for each file of the list, nothing else.
#include "baseline_list.h"

static void DeleteOnly(const char *path)
{
    DeleteFileA(path);
}

int main(int argc, char **argv)
{
    return RunBaseline(argc, argv, DeleteOnly);
}

// Removal baseline: DeleteFileA for each file of the list, nothing else.
// Under Wine it deletes the target of a file that is a link: a removal that
// must not do so cannot be this cheap.
#include "baseline_list.h"

static void DeleteOnly(void *state, const char *path)
{
    (void)state;
    DeleteFileA(path);
}

int main(int argc, char **argv)
{
    const Baseline baseline = {DeleteOnly, NULL, NULL, NULL};
    return RunBaseline(argc, argv, &baseline);
}

// Shared by the removal baselines: reads the list of files to remove (one
// full path a line) and reports the time taken.
#pragma once
#include <windows.h>
#include <stdio.h>
#include <string.h>

// Calls remove(state, path) for every path of the list file, then
// finish(state) when there is one; prints the files handled and the seconds
// taken for the removal alone (finish included), then what report(state)
// adds, when there is one. Exit code 0, or 1 when the list cannot be read.
struct Baseline {
    void (*remove)(void *state, const char *path);
    void (*finish)(void *state);
    void (*report)(void *state);
    void *state;
};

static int RunBaseline(int argc, char **argv, const Baseline *baseline)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s LISTFILE\n", argv[0]);
        return 1;
    }
    FILE *list = fopen(argv[1], "r");
    if (!list) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    char line[MAX_PATH + 2];
    int count = 0;
    while (fgets(line, sizeof line, list)) {
        line[strcspn(line, "\r\n")] = 0;
        if (!line[0])
            continue;
        baseline->remove(baseline->state, line);
        count++;
    }
    if (baseline->finish)
        baseline->finish(baseline->state);
    QueryPerformanceCounter(&end);
    fclose(list);
    printf("%d files %.6f s", count, (double)(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    if (baseline->report)
        baseline->report(baseline->state);
    printf("\n");
    return 0;
}

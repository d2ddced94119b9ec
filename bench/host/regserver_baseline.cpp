// The floor of the receiver benchmark: the first COUNT reports of a
// reportgen file, decoded beforehand, stored one by one with the receiver's
// own INSERT and COMMIT (the same database settings), timed.
//
//     regserver_baseline URL REPORTS COUNT
#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>

#include "regserver/store.h"

static int ReadReports(const char *path, long count, std::vector<Registration> *registrations)
{
    FILE *file = fopen(path, "rb");
    if (!file)
        return 0;
    int length = 0;
    while ((long)registrations->size() < count && fscanf(file, "%d", &length) == 1 && fgetc(file) == '\n') {
        std::string body((size_t)length, '\0');
        if (fread(&body[0], 1, (size_t)length, file) != (size_t)length || fgetc(file) != '\n')
            break;
        Registration registration;
        int problem = 0;
        if (!DecodeRegistration(body, UtcNow(), "127.0.0.1", &registration, &problem))
            break;
        registrations->push_back(registration);
    }
    fclose(file);
    return (long)registrations->size() == count;
}

int main(int argc, char **argv)
{
    if (argc != 4 || atol(argv[3]) < 1) {
        fprintf(stderr, "usage: regserver_baseline URL REPORTS COUNT\n");
        return 2;
    }
    std::vector<Registration> registrations;
    if (!ReadReports(argv[2], atol(argv[3]), &registrations)) {
        fprintf(stderr, "regserver_baseline: cannot read %s reports from %s\n", argv[3], argv[2]);
        return 1;
    }
    Store store;
    if (!StoreOpen(argv[1], &store)) {
        fprintf(stderr, "regserver_baseline: %s\n", store.error.c_str());
        return 1;
    }
    std::vector<int> outcomes;
    auto start = std::chrono::steady_clock::now();
    for (const Registration &registration : registrations)
        if (!StoreInsert(&store, {&registration}, &outcomes) || outcomes[0] != STORED_NEW) {
            fprintf(stderr, "regserver_baseline: %s\n", store.error.c_str());
            return 1;
        }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("%zu %.6f\n", registrations.size(), seconds);
    StoreClose(&store);
    return 0;
}

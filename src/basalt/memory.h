// Tracked memory manager: every dynamic block of the program comes from here,
// guarded at both ends, zero-filled, wiped on release, counted and limited.
#pragma once

enum { MEM_LIMIT_MAXIMUM = 0x0FFFFFFF };

struct MemStats {
    int limit;
    int blockCount;
    int bytesInUse;
    int peakBlockCount;
    int peakBytes;
};

/* memory.cpp */

void MemInit(int limit);
void MemShutdown(void);
void *MemAlloc(int size, const char *file, int line);
// variable is the address of the caller's pointer; it is null afterwards.
int MemFree(void *variable, int size, const char *file, int line);
int MemCheckGuards(const unsigned char *block, int size, const char *file, int line);
void MemGetStats(MemStats *stats);

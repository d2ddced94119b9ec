// Tracked memory manager: blocks from the heap, rounded to whole words,
// guarded front and back by a word derived from the block's own address,
// zero-filled, wiped on release, counted against a limit, leaks reported at
// shut-down. Every misuse is fatal.
#include "basalt/memory.h"
#include "basalt/diag.h"
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

enum { GUARD_SIZE = 4 };

static MemStats Usage = {MEM_LIMIT_MAXIMUM, 0, 0, 0, 0};

// 8 guard bytes plus the size rounded up to whole 32-bit words. Computed
// wide, so that sizes near the top of the int range cannot wrap to a small
// block; anything that large fails the limit check.
static long long RoundedSize(int size)
{
    return ((long long)size + 11) & ~3LL;
}

// Guard byte i is the low byte of (address >> i, arithmetic) XOR 0xCC, the
// address taken as 32 bits (its low 32 bits on wider machines).
static void ComputeGuard(const unsigned char *block, unsigned char guard[GUARD_SIZE])
{
    int32_t address = (int32_t)(uint32_t)(uintptr_t)block;
    for (int i = 0; i < GUARD_SIZE; i++)
        guard[i] = (unsigned char)((address >> i) ^ 0xCC);
}

// A block size below 1 is the caller's fault, reported at its location.
static void CheckSize(int size, const char *file, int line)
{
    if (size < 1) {
        RecordLocation(file, line);
        FatalError("Invalid Memory Size (%d)\n", size);
    }
}

void MemInit(int limit)
{
    if (DiagFlags & DIAG_VERBOSE)
        LogSection("Memory Init");
    Usage.blockCount = 0;
    Usage.bytesInUse = 0;
    Usage.peakBlockCount = 0;
    Usage.peakBytes = 0;
    Usage.limit = limit;
    if (DiagFlags & DIAG_VERBOSE) {
        LogPrint("Quickmemory Initialized (Disabled)\n");
        if (limit == MEM_LIMIT_MAXIMUM)
            LogPrint("Memory Initialized (Maximum)\n");
        else
            LogPrint("Memory Initialized (limit %dk)\n", limit >> 10);
        LogSection(NULL);
    }
}

void MemShutdown(void)
{
    if (DiagFlags & DIAG_VERBOSE) {
        LogSection("Memory Remove");
        LogPrint("Maximum Memory in use (%d / %dk)\n", Usage.peakBlockCount, Usage.peakBytes / 1024);
    }
    if (Usage.bytesInUse != 0) {
        if (Usage.bytesInUse < 1024)
            LogPrint("Not all memory was free'd (%d / %db)\n", Usage.blockCount, Usage.bytesInUse);
        else
            LogPrint("Not all memory was free'd (%d / %dk)\n", Usage.blockCount, Usage.bytesInUse / 1024);
    }
    if (DiagFlags & DIAG_VERBOSE)
        LogSection(NULL);
}

void *MemAlloc(int size, const char *file, int line)
{
    LockTake();
    CheckSize(size, file, line);
    long long rounded = RoundedSize(size);
    if (Usage.bytesInUse + rounded > Usage.limit) {
        RecordLocation(file, line);
        FatalError("Memory exceeds limit ((%d + %d) / %d)\n", Usage.bytesInUse, (int)rounded, Usage.limit);
    }
    int n = (int)rounded;
    unsigned char *block = (unsigned char *)malloc((size_t)n);
    if (block == NULL) {
        RecordLocation(file, line);
        FatalError("No Memory available (%d / %d)\n", size, n);
    }
    unsigned char guard[GUARD_SIZE];
    ComputeGuard(block, guard);
    memcpy(block, guard, GUARD_SIZE);
    memset(block + GUARD_SIZE, 0, (size_t)(n - 2 * GUARD_SIZE));
    memcpy(block + n - GUARD_SIZE, guard, GUARD_SIZE);
    Usage.blockCount++;
    Usage.bytesInUse += n;
    if (Usage.blockCount > Usage.peakBlockCount)
        Usage.peakBlockCount = Usage.blockCount;
    if (Usage.bytesInUse > Usage.peakBytes)
        Usage.peakBytes = Usage.bytesInUse;
    LockRelease();
    return block + GUARD_SIZE;
}

int MemFree(void *variable, int size, const char *file, int line)
{
    LockTake();
    CheckSize(size, file, line);
    int n = (int)RoundedSize(size);
    void **pointer = (void **)variable;
    if (pointer == NULL || *pointer == NULL) {
        RecordLocation(file, line);
        FatalError("No Memory address to free (%d / %d)\n", size, n);
    }
    unsigned char *block = (unsigned char *)*pointer - GUARD_SIZE;
    MemCheckGuards(block, size, file, line);
    memset(block, 0, (size_t)n);
    free(block);
    *pointer = NULL;
    Usage.blockCount--;
    Usage.bytesInUse -= n;
    LockRelease();
    return 1;
}

int MemCheckGuards(const unsigned char *block, int size, const char *file, int line)
{
    int n = (int)RoundedSize(size);
    unsigned char guard[GUARD_SIZE];
    ComputeGuard(block, guard);
    int before = 0;
    int after = 0;
    for (int i = 0; i < GUARD_SIZE; i++) {
        before += block[i] != guard[i];
        after += block[n - GUARD_SIZE + i] != guard[i];
    }
    if (before == 0 && after == 0)
        return 1;
    RecordLocation(file, line);
    FatalError("Memory corrupt (%d) <Before:%d After:%d Max:%d>\n", size, before, after, (int)GUARD_SIZE);
}

void MemGetStats(MemStats *stats)
{
    LockTake();
    *stats = Usage;
    LockRelease();
}

// The tracked memory manager: rounding and counters, zero fill, the guard
// words and what their check catches, the limit, misuse, and the leak and
// start-up lines it logs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "basalt/diag.h"
#include "basalt/memory.h"
#include "unit/portable/log_capture.h"

namespace
{

const unsigned int QUIET_LOG = DIAG_NO_MESSAGE_BOX | DIAG_LOGFILE;

class Memory : public LoggedTest
{
  protected:
    void SetUp() override { MemInit(MEM_LIMIT_MAXIMUM); }

    static MemStats Stats()
    {
        MemStats stats;
        MemGetStats(&stats);
        return stats;
    }
};

TEST_F(Memory, SizesRoundToWholeWordsPlusGuards)
{
    struct Case {
        int size;
        int rounded;
    } cases[] = {{1, 12}, {3, 12}, {4, 12}, {5, 16}, {8, 16}, {9, 20}, {12, 20}, {13, 24}, {1000, 1008}};
    for (const Case &c : cases) {
        MemStats before = Stats();
        unsigned char *area = (unsigned char *)MemAlloc(c.size, __FILE__, __LINE__);
        ASSERT_NE(area, nullptr);
        MemStats during = Stats();
        EXPECT_EQ(during.bytesInUse - before.bytesInUse, c.rounded) << c.size;
        EXPECT_EQ(during.blockCount - before.blockCount, 1);
        for (int i = 0; i < c.rounded - 8; i++)
            ASSERT_EQ(area[i], 0) << "size " << c.size << " byte " << i;
        EXPECT_EQ(MemFree(&area, c.size, __FILE__, __LINE__), 1);
        EXPECT_EQ(area, nullptr);
        EXPECT_EQ(Stats().bytesInUse, before.bytesInUse);
        EXPECT_EQ(Stats().blockCount, before.blockCount);
    }
}

TEST_F(Memory, PeaksKeepTheHighestCounts)
{
    void *a = MemAlloc(100, __FILE__, __LINE__);
    void *b = MemAlloc(20, __FILE__, __LINE__);
    MemFree(&a, 100, __FILE__, __LINE__);
    void *c = MemAlloc(1, __FILE__, __LINE__);
    MemStats stats = Stats();
    EXPECT_EQ(stats.peakBlockCount, 2);
    EXPECT_EQ(stats.peakBytes, 108 + 28);
    EXPECT_EQ(stats.bytesInUse, 28 + 12);
    MemFree(&b, 20, __FILE__, __LINE__);
    MemFree(&c, 1, __FILE__, __LINE__);
}

// Guard byte i is the low byte of (address >> i) XOR 0xCC, the same in front
// and behind the caller's area.
TEST_F(Memory, GuardWordsDeriveFromTheBlockAddress)
{
    const int size = 6;
    unsigned char *area = (unsigned char *)MemAlloc(size, __FILE__, __LINE__);
    uint32_t address = (uint32_t)(uintptr_t)(area - 4);
    for (int i = 0; i < 4; i++) {
        unsigned char expected = (unsigned char)(((address >> i) & 0xFF) ^ 0xCC);
        EXPECT_EQ(area[i - 4], expected) << "front " << i;
        EXPECT_EQ(area[8 + i], expected) << "rear " << i;
    }
    MemFree(&area, size, __FILE__, __LINE__);
}

// A hand-made block at an address ending in 5678 carries B4 F0 52 03.
TEST_F(Memory, GuardOfKnownAddressPattern)
{
    static unsigned char arena[0x20000];
    uintptr_t base = (uintptr_t)arena;
    uintptr_t at = (base & ~(uintptr_t)0xFFFF) + 0x5678;
    if (at < base)
        at += 0x10000;
    unsigned char *block = (unsigned char *)at;
    const unsigned char guard[4] = {0xB4, 0xF0, 0x52, 0x03};
    const int size = 10;
    std::memcpy(block, guard, 4);
    std::memcpy(block + 16, guard, 4);
    EXPECT_EQ(MemCheckGuards(block, size, __FILE__, __LINE__), 1);

    StartLog(QUIET_LOG);
    const unsigned char byteShifted[4] = {0xB4, 0x9A, 0xCC, 0xCC};
    std::memcpy(block, byteShifted, 4);
    // The check expects the caller to hold the lock, as MemFree does.
    EXPECT_EXIT_LOGGED(
        {
            LockTake();
            MemCheckGuards(block, size, "guards", 9);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(LogContent(),
              LogLines("\n\nABORT: Memory corrupt (10) <Before:3 After:0 Max:4>\n       (guards/9)\n"));
}

TEST_F(Memory, CorruptedGuardIsFatalOnRelease)
{
    struct Case {
        int size;
        int offset; // from the caller's area
        int before;
        int after;
    } cases[] = {
        {5, -1, 1, 0}, {5, -4, 1, 0}, {5, 8, 0, 1}, {8, 8, 0, 1}, {5, 11, 0, 1}, {1, 4, 0, 1},
    };
    for (const Case &c : cases) {
        StartLog(QUIET_LOG);
        static unsigned char *area;
        area = (unsigned char *)MemAlloc(c.size, __FILE__, __LINE__);
        area[c.offset] ^= 0xFF;
        EXPECT_EXIT_LOGGED(MemFree(&area, c.size, "memcheck", 40), ::testing::ExitedWithCode(1), "");
        std::string expected = "\n\nABORT: Memory corrupt (" + std::to_string(c.size) +
                               ") <Before:" + std::to_string(c.before) + " After:" + std::to_string(c.after) +
                               " Max:4>\n       (memcheck/40)\n";
        EXPECT_EQ(LogContent(), LogLines(expected)) << c.size << " @ " << c.offset;
        area[c.offset] ^= 0xFF;
        MemFree(&area, c.size, __FILE__, __LINE__);
    }
}

TEST_F(Memory, RoundingSlackIsNotChecked)
{
    const int size = 5;
    unsigned char *area = (unsigned char *)MemAlloc(size, __FILE__, __LINE__);
    area[5] = area[6] = area[7] = 0x5A;
    EXPECT_EQ(MemFree(&area, size, __FILE__, __LINE__), 1);
    EXPECT_EQ(area, nullptr);
}

TEST_F(Memory, LimitMayBeReachedButNotPassed)
{
    struct Case {
        int limit;
        bool fits;
    } cases[] = {{60, true}, {59, false}, {61, true}};
    for (const Case &c : cases) {
        StartLog(QUIET_LOG);
        MemInit(c.limit);
        static void *first;
        static void *second;
        first = MemAlloc(40, __FILE__, __LINE__); // 48 bytes in use
        if (c.fits) {
            second = MemAlloc(4, __FILE__, __LINE__); // 12 more
            EXPECT_EQ(Stats().bytesInUse, 60);
            MemFree(&second, 4, __FILE__, __LINE__);
        } else {
            EXPECT_EXIT_LOGGED(MemAlloc(4, "limit", 12), ::testing::ExitedWithCode(1), "");
            EXPECT_EQ(LogContent(), LogLines("\n\nABORT: Memory exceeds limit ((48 + 12) / " +
                                             std::to_string(c.limit) + ")\n       (limit/12)\n"));
        }
        MemFree(&first, 40, __FILE__, __LINE__);
    }
    MemInit(MEM_LIMIT_MAXIMUM);
}

TEST_F(Memory, HugeSizeFailsTheLimitInsteadOfWrapping)
{
    StartLog(QUIET_LOG);
    EXPECT_EXIT_LOGGED(MemAlloc(0x7FFFFFFF, "huge", 1), ::testing::ExitedWithCode(1), "");
    EXPECT_NE(LogContent().find("ABORT: Memory exceeds limit ((0 + "), std::string::npos);
}

TEST_F(Memory, InvalidSizesAreFatal)
{
    const int sizes[] = {0, -1, -4096};
    for (int size : sizes) {
        StartLog(QUIET_LOG);
        EXPECT_EXIT_LOGGED(MemAlloc(size, "alloc", 3), ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(LogContent(), LogLines("\n\nABORT: Invalid Memory Size (" + std::to_string(size) +
                                         ")\n       (alloc/3)\n"));

        StartLog(QUIET_LOG);
        static void *live;
        live = MemAlloc(4, __FILE__, __LINE__);
        EXPECT_EXIT_LOGGED(MemFree(&live, size, "free", 4), ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(LogContent(), LogLines("\n\nABORT: Invalid Memory Size (" + std::to_string(size) +
                                         ")\n       (free/4)\n"));
        MemFree(&live, 4, __FILE__, __LINE__);
    }
}

TEST_F(Memory, ReleasingTwiceIsFatal)
{
    StartLog(QUIET_LOG);
    void *area = MemAlloc(5, __FILE__, __LINE__);
    MemFree(&area, 5, __FILE__, __LINE__);
    EXPECT_EXIT_LOGGED(MemFree(&area, 5, "twice", 7), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(LogContent(), LogLines("\n\nABORT: No Memory address to free (5 / 16)\n       (twice/7)\n"));
}

TEST_F(Memory, LeakLineInBytesOrKilobytes)
{
    struct Case {
        std::vector<int> sizes;
        const char *line;
    } cases[] = {
        {{992, 492, 492}, "Not all memory was free'd (3 / 1k)\n"},
        {{1012}, "Not all memory was free'd (1 / 1020b)\n"},
        {{1016}, "Not all memory was free'd (1 / 1k)\n"},
        {{1, 1}, "Not all memory was free'd (2 / 24b)\n"},
        {{}, ""},
    };
    for (const Case &c : cases) {
        StartLog(DIAG_LOGFILE);
        MemInit(MEM_LIMIT_MAXIMUM);
        std::vector<void *> blocks;
        for (int size : c.sizes)
            blocks.push_back(MemAlloc(size, __FILE__, __LINE__));
        MemShutdown();
        EXPECT_EQ(LogContent(), LogLines(c.line));
        for (size_t i = 0; i < blocks.size(); i++)
            MemFree(&blocks[i], c.sizes[i], __FILE__, __LINE__);
    }
}

TEST_F(Memory, VerboseStartAndShutDownReports)
{
    StartLog(DIAG_LOGFILE | DIAG_VERBOSE);
    MemInit(MEM_LIMIT_MAXIMUM);
    MemInit(1 << 20);
    void *a = MemAlloc(2040, __FILE__, __LINE__);
    void *b = MemAlloc(1, __FILE__, __LINE__);
    MemFree(&b, 1, __FILE__, __LINE__);
    MemShutdown();
    std::string init =
        "\n====[Memory Init]" + std::string(62, '=') + "\n" + "Quickmemory Initialized (Disabled)\n";
    std::string closing = std::string(79, '=') + "\n";
    std::string expected = "Basalt v0.35\n" + init + "Memory Initialized (Maximum)\n" + closing + init +
                           "Memory Initialized (limit 1024k)\n" + closing + "\n====[Memory Remove]" +
                           std::string(60, '=') + "\n" + "Maximum Memory in use (2 / 2k)\n" +
                           "Not all memory was free'd (1 / 2k)\n" + closing;
    EXPECT_EQ(LogContent(), LogLines(expected));
    MemFree(&a, 2040, __FILE__, __LINE__);
    MemInit(MEM_LIMIT_MAXIMUM);
}

TEST_F(Memory, NothingIsWrittenWithoutAnOption)
{
    std::string path = StartLog(0);
    MemInit(MEM_LIMIT_MAXIMUM);
    void *leaked = MemAlloc(100, __FILE__, __LINE__);
    MemShutdown();
    EXPECT_FALSE(FileExists(path));
    MemFree(&leaked, 100, __FILE__, __LINE__);
}

} // namespace

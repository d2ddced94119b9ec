// The flat file system on real container files built here: the trailer and
// tag checks with their log lines, the loaded block served under any name,
// real files without a block, and no memory left behind on any path.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "basalt/memory.h"
#include "iscript/format/scramble.h"
#include "iscript/uninstall/ffs.h"
#include "unit/portable/log_capture.h"

namespace
{

// Shifts take the low byte first, whatever the byte order of the machine: 900 is 0x384 and becomes
// 84 03 00 00.
std::string Word(unsigned int value)
{
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8)
        bytes += (char)(unsigned char)(value >> shift);
    return bytes;
}

// The parameter is a copy, because FfsScramble changes its buffer in place. One call serves both
// directions, since scrambling twice with the same key restores the bytes: Container scrambles
// with it, ExpectedBlock unscrambles.
std::string Scrambled(std::string bytes)
{
    FfsScramble((unsigned char *)&bytes[0], (unsigned int)bytes.size(), FFS_KEY, FFS_KEY_LENGTH);
    return bytes;
}

// A program file as the packing tool writes it: the image, the tag, the
// scrambled script, the plain trailer holding the tag's position.
std::string Container(size_t imageSize, const std::string &script, const char *tag = "FFS?")
{
    // The tag starts right behind the image, so the image size is also the tag's position. A
    // 900-byte image with a 92-byte script gives 900 + 4 + 92 + 4 = 1000 bytes, ending in the word
    // 900.
    return std::string(imageSize, 'M') + tag + Scrambled(script) + Word((unsigned int)imageSize);
}

// The block FfsOpen must deliver: everything behind the tag, trailer
// included, unscrambled as one piece.
std::string ExpectedBlock(const std::string &file, size_t tagPosition)
{
    // The 4 skips the tag. The trailer was stored plain, so this pass turns it into four
    // different-looking bytes, and the block's end must be compared with them, not with the word
    // in the file.
    return Scrambled(file.substr(tagPosition + 4));
}

class FfsTest : public LoggedTest
{
  protected:
    std::string folder;

    void SetUp() override
    {
        StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
        MemInit(MEM_LIMIT_MAXIMUM);
        // Beside the test program, like the log, so that builds running at
        // the same time never share a file.
        folder = std::string(LogPath) + ".d";
        std::filesystem::create_directories(folder);
    }

    void TearDown() override
    {
        // A test that stops at a failed ASSERT may leave its block loaded, so it is dropped here.
        // Closing with nothing loaded is allowed and merely logs a line.
        FfsClose();
        // With an error code, remove_all reports trouble through it instead of throwing a
        // filesystem error out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        LoggedTest::TearDown();
    }

    std::string Path(const char *name) const { return (std::filesystem::path(folder) / name).string(); }

    // Started again, the log is empty.
    void ClearLog() const { DiagInit(logName.c_str(), DiagFlags); }

    // The whole log is compared, so an extra or missing line fails as well as a wrong one.
    void ExpectLog(const std::string &lines) const { EXPECT_EQ(LogContent(), LogLines(lines)); }

    // The byte total is checked for a count of 0 alone, where it must be 0 too; with a block
    // loaded the callers check the number of blocks.
    static void ExpectBlocksInUse(int count)
    {
        MemStats stats;
        MemGetStats(&stats);
        EXPECT_EQ(stats.blockCount, count);
        if (count == 0)
            EXPECT_EQ(stats.bytesInUse, 0);
    }
};

// A position of 0 or one not below the file size is refused before a tag is looked for. Other
// positions get as far as the tag check and are refused there, with a different log line.
TEST_F(FfsTest, TrailerAndTagAreCheckedBeforeAnythingIsLoaded)
{
    const std::string script = "\x16INSTALL:\r\n";
    const long image = 40;
    // The script has 11 bytes, so the file has 40 + 4 + 11 + 4 = 59. The cases at S-4 to S-1 then
    // point at 55 to 58, into the trailer itself, and from 56 on fewer than four bytes are left
    // for a tag.
    const long size = image + 4 + (long)script.size() + 4;
    struct Case {
        const char *what;
        long trailer;
        const char *tag;
        // Selects the log line: true where the position lies inside the file and the tag is found
        // wrong, false where the position itself is refused.
        bool tagLine;
    } cases[] = {
        {"trailer 0", 0, "FFS?", false},
        {"trailer at the file size", size, "FFS?", false},
        {"trailer beyond the file", size + 100, "FFS?", false},
        {"trailer at S-4", size - 4, "FFS?", true},
        {"trailer at S-3", size - 3, "FFS?", true},
        {"trailer at S-2", size - 2, "FFS?", true},
        {"trailer at S-1", size - 1, "FFS?", true},
        {"trailer inside the image", 5, "FFS?", true},
        {"lower-case tag", image, "ffs?", true},
        {"tag off by one letter", image, "FFS!", true},
    };
    const std::string path = Path("bad.exe");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = Container((size_t)image, script, c.tag);
        // Overwriting the last four bytes keeps the length and leaves the tag at 40, so in the
        // trailer cases the position is the one thing wrong.
        file.replace(file.size() - 4, 4, Word((unsigned int)c.trailer));
        ASSERT_EQ((long)file.size(), size);
        WriteBytes(path, file);
        ClearLog();

        EXPECT_EQ(FfsOpen(path.c_str()), 0);
        // The line names the position read and where the trailer stands: a trailer of 5 in the
        // 59-byte file gives "Read 5 from 55".
        ExpectLog(c.tagLine ? "FFS Does not contain proper tag (Read " + std::to_string(c.trailer) +
                                  " from " + std::to_string(size - 4) + ")!!!\n"
                            : "File '" + path + "' doesn't contain FFS data!\n");
        ExpectBlocksInUse(0);
        unsigned int served = 0;
        // A loaded block would answer to this name. Failure shows that none is loaded, provided
        // the working directory holds no real install.dat.
        EXPECT_EQ(FfsFileSize("install.dat", &served), 0) << "no block may be left loaded";
    }
}

TEST_F(FfsTest, FilesTooShortOrMissingAreNoContainer)
{
    const std::string tiny = Path("tiny.exe");
    // Two bytes cannot hold the four-byte trailer; the log line is the one for a trailer out of
    // range.
    WriteBytes(tiny, "\x12\x34");
    EXPECT_EQ(FfsOpen(tiny.c_str()), 0);
    ExpectLog("File '" + tiny + "' doesn't contain FFS data!\n");

    ClearLog();
    const std::string missing = Path("missing.exe");
    EXPECT_EQ(FfsOpen(missing.c_str()), 0);
    ExpectLog("Couldn't open flat file '" + missing + "'!\n");
    ExpectBlocksInUse(0);
}

TEST_F(FfsTest, BlockRunsFromBehindTheTagToTheEndOfTheFile)
{
    // 1000 bytes with the tag at 900: the block is bytes 904..999, 96 bytes,
    // the last four of which are the (unscrambled) trailer.
    std::string script(92, ' ');
    for (size_t i = 0; i < script.size(); i++)
        script[i] = (char)('a' + i % 26);
    const std::string file = Container(900, script);
    ASSERT_EQ(file.size(), 1000u);
    const std::string path = Path("product.exe");
    WriteBytes(path, file);

    ASSERT_EQ(FfsOpen(path.c_str()), 1);
    ExpectLog("Flat/Fast File System Initialized...\n");
    ExpectBlocksInUse(1);
    unsigned int size = 0;
    ASSERT_EQ(FfsFileSize("install.dat", &size), 1);
    EXPECT_EQ(size, 96u);
    std::string block(size, '\0');
    ASSERT_EQ(FfsReadFile("install.dat", &block[0], size), 1);
    // The script comes back readable in the first 92 bytes; the comparison after it also covers
    // the four bytes made from the trailer.
    EXPECT_EQ(block.substr(0, 92), script);
    EXPECT_EQ(block, ExpectedBlock(file, 900));

    FfsClose();
    ExpectBlocksInUse(0);
}

TEST_F(FfsTest, ThePublisherRecordBeforeTheTagGivesThePin)
{
    // The packing tool's record sits at the end of the image; a container
    // without one, or with bytes there that only look like one, pins nothing
    // and loads as before.
    const std::string pin = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";
    const std::string script = "\x16INSTALL:\r\n";
    struct Case {
        const char *what;
        std::string image;
        const char *pin;
    } cases[] = {
        {"pinned", std::string(200, 'M') + "FFSP" + pin, pin.c_str()},
        {"right behind the file's start", "FFSP" + pin, pin.c_str()},
        {"no record", std::string(200, 'M'), nullptr},
        {"too short for one", std::string(67, 'M'), nullptr},
        {"another tag", std::string(200, 'M') + "FFSQ" + pin, nullptr},
        {"a digit that is none", std::string(200, 'M') + "FFSP" + pin.substr(0, 63) + "g", nullptr},
        {"one digit short", std::string(201, 'M') + "FFSP" + pin.substr(0, 63), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path("product.exe");
        WriteBytes(path, c.image + "FFS?" + Scrambled(script) + Word((unsigned int)c.image.size()));
        ASSERT_EQ(FfsOpen(path.c_str()), 1);
        char found[FFS_PIN_LENGTH + 1] = "unchanged";
        EXPECT_EQ(FfsPublisherPin(found), c.pin ? 1 : 0);
        EXPECT_STREQ(found, c.pin ? c.pin : "unchanged");
        std::string block(script.size(), '\0');
        ASSERT_EQ(FfsReadFile("install.dat", &block[0], (unsigned int)block.size()), 1);
        EXPECT_EQ(block, script);
        FfsClose();
        EXPECT_EQ(FfsPublisherPin(found), 0) << "closed";
    }
}

TEST_F(FfsTest, LoadedBlockIsServedWhateverTheName)
{
    // Longer than 256 bytes, so the position byte of the scrambling wraps.
    std::string script(300, ' ');
    // Steps of 7 modulo 256 repeat a value only after 256 bytes, so a block shifted by a few bytes
    // cannot compare equal.
    for (size_t i = 0; i < script.size(); i++)
        script[i] = (char)(i * 7 + 3);
    const std::string file = Container(64, script);
    const std::string path = Path("product.exe");
    WriteBytes(path, file);
    const std::string expected = ExpectedBlock(file, 64);
    ASSERT_EQ(FfsOpen(path.c_str()), 1);

    // One of the names is the path of a real, existing file, and even then the block is served:
    // 304 bytes, not the file's 372.
    const char *names[] = {"install.dat", "no such file", path.c_str(), ""};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        unsigned int size = 0;
        ASSERT_EQ(FfsFileSize(name, &size), 1);
        EXPECT_EQ(size, expected.size());
        std::string block(size, '\0');
        ASSERT_EQ(FfsReadFile(name, &block[0], size), 1);
        EXPECT_EQ(block, expected);
    }

    // A shorter read is the start of the block; a longer one is refused
    // without touching the caller's buffer.
    std::string head(10, '\0');
    ASSERT_EQ(FfsReadFile("install.dat", &head[0], 10), 1);
    EXPECT_EQ(head, expected.substr(0, 10));
    // One byte more than the block holds. The filler differs from what a partial copy would leave,
    // so the comparison below notices it.
    const std::string untouched(expected.size() + 1, '\xEE');
    std::string tooLong = untouched;
    ClearLog();
    EXPECT_EQ(FfsReadFile("install.dat", &tooLong[0], (unsigned int)tooLong.size()), 0);
    EXPECT_EQ(tooLong, untouched);
    ExpectLog("Unable to read from file 'install.dat'\n");

    // Opening again replaces the block instead of leaking it.
    ASSERT_EQ(FfsOpen(path.c_str()), 1);
    // A count of 2 here would mean that the second open kept the first block.
    ExpectBlocksInUse(1);

    ClearLog();
    FfsClose();
    ExpectLog("Flat/Fast File System Removed...\n");
    ExpectBlocksInUse(0);
    unsigned int size = 0;
    EXPECT_EQ(FfsFileSize("install.dat", &size), 0) << "after close the name is a real file again";
}

TEST_F(FfsTest, WithoutBlockRealFilesAreRead)
{
    const std::string path = Path("script.txt");
    const std::string content = "COMPANY NAME: Brightwater\r\n";
    WriteBytes(path, content);

    unsigned int size = 0;
    ASSERT_EQ(FfsFileSize(path.c_str(), &size), 1);
    EXPECT_EQ(size, content.size());
    // One byte of spare room, because the refused read below asks for size + 1 bytes into this
    // same buffer.
    std::string read(size + 1, '\0');
    ASSERT_EQ(FfsReadFile(path.c_str(), &read[0], size), 1);
    EXPECT_EQ(read.substr(0, size), content);
    ExpectLog("");

    // The file has 27 bytes and 28 are asked for: a short read counts as failure and is logged.
    EXPECT_EQ(FfsReadFile(path.c_str(), &read[0], size + 1), 0);
    ExpectLog("Unable to read from file '" + path + "'\n");

    ClearLog();
    const std::string missing = Path("missing.txt");
    // A file that cannot be opened makes both calls return 0 silently, unlike the short read
    // above.
    EXPECT_EQ(FfsFileSize(missing.c_str(), &size), 0);
    EXPECT_EQ(FfsReadFile(missing.c_str(), &read[0], 1), 0);
    ExpectLog("");
    ExpectBlocksInUse(0);
}

TEST_F(FfsTest, CloseWithoutBlockOnlyLogs)
{
    FfsClose();
    ExpectLog("Flat/Fast File System Removed...\n");
    ExpectBlocksInUse(0);
}

TEST_F(FfsTest, NullPointersAreFatalWithTheModuleLocation)
{
    unsigned int size;
    char buffer[4];
    struct Case {
        const char *what;
        void (*call)(unsigned int *, char *);
    } cases[] = {
        {"open without path", [](unsigned int *, char *) { FfsOpen(nullptr); }},
        {"size without name", [](unsigned int *s, char *) { FfsFileSize(nullptr, s); }},
        {"size without result", [](unsigned int *, char *) { FfsFileSize("x", nullptr); }},
        {"read without name", [](unsigned int *, char *b) { FfsReadFile(nullptr, b, 1); }},
        {"read without buffer", [](unsigned int *, char *) { FfsReadFile("x", nullptr, 1); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT_LOGGED(c.call(&size, buffer), ::testing::ExitedWithCode(1), "");
        EXPECT_NE(LogContent().find(LogLines("ASSERT:Pointer is NULL...\n       (ffs/")), std::string::npos)
            << LogContent();
        ClearLog();
    }
}

} // namespace

// The flat file system on real container files built here: the trailer and
// tag checks with their log lines, the loaded block served under any name,
// real files without a block, and no memory left behind on any path.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "basalt/diag.h"
#include "basalt/memory.h"
#include "iscript/scramble.h"
#include "iscript/uninstall/ffs.h"

namespace {

typedef std::vector<unsigned char> Bytes;

std::string ReadAll(const std::string &path, const char *mode)
{
    std::string content;
    FILE *file = fopen(path.c_str(), mode);
    if (!file)
        return content;
    char chunk[512];
    size_t got;
    while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
        content.append(chunk, got);
    fclose(file);
    return content;
}

void WriteAll(const std::string &path, const Bytes &bytes)
{
    FILE *file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    fclose(file);
}

void AppendWord(Bytes &bytes, unsigned int value)
{
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back((unsigned char)(value >> shift));
}

Bytes PlainText(const char *text)
{
    return Bytes(text, text + strlen(text));
}

// A program file as the packing tool writes it: the image, the tag, the
// scrambled script, the plain trailer holding the tag's position.
Bytes Container(size_t imageSize, const Bytes &script, const char *tag = "FFS?")
{
    Bytes file(imageSize, 'M');
    file.insert(file.end(), tag, tag + 4);
    Bytes stored = script;
    FfsScramble(stored.data(), (unsigned int)stored.size(), FFS_KEY, FFS_KEY_LENGTH);
    file.insert(file.end(), stored.begin(), stored.end());
    AppendWord(file, (unsigned int)imageSize);
    return file;
}

// The block FfsOpen must deliver for a container: everything behind the tag,
// trailer included, unscrambled as one piece.
Bytes ExpectedBlock(const Bytes &file, size_t tagPosition)
{
    Bytes block(file.begin() + (long)tagPosition + 4, file.end());
    FfsScramble(block.data(), (unsigned int)block.size(), FFS_KEY, FFS_KEY_LENGTH);
    return block;
}

class FfsTest : public ::testing::Test {
protected:
    std::string folder;

    void SetUp() override
    {
        // Beside the test program (where the log goes too), so that builds
        // running at the same time never share a file.
        const std::string name = std::string("ffs-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        DiagInit((name + ".log").c_str(), DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
        MemInit(MEM_LIMIT_MAXIMUM);
        folder = (std::filesystem::path(LogPath).parent_path() / name).string();
        std::filesystem::create_directories(folder);
    }

    void TearDown() override
    {
        FfsClose();
        std::remove(LogPath);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::string Path(const char *name) const { return (std::filesystem::path(folder) / name).string(); }

    std::string Log() const { return ReadAll(LogPath, "r"); }

    void ClearLog() const
    {
        FILE *file = fopen(LogPath, "w");
        if (file)
            fclose(file);
    }

    static void ExpectNothingInUse()
    {
        MemStats stats;
        MemGetStats(&stats);
        EXPECT_EQ(stats.blockCount, 0);
        EXPECT_EQ(stats.bytesInUse, 0);
    }
};

TEST_F(FfsTest, TrailerAndTagAreCheckedBeforeAnythingIsLoaded)
{
    const Bytes script = PlainText("\x16" "INSTALL:\r\n");
    const long image = 40;
    const long size = image + 4 + (long)script.size() + 4;
    struct Case {
        const char *what;
        long trailer;
        const char *tag;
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = Container((size_t)image, script, c.tag);
        file.resize(file.size() - 4);
        AppendWord(file, (unsigned int)c.trailer);
        ASSERT_EQ((long)file.size(), size);
        const std::string path = Path("bad.exe");
        WriteAll(path, file);
        ClearLog();

        EXPECT_EQ(FfsOpen(path.c_str()), 0);
        std::string expected = c.tagLine ? "FFS Does not contain proper tag (Read " + std::to_string(c.trailer) +
                                               " from " + std::to_string(size - 4) + ")!!!\n"
                                         : "File '" + path + "' doesn't contain FFS data!\n";
        EXPECT_EQ(Log(), expected);
        ExpectNothingInUse();
        unsigned int served = 0;
        EXPECT_EQ(FfsFileSize("install.dat", &served), 0) << "no block may be left loaded";
    }
}

TEST_F(FfsTest, FilesTooShortOrMissingAreNoContainer)
{
    const std::string tiny = Path("tiny.exe");
    WriteAll(tiny, Bytes{0x12, 0x34});
    EXPECT_EQ(FfsOpen(tiny.c_str()), 0);
    EXPECT_EQ(Log(), "File '" + tiny + "' doesn't contain FFS data!\n");

    ClearLog();
    const std::string missing = Path("missing.exe");
    EXPECT_EQ(FfsOpen(missing.c_str()), 0);
    EXPECT_EQ(Log(), "Couldn't open flat file '" + missing + "'!\n");
    ExpectNothingInUse();
}

TEST_F(FfsTest, BlockRunsFromBehindTheTagToTheEndOfTheFile)
{
    // 1000 bytes with the tag at 900: the block is bytes 904..999, 96 bytes,
    // the last four of which are the (unscrambled) trailer.
    Bytes script(92);
    for (size_t i = 0; i < script.size(); i++)
        script[i] = (unsigned char)('a' + i % 26);
    const Bytes file = Container(900, script);
    ASSERT_EQ(file.size(), 1000u);
    const std::string path = Path("product.exe");
    WriteAll(path, file);

    ASSERT_EQ(FfsOpen(path.c_str()), 1);
    EXPECT_EQ(Log(), "Flat/Fast File System Initialized...\n");
    unsigned int size = 0;
    ASSERT_EQ(FfsFileSize("install.dat", &size), 1);
    EXPECT_EQ(size, 96u);
    Bytes block(size);
    ASSERT_EQ(FfsReadFile("install.dat", block.data(), size), 1);
    EXPECT_TRUE(std::equal(script.begin(), script.end(), block.begin())) << "script text unscrambled";
    EXPECT_EQ(block, ExpectedBlock(file, 900));

    MemStats stats;
    MemGetStats(&stats);
    EXPECT_EQ(stats.blockCount, 1);
    FfsClose();
    ExpectNothingInUse();
}

TEST_F(FfsTest, LoadedBlockIsServedWhateverTheName)
{
    // Longer than 256 bytes, so the position byte of the scrambling wraps.
    Bytes script(300);
    for (size_t i = 0; i < script.size(); i++)
        script[i] = (unsigned char)(i * 7 + 3);
    const Bytes file = Container(64, script);
    const std::string path = Path("product.exe");
    WriteAll(path, file);
    const Bytes expected = ExpectedBlock(file, 64);
    ASSERT_EQ(FfsOpen(path.c_str()), 1);

    const char *names[] = {"install.dat", "no such file", path.c_str(), ""};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        unsigned int size = 0;
        ASSERT_EQ(FfsFileSize(name, &size), 1);
        EXPECT_EQ(size, expected.size());
        Bytes block(size);
        ASSERT_EQ(FfsReadFile(name, block.data(), size), 1);
        EXPECT_EQ(block, expected);
    }

    // A shorter read is the start of the block; a longer one is refused
    // without touching the caller's buffer.
    Bytes head(10);
    ASSERT_EQ(FfsReadFile("install.dat", head.data(), 10), 1);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), expected.begin()));
    Bytes tooLong(expected.size() + 1, 0xEE);
    ClearLog();
    EXPECT_EQ(FfsReadFile("install.dat", tooLong.data(), (unsigned int)tooLong.size()), 0);
    EXPECT_EQ(tooLong, Bytes(expected.size() + 1, 0xEE));
    EXPECT_EQ(Log(), "Unable to read from file 'install.dat'\n");

    // Opening again replaces the block instead of leaking it.
    ASSERT_EQ(FfsOpen(path.c_str()), 1);
    MemStats stats;
    MemGetStats(&stats);
    EXPECT_EQ(stats.blockCount, 1);

    ClearLog();
    FfsClose();
    EXPECT_EQ(Log(), "Flat/Fast File System Removed...\n");
    ExpectNothingInUse();
    unsigned int size = 0;
    EXPECT_EQ(FfsFileSize("install.dat", &size), 0) << "after close the name is a real file again";
}

TEST_F(FfsTest, WithoutBlockRealFilesAreRead)
{
    const std::string path = Path("script.txt");
    const Bytes content = PlainText("COMPANY NAME: Brightwater\r\n");
    WriteAll(path, content);

    unsigned int size = 0;
    ASSERT_EQ(FfsFileSize(path.c_str(), &size), 1);
    EXPECT_EQ(size, content.size());
    Bytes read(size);
    ASSERT_EQ(FfsReadFile(path.c_str(), read.data(), size), 1);
    EXPECT_EQ(read, content);
    EXPECT_EQ(Log(), "");

    Bytes longer(size + 1);
    EXPECT_EQ(FfsReadFile(path.c_str(), longer.data(), size + 1), 0);
    EXPECT_EQ(Log(), "Unable to read from file '" + path + "'\n");

    ClearLog();
    const std::string missing = Path("missing.txt");
    size = 1234;
    EXPECT_EQ(FfsFileSize(missing.c_str(), &size), 0);
    EXPECT_EQ(FfsReadFile(missing.c_str(), read.data(), 1), 0);
    EXPECT_EQ(Log(), "") << "a missing real file is not logged";
    ExpectNothingInUse();
}

TEST_F(FfsTest, CloseWithoutBlockOnlyLogs)
{
    FfsClose();
    EXPECT_EQ(Log(), "Flat/Fast File System Removed...\n");
    ExpectNothingInUse();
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
        EXPECT_EXIT(c.call(&size, buffer), ::testing::ExitedWithCode(1), "");
        const std::string log = Log();
        EXPECT_NE(log.find("ASSERT:Pointer is NULL...\n       (ffs/"), std::string::npos) << log;
        ClearLog();
    }
}

} // namespace

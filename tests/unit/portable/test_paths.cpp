// Path helpers: slash normalisation, cutting a file path to its folder, and
// the rename list written on real files.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "basalt/diag.h"
#include "basalt/memory.h"
#include "basalt/paths.h"
#include "unit/portable/log_capture.h"

namespace
{

TEST(Paths, NormalizeSlashes)
{
    struct Case {
        const char *path;
        int size;
        int trailing;
        const char *result;
    } cases[] = {
        {"C:/Apps/Tool", 32, 1, "C:\\Apps\\Tool\\"},
        {"C:/Apps/Tool", 32, 0, "C:\\Apps\\Tool"},
        {"C:\\Apps\\", 32, 1, "C:\\Apps\\"},
        {"C:/Apps/", 32, 1, "C:\\Apps\\"},
        {"", 32, 1, "\\"},
        {"", 32, 0, ""},
        {"abc", 5, 1, "abc\\"},
        {"abc", 4, 1, "abc"}, // no room for the backslash and its terminator
        {"a/b", 4, 1, "a\\b"},
    };
    for (const Case &c : cases) {
        char buffer[40];
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.path);
        EXPECT_EQ(NormalizeSlashes(buffer, c.size, c.trailing), 1);
        EXPECT_STREQ(buffer, c.result) << c.path << " / " << c.size;
        EXPECT_EQ(buffer[c.size], '#') << "written past the size";
    }
}

TEST(Paths, CutToFolder)
{
    struct Case {
        const char *path;
        int size;
        const char *folder;
    } cases[] = {
        {"C:\\Apps\\Tool\\uninst.exe", 40, "C:\\Apps\\Tool\\"},
        {"C:\\uninst.exe", 40, "C:\\"},
        {"C:uninst.exe", 40, "C:\\"},
        {"C:uninst.exe", 3, "C:"},
        {"\\\\server\\share\\x.exe", 40, "\\\\server\\share\\"},
        {"uninst.exe", 40, ""},
        {"", 40, ""},
    };
    for (const Case &c : cases) {
        char buffer[40];
        std::strcpy(buffer, c.path);
        EXPECT_EQ(CutToFolder(buffer, c.size), 1);
        EXPECT_STREQ(buffer, c.folder) << c.path;
    }
}

class RenameList : public LoggedTest
{
  protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() /
                 ("core_rename_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        list = (folder / "wininit.ini").string();
    }

    void TearDown() override
    {
        std::filesystem::remove_all(folder);
        LoggedTest::TearDown();
    }

    std::filesystem::path folder;
    std::string list;
};

const char ENTRY[] = "NUL=C:\\Temp\\Del1a2b.tmp\r\n";
const char TARGET[] = "C:\\Temp\\Del1a2b.tmp";

TEST_F(RenameList, EntryGoesFirstIntoTheRenameSection)
{
    struct Case {
        const char *name;
        bool exists;
        std::string before;
        std::string after;
    } cases[] = {
        {"absent", false, "", std::string("[Rename]\r\n") + ENTRY},
        {"empty", true, "", std::string("[Rename]\r\n") + ENTRY},
        {"among other sections", true,
         "[boot]\r\nshell=x\r\n[Rename]\r\nNUL=C:\\old.exe\r\n[misc]\r\ny=2\r\n",
         std::string("[boot]\r\nshell=x\r\n[Rename]\r\n") + ENTRY + "NUL=C:\\old.exe\r\n[misc]\r\ny=2\r\n"},
        {"header in other case", true, "[rENAME]\r\nNUL=C:\\old.exe\r\n",
         std::string("[rENAME]\r\n") + ENTRY + "NUL=C:\\old.exe\r\n"},
        {"header with bare line feed", true, "[Rename]\nNUL=C:\\old.exe\n",
         std::string("[Rename]\r\n") + ENTRY + "[Rename]\nNUL=C:\\old.exe\n"},
        {"no section", true, "[boot]\r\nshell=x", std::string("[Rename]\r\n") + ENTRY + "[boot]\r\nshell=x"},
        {"first of two headers", true, "[Rename]\r\nA\r\n[Rename]\r\nB\r\n",
         std::string("[Rename]\r\n") + ENTRY + "A\r\n[Rename]\r\nB\r\n"},
    };
    for (const Case &c : cases) {
        std::filesystem::remove(list);
        if (c.exists)
            WriteBytes(list, c.before);
        MemStats before;
        MemGetStats(&before);
        EXPECT_EQ(AddRenameEntry(list.c_str(), TARGET), 1) << c.name;
        EXPECT_EQ(ReadBytes(list), c.after) << c.name;
        MemStats after;
        MemGetStats(&after);
        EXPECT_EQ(after.blockCount, before.blockCount) << c.name;
        EXPECT_EQ(after.bytesInUse, before.bytesInUse) << c.name;
    }
}

TEST_F(RenameList, SecondEntryGoesAboveTheFirst)
{
    EXPECT_EQ(AddRenameEntry(list.c_str(), "C:\\a.exe"), 1);
    EXPECT_EQ(AddRenameEntry(list.c_str(), "C:\\b.exe"), 1);
    EXPECT_EQ(ReadBytes(list), "[Rename]\r\nNUL=C:\\b.exe\r\nNUL=C:\\a.exe\r\n");
}

TEST_F(RenameList, UnwritableListIsLoggedAndFails)
{
    StartLog(DIAG_LOGFILE);
    std::string missing = (folder / "no such folder" / "wininit.ini").string();
    EXPECT_EQ(AddRenameEntry(missing.c_str(), TARGET), 0);
    EXPECT_FALSE(FileExists(missing));
    EXPECT_EQ(LogContent(), LogLines("Unable to open '" + missing + "' in any capacity.\n"));
}

} // namespace

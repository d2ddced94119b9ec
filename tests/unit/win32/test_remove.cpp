// Removal of files and of the folders that they leave empty, on the real
// file system: what is left on disk and the exact log of each case, flat
// folders emptied in every order, and folders changed by someone else
// between two removals.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "basalt/text.h"
#include "iscript/remove.h"
#include "unit/portable/log_capture.h"

namespace
{

// Each test works below a folder of its own in the temporary folder; a file
// in it keeps the climb from going any higher.
class RemoveTest : public LoggedTest
{
  protected:
    void SetUp() override
    {
        char temp[MAX_PATH];
        GetTempPathA(sizeof temp, temp);
        root = std::string(temp) + "remove_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
        std::filesystem::remove_all(root);
        Make("keep");
        StartLog(DIAG_LOGFILE);
    }
    void TearDown() override
    {
        Unprotect();
        std::filesystem::remove_all(root);
        LoggedTest::TearDown();
    }

    // A relative path ending in '\' makes a folder, any other a file.
    void Make(const std::string &relative)
    {
        std::string path = root + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        if (relative.back() != '\\')
            WriteBytes(path, relative);
    }
    void Protect(const std::string &relative)
    {
        protectedFiles.push_back(root + relative);
        SetFileAttributesA(protectedFiles.back().c_str(), FILE_ATTRIBUTE_READONLY);
    }
    void Unprotect()
    {
        for (const std::string &path : protectedFiles)
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    bool Exists(const std::string &relative) const
    {
        return GetFileAttributesA((root + relative).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // Every file and folder below the root, relative, folders ending in '\'.
    std::vector<std::string> Left() const
    {
        std::vector<std::string> left;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
            std::string path = entry.path().string().substr(root.size());
            std::replace(path.begin(), path.end(), '/', '\\');
            left.push_back(entry.is_directory() ? path + "\\" : path);
        }
        std::sort(left.begin(), left.end());
        return left;
    }
    // The expected log: each line with "{}" standing for the root.
    std::string Expected(const std::vector<std::string> &lines) const
    {
        std::string text;
        for (std::string line : lines) {
            size_t at = line.find("{}");
            if (at != std::string::npos)
                line.replace(at, 2, root);
            text += line + "\n";
        }
        return LogLines(text);
    }
    std::string LogSince(size_t &offset) const
    {
        std::string log = LogContent();
        std::string part = log.substr(std::min(offset, log.size()));
        offset = log.size();
        return part;
    }

    std::string root;
    std::vector<std::string> protectedFiles;
};

struct RemoveCase {
    const char *name;
    std::vector<std::string> made;
    std::vector<std::string> readOnly;
    std::string removed;
    std::vector<std::string> left; // besides "keep"
    std::vector<std::string> log;
};

TEST_F(RemoveTest, RemovesTheFileAndTheFoldersItLeavesEmpty)
{
    const RemoveCase cases[] = {
        {"last file of nested folders",
         {"a\\b\\f.txt"},
         {},
         "a\\b\\f.txt",
         {},
         {"Delete file '{}a\\b\\f.txt'", "Deleting '{}a\\b\\'", "Deleting '{}a\\'"}},
        {"parent holds another file",
         {"a\\b\\f.txt", "a\\other.txt"},
         {},
         "a\\b\\f.txt",
         {"a\\", "a\\other.txt"},
         {"Delete file '{}a\\b\\f.txt'", "Deleting '{}a\\b\\'"}},
        {"folder holds only a subfolder",
         {"a\\f.txt", "a\\sub\\"},
         {},
         "a\\f.txt",
         {"a\\", "a\\sub\\"},
         {"Delete file '{}a\\f.txt'"}},
        {"missing file in a missing folder",
         {},
         {},
         "none\\f.txt",
         {},
         {"Delete file '{}none\\f.txt'", "Unable to delete file '{}none\\f.txt'",
          "Error opening '{}none\\*.*'"}},
        {"an empty folder named as the file",
         {"empty\\"},
         {},
         "empty\\",
         {},
         {"Delete file '{}empty\\'", "Unable to delete file '{}empty\\'", "Deleting '{}empty\\'"}},
        {"a folder with files named as the file",
         {"full\\f.txt"},
         {},
         "full\\",
         {"full\\", "full\\f.txt"},
         {"Delete file '{}full\\'", "Unable to delete file '{}full\\'"}},
        {"read-only file",
         {"a\\f.txt"},
         {"a\\f.txt"},
         "a\\f.txt",
         {"a\\", "a\\f.txt"},
         {"Delete file '{}a\\f.txt'", "Unable to delete file '{}a\\f.txt'"}},
        {"forward slashes", {"a\\f.txt"}, {}, "a/f.txt", {}, {"Delete file '{}a/f.txt'", "Deleting '{}a/'"}},
    };
    for (const RemoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string &made : c.made)
            Make(made);
        for (const std::string &file : c.readOnly)
            Protect(file);
        size_t offset = LogContent().size();
        EXPECT_EQ(RemoveFileAndFolders((root + c.removed).c_str()), 1);
        std::vector<std::string> left = c.left;
        left.push_back("keep");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(Left(), left);
        EXPECT_EQ(LogSince(offset), Expected(c.log));
        Unprotect();
        for (const std::string &path : Left())
            if (path != "keep")
                std::filesystem::remove_all(root + path);
    }
}

TEST_F(RemoveTest, CurrentFolderBecomesTheDriveRoot)
{
    Make("a\\f.txt");
    SetCurrentDirectoryA((root + "a").c_str());
    RemoveFileAndFolders((root + "a\\f.txt").c_str());
    char current[MAX_PATH];
    GetCurrentDirectoryA(sizeof current, current);
    EXPECT_EQ(std::string(current), root.substr(0, 3));
    EXPECT_FALSE(Exists("a\\"));
}

TEST_F(RemoveTest, PruneFolderReportsAndClimbsInPlace)
{
    Make("a\\b\\");
    Make("full\\f.txt");
    char folder[320];
    TextCopy(folder, (root + "a\\b\\").c_str());
    EXPECT_EQ(PruneFolder(folder), 1);
    EXPECT_EQ(std::string(folder), root); // a\ was removed too; the root holds "keep"
    TextCopy(folder, (root + "full\\").c_str());
    EXPECT_EQ(PruneFolder(folder), 1);
    EXPECT_TRUE(Exists("full\\f.txt"));
    TextCopy(folder, (root + "none\\").c_str());
    EXPECT_EQ(PruneFolder(folder), 0);
}

// The folder goes with its last file, whatever the order of removal, and
// only then.
TEST_F(RemoveTest, FlatFolderGoesWithItsLastFileInAnyOrder)
{
    const int count = 40;
    std::vector<std::string> names;
    for (int i = 0; i < count; i++)
        names.push_back("flat\\f" + std::to_string(100 + i) + ".txt");
    std::vector<std::string> interleaved;
    for (int i = 0; i < count; i += 2)
        interleaved.push_back(names[i]);
    for (int i = 1; i < count; i += 2)
        interleaved.push_back(names[i]);
    std::vector<std::string> backwards(names.rbegin(), names.rend());
    for (const auto &order : {names, backwards, interleaved}) {
        for (const std::string &name : names)
            Make(name);
        size_t offset = LogContent().size();
        for (size_t i = 0; i < order.size(); i++) {
            RemoveFileAndFolders((root + order[i]).c_str());
            ASSERT_EQ(Exists("flat\\"), i + 1 < order.size()) << "after " << order[i];
        }
        std::string log = LogSince(offset);
        EXPECT_EQ(log.find("Deleting"), log.rfind("Deleting"));
        EXPECT_NE(log.find(Expected({"Deleting '{}flat\\'"})), std::string::npos);
    }
}

// Files that others add or remove between two removals are seen.
TEST_F(RemoveTest, ChangesByOthersBetweenRemovalsAreSeen)
{
    for (const char *name : {"a", "b", "c", "d"})
        Make(std::string("x\\") + name);
    RemoveFileAndFolders((root + "x\\a").c_str());
    DeleteFileA((root + "x\\b").c_str());
    DeleteFileA((root + "x\\c").c_str());
    Make("x\\z");
    RemoveFileAndFolders((root + "x\\d").c_str());
    EXPECT_TRUE(Exists("x\\z"));
    DeleteFileA((root + "x\\z").c_str());
    RemoveFileAndFolders((root + "x\\gone").c_str());
    EXPECT_FALSE(Exists("x\\"));

    // Removals in another folder in between, and the same folder spelled
    // in other letter case.
    for (const char *name : {"p\\1", "p\\2", "p\\3", "q\\1"})
        Make(name);
    RemoveFileAndFolders((root + "p\\1").c_str());
    RemoveFileAndFolders((root + "q\\1").c_str());
    RemoveFileAndFolders((root + "P\\2").c_str());
    EXPECT_TRUE(Exists("p\\3"));
    EXPECT_FALSE(Exists("q\\"));
    RemoveFileAndFolders((root + "p\\3").c_str());
    EXPECT_FALSE(Exists("p\\"));
}

// A folder keeps the entries found in it while its subfolders go one after
// another; it goes with the last of them, and what others take from it or
// add to it in between is seen.
TEST_F(RemoveTest, ParentGoesWhenItsLastEntryGoes)
{
    for (const char *name : {"t\\d1\\f", "t\\d2\\f", "t\\d3\\f", "t\\user.txt", "t\\z.txt"})
        Make(name);
    size_t offset = LogContent().size();
    RemoveFileAndFolders((root + "t\\d1\\f").c_str());
    DeleteFileA((root + "t\\user.txt").c_str());
    RemoveFileAndFolders((root + "t\\d2\\f").c_str());
    RemoveFileAndFolders((root + "t\\d3\\f").c_str());
    Make("t\\late.txt");
    RemoveFileAndFolders((root + "t\\z.txt").c_str());
    EXPECT_TRUE(Exists("t\\late.txt"));
    DeleteFileA((root + "t\\late.txt").c_str());
    RemoveFileAndFolders((root + "t\\gone.txt").c_str());
    EXPECT_FALSE(Exists("t\\"));
    EXPECT_EQ(LogSince(offset),
              Expected({"Delete file '{}t\\d1\\f'", "Deleting '{}t\\d1\\'", "Delete file '{}t\\d2\\f'",
                        "Deleting '{}t\\d2\\'", "Delete file '{}t\\d3\\f'", "Deleting '{}t\\d3\\'",
                        "Delete file '{}t\\z.txt'", "Delete file '{}t\\gone.txt'",
                        "Unable to delete file '{}t\\gone.txt'", "Deleting '{}t\\'"}));
}

// A path that does not fit the 320-byte folder copy would prune some other
// folder; the file is tried and nothing else.
TEST_F(RemoveTest, PathTooLongForTheFolderCopyIsNotPruned)
{
    std::string path = root + std::string(330 - root.size(), 'n') + "\\f.txt";
    RemoveFileAndFolders(path.c_str());
    EXPECT_EQ(LogContent(), LogLines("Delete file '" + path + "'\nUnable to delete file '" + path + "'\n"));
}

} // namespace

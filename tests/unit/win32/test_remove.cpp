// Removal of files and of the folders that they leave empty, on the real
// file system: what is left on disk and the exact log of each case, flat
// folders emptied in every order, folders changed by someone else between
// two removals, files in use, and folders of the system.
#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdio.h>
#include <string>
#include <vector>

#include "basalt/syscall.h"
#include "basalt/text.h"
#include "iscript/remove.h"
#include "iscript/removal.h"
#include "unit/portable/log_capture.h"
#include "unit/win32/system_standin.h"

namespace
{

// Each test works below a folder of its own in the temporary folder; a file
// in it keeps the climb from going any higher. Each test is a run of the
// removal of its own, ended (letting go of what it holds) after the test.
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
        removal = RemovalBegin();
    }
    void TearDown() override
    {
        RemovalEnd(&removal);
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
    // Opens the file as a program that lets no one else delete it.
    HANDLE HoldOpen(const std::string &relative) const
    {
        return CreateFileA((root + relative).c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0,
                           NULL);
    }
    // What the run left: files queued for deletion at restart, and things
    // not removed.
    int Queued() const
    {
        int queued, failed;
        RemovalLeftovers(removal, &queued, &failed);
        return queued;
    }
    int NotRemoved() const
    {
        int queued, failed;
        RemovalLeftovers(removal, &queued, &failed);
        return failed;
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
    Removal *removal = nullptr;
};

struct RemoveCase {
    const char *name;
    std::vector<std::string> made;
    std::vector<std::string> readOnly;
    std::string removed;
    std::vector<std::string> left; // besides "keep"
    std::vector<std::string> log;
    int notRemoved = 0; // listed files that exist and could not be removed
};

// The files and folders of the delete-at-restart list. The system keeps it
// as pairs of a path and its new name, empty for a deletion, so the list's
// length comes from the value's size, not from an empty text.
std::vector<std::string> PendingDeletes()
{
    std::vector<std::string> entries;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ,
                      &key) != ERROR_SUCCESS)
        return entries;
    std::vector<char> data(65536);
    DWORD size = (DWORD)data.size() - 2;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", NULL, NULL, (BYTE *)data.data(), &size) ==
        ERROR_SUCCESS)
        for (DWORD at = 0; at < size && data[at];) {
            entries.push_back(data.data() + at);
            at += (DWORD)entries.back().size() + 1;
            at += (DWORD)strlen(data.data() + at) + 1;
        }
    RegCloseKey(key);
    return entries;
}

bool Pending(const std::string &path)
{
    std::vector<std::string> entries = PendingDeletes();
    return std::find(entries.begin(), entries.end(), "\\??\\" + path) != entries.end();
}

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
        // An uninstaller removes its product's read-only files too.
        {"read-only file",
         {"a\\f.txt"},
         {"a\\f.txt"},
         "a\\f.txt",
         {},
         {"Delete file '{}a\\f.txt'", "Deleting '{}a\\'"}},
        {"a folder with files named as a file",
         {"full\\f.txt"},
         {},
         "full",
         {"full\\", "full\\f.txt"},
         {"Delete file '{}full'", "Unable to delete file '{}full'"},
         1},
        {"forward slashes", {"a\\f.txt"}, {}, "a/f.txt", {}, {"Delete file '{}a/f.txt'", "Deleting '{}a/'"}},
    };
    for (const RemoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string &made : c.made)
            Make(made);
        for (const std::string &file : c.readOnly)
            Protect(file);
        // Each case is a run of its own.
        RemovalEnd(&removal);
        removal = RemovalBegin();
        size_t offset = LogContent().size();
        EXPECT_EQ(RemoveFileAndFolders(removal, (root + c.removed).c_str()), 1);
        EXPECT_EQ(NotRemoved(), c.notRemoved);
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
    RemoveFileAndFolders(removal, (root + "a\\f.txt").c_str());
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
    EXPECT_EQ(PruneFolder(removal, folder), 1);
    EXPECT_EQ(std::string(folder), root); // a\ was removed too; the root holds "keep"
    TextCopy(folder, (root + "full\\").c_str());
    EXPECT_EQ(PruneFolder(removal, folder), 1);
    EXPECT_TRUE(Exists("full\\f.txt"));
    TextCopy(folder, (root + "none\\").c_str());
    EXPECT_EQ(PruneFolder(removal, folder), 0);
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
            RemoveFileAndFolders(removal, (root + order[i]).c_str());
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
    RemoveFileAndFolders(removal, (root + "x\\a").c_str());
    DeleteFileA((root + "x\\b").c_str());
    DeleteFileA((root + "x\\c").c_str());
    Make("x\\z");
    RemoveFileAndFolders(removal, (root + "x\\d").c_str());
    EXPECT_TRUE(Exists("x\\z"));
    DeleteFileA((root + "x\\z").c_str());
    RemoveFileAndFolders(removal, (root + "x\\gone").c_str());
    EXPECT_FALSE(Exists("x\\"));

    // Removals in another folder in between, and the same folder spelled
    // in other letter case.
    for (const char *name : {"p\\1", "p\\2", "p\\3", "q\\1"})
        Make(name);
    RemoveFileAndFolders(removal, (root + "p\\1").c_str());
    RemoveFileAndFolders(removal, (root + "q\\1").c_str());
    RemoveFileAndFolders(removal, (root + "P\\2").c_str());
    EXPECT_TRUE(Exists("p\\3"));
    EXPECT_FALSE(Exists("q\\"));
    RemoveFileAndFolders(removal, (root + "p\\3").c_str());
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
    RemoveFileAndFolders(removal, (root + "t\\d1\\f").c_str());
    DeleteFileA((root + "t\\user.txt").c_str());
    RemoveFileAndFolders(removal, (root + "t\\d2\\f").c_str());
    RemoveFileAndFolders(removal, (root + "t\\d3\\f").c_str());
    Make("t\\late.txt");
    RemoveFileAndFolders(removal, (root + "t\\z.txt").c_str());
    EXPECT_TRUE(Exists("t\\late.txt"));
    DeleteFileA((root + "t\\late.txt").c_str());
    RemoveFileAndFolders(removal, (root + "t\\gone.txt").c_str());
    EXPECT_FALSE(Exists("t\\"));
    EXPECT_EQ(LogSince(offset),
              Expected({"Delete file '{}t\\d1\\f'", "Deleting '{}t\\d1\\'", "Delete file '{}t\\d2\\f'",
                        "Deleting '{}t\\d2\\'", "Delete file '{}t\\d3\\f'", "Deleting '{}t\\d3\\'",
                        "Delete file '{}t\\z.txt'", "Delete file '{}t\\gone.txt'",
                        "Unable to delete file '{}t\\gone.txt'", "Deleting '{}t\\'"}));
}

// A path that does not fit the 320-byte folder copy would prune some other
// folder; the file is tried and nothing else.
// A file held open without leave to delete it goes at the next restart, and
// so do the folders that only it keeps from being empty.
TEST_F(RemoveTest, AFileInUseIsQueuedWithTheFoldersItAloneKeeps)
{
    Make("a\\b\\held.txt");
    Make("a\\b\\other.txt");
    HANDLE held = HoldOpen("a\\b\\held.txt");
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    RemoveFileAndFolders(removal, (root + "a\\b\\held.txt").c_str());
    RemoveFileAndFolders(removal, (root + "a\\b\\other.txt").c_str());
    CloseHandle(held);

    EXPECT_EQ(LogContent(),
              Expected({"Delete file '{}a\\b\\held.txt'", "Unable to delete file '{}a\\b\\held.txt'",
                        "Delete at restart '{}a\\b\\held.txt'", "Delete file '{}a\\b\\other.txt'",
                        "Delete at restart '{}a\\b\\'", "Delete at restart '{}a\\'"}));
    EXPECT_EQ(Queued(), 1) << "files are counted, not their folders";
    EXPECT_TRUE(Pending(root + "a\\b\\held.txt"));
    EXPECT_TRUE(Pending(root + "a\\b"));
    EXPECT_TRUE(Pending(root + "a"));
    EXPECT_EQ(Left(), (std::vector<std::string>{"a\\", "a\\b\\", "a\\b\\held.txt", "keep"}));
}

// Two runs keep apart: what one queued counts in its own record only, and
// the other, removing from the same folder, does not take the queued file
// for its own and so keeps the folder that the file still fills.
TEST_F(RemoveTest, EachRunKeepsToWhatItDid)
{
    Make("a\\held.txt");
    Make("a\\other.txt");
    HANDLE held = HoldOpen("a\\held.txt");
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    RemoveFileAndFolders(removal, (root + "a\\held.txt").c_str());
    Removal *other = RemovalBegin();
    RemoveFileAndFolders(other, (root + "a\\other.txt").c_str());
    int queued, failed;
    RemovalLeftovers(other, &queued, &failed);
    RemovalEnd(&other);
    CloseHandle(held);

    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(queued, 0);
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(Queued(), 1);
    EXPECT_FALSE(Pending(root + "a"));
    EXPECT_EQ(LogContent(), Expected({"Delete file '{}a\\held.txt'", "Unable to delete file '{}a\\held.txt'",
                                      "Delete at restart '{}a\\held.txt'", "Delete file '{}a\\other.txt'"}));
    EXPECT_EQ(Left(), (std::vector<std::string>{"a\\", "a\\held.txt", "keep"}));
}

// The user's Documents folder, Program Files and the like stay, even when
// the last file in them goes.
TEST_F(RemoveTest, FoldersOfTheSystemAreNeverPruned)
{
    char documents[MAX_PATH] = "";
    ASSERT_EQ(SHGetFolderPathA(NULL, CSIDL_PERSONAL, NULL, 0, documents), S_OK);
    std::string folder = std::string(documents) + "\\";
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "*").c_str(), &entry);
    int entries = 0;
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileA(search, &entry))
        entries += strcmp(entry.cFileName, ".") && strcmp(entry.cFileName, "..");
    FindClose(search);
    ASSERT_EQ(entries, 0) << "the test needs an empty Documents folder";
    std::filesystem::create_directories(folder + "Remove Test");
    WriteBytes(folder + "Remove Test\\notes.txt", "notes");

    RemoveFileAndFolders(removal, (folder + "Remove Test\\notes.txt").c_str());

    EXPECT_NE(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesA((folder + "Remove Test").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(LogContent().find("Protected folder kept '" + folder + "'"), std::string::npos) << LogContent();
}

// A folder of the system held as the base of a name, or below such a base,
// stays when its last file goes, whatever the spelling of the base.
TEST_F(RemoveTest, HeldFoldersOfTheSystemAreNeverPruned)
{
    char documents[MAX_PATH] = "";
    ASSERT_EQ(SHGetFolderPathA(NULL, CSIDL_PERSONAL, NULL, 0, documents), S_OK);
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    std::string shouting = std::string(documents) + "\\";
    CharUpperA(&shouting[0]);
    const struct {
        const char *name;
        std::string base;
        std::string file; // below base
        std::string kept; // the folder logged as kept, below base ("" for base)
    } cases[] = {
        {"Documents", std::string(documents) + "\\", "Remove Test\\notes.txt", ""},
        {"Documents in capitals", shouting, "Remove Test\\notes.txt", ""},
        {"inside the Windows folder", std::string(windows) + "\\", "Remove Test\\notes.txt", "Remove Test\\"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RemovalEnd(&removal);
        removal = RemovalBegin();
        std::filesystem::create_directories(c.base + "Remove Test");
        WriteBytes(c.base + c.file, "notes");
        size_t offset = LogContent().size();

        RemoveFileFrom(removal, (c.base + c.file).c_str(), c.base.c_str());
        FinishRemoval(removal);

        EXPECT_EQ(GetFileAttributesA((c.base + c.file).c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_NE(GetFileAttributesA((c.base + c.kept).c_str()), INVALID_FILE_ATTRIBUTES);
        EXPECT_NE(LogContent().find("Protected folder kept '" + c.base + c.kept + "'", offset),
                  std::string::npos)
            << LogContent();
        RemoveDirectoryA((c.base + "Remove Test").c_str());
    }
}

// Keeps the system from queueing anything for the restart while it lives:
// the list of delayed moves holds a value of another type than the
// system's, and a folder stands where the rename list of older systems
// would be written.
struct RestartQueueRefused {
    RestartQueueRefused()
    {
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_ALL_ACCESS, &key);
        saved.resize(65536);
        DWORD size = (DWORD)saved.size();
        hadValue = RegQueryValueExA(key, Value, NULL, &type, saved.data(), &size) == ERROR_SUCCESS;
        saved.resize(hadValue ? size : 0);
        RegSetValueExA(key, Value, 0, REG_BINARY, (const BYTE *)"x", 1);
        char windows[MAX_PATH];
        GetWindowsDirectoryA(windows, sizeof windows);
        list = std::string(windows) + "\\wininit.ini";
        madeFolder = CreateDirectoryA(list.c_str(), NULL);
    }
    ~RestartQueueRefused()
    {
        if (hadValue)
            RegSetValueExA(key, Value, 0, type, saved.data(), (DWORD)saved.size());
        else
            RegDeleteValueA(key, Value);
        RegCloseKey(key);
        if (madeFolder)
            RemoveDirectoryA(list.c_str());
    }
    static constexpr const char *Value = "PendingFileRenameOperations";
    HKEY key = NULL;
    std::vector<BYTE> saved;
    DWORD type = REG_MULTI_SZ;
    bool hadValue = false, madeFolder = false;
    std::string list;
};

// The uninstaller's own file, in use while the program that started the
// uninstall waits for it, is moved aside so that its folder goes; moved
// aside where nothing can be queued for the restart, it stays in the
// temporary folder, and counts as not removed.
TEST_F(RemoveTest, TheProgramsOwnFileInUseIsMovedAside)
{
    char program[MAX_PATH];
    GetModuleFileNameA(NULL, program, sizeof program);
    std::string fixture = std::string(program).substr(0, std::string(program).rfind('\\') + 1) + "winapp.exe";
    const struct {
        const char *name;
        bool queueRefused;
    } cases[] = {{"queued for the restart", false}, {"the restart's queue refused", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RemovalEnd(&removal);
        removal = RemovalBegin();
        size_t offset = LogContent().size();
        Make("product\\");
        std::string running = root + "product\\uninst.exe";
        ASSERT_TRUE(CopyFileA(fixture.c_str(), running.c_str(), FALSE));
        std::string command = "\"" + running + "\" RemoveTestApp \"Remove Test\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process;
        ASSERT_TRUE(CreateProcessA(NULL, &command[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process));
        WaitForInputIdle(process.hProcess, 5000);
        for (int i = 0; i < 200 && !Exists("product\\winapp.log"); i++)
            Sleep(25);
        DeleteFileA((root + "product\\winapp.log").c_str());

        {
            std::unique_ptr<RestartQueueRefused> refused(c.queueRefused ? new RestartQueueRefused : nullptr);
            if (refused)
                ASSERT_TRUE(refused->madeFolder);
            RemoveProgramFile(removal, running.c_str(), (root + "product\\").c_str());
        }
        TerminateProcess(process.hProcess, 0);
        WaitForSingleObject(process.hProcess, 5000);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);

        EXPECT_EQ(Left(), std::vector<std::string>{"keep"});
        EXPECT_EQ(Queued(), 0) << "it is not left for the next restart";
        EXPECT_EQ(NotRemoved(), c.queueRefused ? 1 : 0);
        std::string log = LogSince(offset);
        size_t moved = log.find("Moved '" + running + "' to '");
        ASSERT_NE(moved, std::string::npos) << log;
        std::string aside = log.substr(moved + running.size() + 13);
        aside = aside.substr(0, aside.find('\''));
        EXPECT_EQ(Pending(aside), !c.queueRefused) << aside;
        EXPECT_EQ(log.find("Unable to queue '" + aside + "' for deletion") != std::string::npos,
                  c.queueRefused)
            << log;
        EXPECT_NE(log.find("Deleting '" + root + "product\\'"), std::string::npos) << log;
        if (c.queueRefused)
            DeleteFileA(aside.c_str());
    }
}

// While files are removed from a folder, neither it nor any folder up to the
// one the names start from can be renamed or replaced: each is held.
TEST_F(RemoveTest, HeldFoldersCannotBeMovedWhileTheirFilesGo)
{
    Make("product\\sub\\a.txt");
    Make("product\\sub\\b.txt");
    const std::string product = root + "product\\";
    RemoveFileFrom(removal, (product + "sub\\a.txt").c_str(), product.c_str());
    EXPECT_TRUE(Exists("product\\sub\\b.txt"));
    for (const char *folder : {"product\\sub", "product"})
        EXPECT_FALSE(MoveFileA((root + folder).c_str(), (root + "moved").c_str())) << folder;
    FinishRemoval(removal);
    EXPECT_TRUE(MoveFileA((root + "product").c_str(), (root + "moved").c_str()));
}

// A file that DeleteFileA reports deleted but that stays (here: another
// program holds it open with leave to delete it, and the system keeps it
// until that program lets go) counts as not removed; one that went does not.
TEST_F(RemoveTest, AFileStillThereAfterItsDeletionCounts)
{
    Make("a\\held.txt");
    Make("a\\gone.txt");
    HANDLE held = CreateFileA((root + "a\\held.txt").c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    RemoveFileAndFolders(removal, (root + "a\\held.txt").c_str());
    RemoveFileAndFolders(removal, (root + "a\\gone.txt").c_str());
    int counted = NotRemoved();
    bool stayed = Exists("a\\held.txt");
    CloseHandle(held);
    EXPECT_EQ(counted, stayed ? 1 : 0);
    std::string log = LogContent();
    EXPECT_EQ(log.find(Expected({"Still there after deletion '{}a\\held.txt'"})) != std::string::npos, stayed)
        << log;
    EXPECT_EQ(log.find(Expected({"Still there after deletion '{}a\\gone.txt'"})), std::string::npos) << log;
}

// In a folder of more names than one check of it takes (long names fill
// what a check keeps), what stayed is found both before and after the
// check that the many names make.
TEST_F(RemoveTest, FilesStillThereAreFoundInAFolderOfManyNames)
{
    auto name = [](int i) {
        char number[8];
        snprintf(number, sizeof number, "%04d", i);
        return "flat\\f" + std::string(number) + std::string(170, 'n') + ".txt";
    };
    const int count = DELETED_NAMES_SIZE / (int)name(0).size() + 100;
    const std::vector<int> kept = {0, count / 2, count - 1};
    for (int i = 0; i < count; i++)
        Make(name(i));
    std::vector<HANDLE> held;
    for (int i : kept)
        held.push_back(CreateFileA((root + name(i)).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, NULL, OPEN_EXISTING, 0, NULL));
    for (int i = 0; i < count; i++)
        RemoveFileAndFolders(removal, (root + name(i)).c_str());
    int counted = NotRemoved();
    bool stayed = Exists(name(0));
    for (HANDLE handle : held)
        CloseHandle(handle);
    EXPECT_EQ(counted, stayed ? 3 : 0);
    std::string log = LogContent();
    for (int i : kept)
        EXPECT_EQ(log.find("Still there after deletion '" + root + name(i) + "'") != std::string::npos,
                  stayed)
            << i;
    size_t lines = 0;
    for (size_t at = log.find("Still there after deletion"); at != std::string::npos;
         at = log.find("Still there after deletion", at + 1))
        lines++;
    EXPECT_EQ(lines, stayed ? kept.size() : 0u);
}

// An emptied folder that another program has open (as its current folder,
// say) goes at the next restart, like a file in use, and its parents with it.
TEST_F(RemoveTest, AnEmptiedFolderInUseIsQueued)
{
    Make("a\\b\\f.txt");
    HANDLE inUse =
        CreateFileA((root + "a\\b").c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    ASSERT_NE(inUse, INVALID_HANDLE_VALUE);
    RemoveFileAndFolders(removal, (root + "a\\b\\f.txt").c_str());
    CloseHandle(inUse);

    EXPECT_EQ(Queued(), 1);
    EXPECT_TRUE(Pending(root + "a\\b"));
    EXPECT_TRUE(Pending(root + "a"));
    EXPECT_EQ(LogContent(), Expected({"Delete file '{}a\\b\\f.txt'", "Deleting '{}a\\b\\'",
                                      "Delete at restart '{}a\\b\\'", "Delete at restart '{}a\\'"}));
}

// The folders of the Windows folder stay, even when the last file in them
// goes: they are the system's, whatever a script lists.
TEST_F(RemoveTest, FoldersInsideTheWindowsFolderAreNeverPruned)
{
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, sizeof windows);
    const std::string folder = std::string(windows) + "\\Remove Test\\";
    std::filesystem::create_directories(folder);
    WriteBytes(folder + "notes.txt", "notes");

    RemoveFileAndFolders(removal, (folder + "notes.txt").c_str());

    EXPECT_EQ(GetFileAttributesA((folder + "notes.txt").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(LogContent().find("Protected folder kept '" + folder + "'"), std::string::npos) << LogContent();
    RemoveDirectoryA(folder.c_str());
}

TEST_F(RemoveTest, PathTooLongForTheFolderCopyIsNotPruned)
{
    std::string path = root + std::string(330 - root.size(), 'n') + "\\f.txt";
    RemoveFileAndFolders(removal, path.c_str());
    EXPECT_EQ(LogContent(), LogLines("Delete file '" + path + "'\nUnable to delete file '" + path + "'\n"));
}

// Without SetFileInformationByHandle (before Windows Vista) files and
// folders go by their names, with the same log; with it, the deletion goes
// through the handle, so a refusal there leaves the file, counted.
TEST_F(RemoveTest, DeletionThroughHandlesAndWithoutThem)
{
    SystemFunctionKept restore{SYSCALL_SetFileInformationByHandle};
    size_t offset = LogContent().size();
    ASSERT_EQ(SYSCALL_OVERRIDE(SetFileInformationByHandle, nullptr), 1);
    Make("a\\b\\f.txt");
    EXPECT_EQ(RemoveFileAndFolders(removal, (root + "a\\b\\f.txt").c_str()), 1);
    EXPECT_EQ(Left(), std::vector<std::string>{"keep"});
    EXPECT_EQ(LogSince(offset),
              Expected({"Delete file '{}a\\b\\f.txt'", "Deleting '{}a\\b\\'", "Deleting '{}a\\'"}));
    EXPECT_EQ(NotRemoved(), 0);

    ASSERT_EQ(SYSCALL_OVERRIDE(SetFileInformationByHandle, RefuseFileInformation), 1);
    Make("c\\f.txt");
    RemoveFileAndFolders(removal, (root + "c\\f.txt").c_str());
    EXPECT_TRUE(Exists("c\\f.txt"));
    EXPECT_EQ(NotRemoved(), 1);
    EXPECT_EQ(Queued(), 0);
}

// The error that RefuseWith gives; set by each case that uses it.
DWORD RefusalError;

// A stand-in for SetFileInformationByHandle that refuses with RefusalError.
BOOL WINAPI RefuseWith(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD)
{
    SetLastError(RefusalError);
    return FALSE;
}

BOOL WINAPI SystemSetInformation(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID data, DWORD size)
{
    typedef BOOL(WINAPI * SetInformation)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
    SetInformation system = (SetInformation)(void *)GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                                                   "SetFileInformationByHandle");
    return system(handle, kind, data, size);
}

bool IsFolder(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information;
    return GetFileInformationByHandle(handle, &information) &&
           (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Stand-ins that let files go as the system does. For folders, RefuseFolders
// refuses with RefusalError; KeepFolders takes the deletion and keeps the
// folder, as the system does under a parent that may not be changed.
BOOL WINAPI RefuseFolders(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID data, DWORD size)
{
    return IsFolder(handle) ? RefuseWith(handle, kind, data, size)
                            : SystemSetInformation(handle, kind, data, size);
}

BOOL WINAPI KeepFolders(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID data, DWORD size)
{
    return IsFolder(handle) ? TRUE : SystemSetInformation(handle, kind, data, size);
}

// Only a file that another program holds open goes at the next restart: one
// the user may not delete would still be there after it, and counts as not
// removed.
TEST_F(RemoveTest, OnlyAFileInUseIsQueued)
{
    SystemFunctionKept restore{SYSCALL_SetFileInformationByHandle};
    ASSERT_EQ(SYSCALL_OVERRIDE(SetFileInformationByHandle, RefuseWith), 1);
    const struct {
        const char *name;
        DWORD error;
        int queued, notRemoved;
    } cases[] = {
        {"in use", ERROR_SHARING_VIOLATION, 1, 0},
        {"access denied", ERROR_ACCESS_DENIED, 0, 1},
        {"any other error", ERROR_INVALID_PARAMETER, 0, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RemovalEnd(&removal);
        removal = RemovalBegin();
        RefusalError = c.error;
        const std::string file = std::string(c.name) + "\\f.txt";
        Make(file);
        Make(std::string(c.name) + "\\other.txt");
        size_t offset = LogContent().size();
        RemoveFileAndFolders(removal, (root + file).c_str());
        EXPECT_TRUE(Exists(file));
        EXPECT_EQ(Queued(), c.queued);
        EXPECT_EQ(NotRemoved(), c.notRemoved);
        EXPECT_EQ(Pending(root + file), c.queued == 1);
        std::vector<std::string> log = {"Delete file '{}" + file + "'",
                                        "Unable to delete file '{}" + file + "'"};
        if (c.queued)
            log.push_back("Delete at restart '{}" + file + "'");
        EXPECT_EQ(LogSince(offset), Expected(log));
    }
}

// An emptied folder of the product that cannot be removed, for a reason
// other than its use, counts as not removed; one outside any base folder is
// only logged, as the climb above the product is.
TEST_F(RemoveTest, AnEmptiedFolderThatStaysCounts)
{
    SystemFunctionKept restore{SYSCALL_SetFileInformationByHandle};
    RefusalError = ERROR_ACCESS_DENIED;
    const std::string product = root + "product\\";
    typedef BOOL(WINAPI * SetInformation)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
    const struct {
        const char *name;
        SetInformation standIn;
        const char *base;
        int notRemoved;
        const char *line;
    } cases[] = {
        {"refused below the product folder", RefuseFolders, product.c_str(), 1, "Unable to delete dir"},
        {"refused without a base", RefuseFolders, nullptr, 0, "Unable to delete dir"},
        {"kept below the product folder", KeepFolders, product.c_str(), 1, "Still there after deletion"},
        {"kept without a base", KeepFolders, nullptr, 0, "Still there after deletion"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SYSCALL_OVERRIDE(SetFileInformationByHandle, c.standIn), 1);
        RemovalEnd(&removal);
        removal = RemovalBegin();
        Make("product\\sub\\f.txt");
        Make("product\\keep.txt");
        size_t offset = LogContent().size();
        const std::string file = product + "sub\\f.txt";
        if (c.base)
            RemoveFileFrom(removal, file.c_str(), c.base);
        else
            RemoveFileAndFolders(removal, file.c_str());
        EXPECT_FALSE(Exists("product\\sub\\f.txt"));
        EXPECT_TRUE(Exists("product\\sub\\"));
        EXPECT_EQ(NotRemoved(), c.notRemoved);
        EXPECT_EQ(Queued(), 0);
        EXPECT_EQ(LogSince(offset),
                  Expected({"Delete file '{}product\\sub\\f.txt'", "Deleting '{}product\\sub\\'",
                            std::string(c.line) + " '{}product\\sub\\'"}));
        FinishRemoval(removal);
        std::filesystem::remove_all(root + "product");
    }
}

// Whether an emptied folder went is told alike where the system tells the
// times of its held parent's entries and where it does not.
TEST_F(RemoveTest, AnEmptiedFolderGoneOrKeptWithOrWithoutItsParentsTimes)
{
    SystemFunctionKept restore{SYSCALL_SetFileInformationByHandle};
    SystemFunctionKept restoreTimes{SYSCALL_GetFileInformationByHandleEx};
    const std::string product = root + "product\\";
    typedef BOOL(WINAPI * SetInformation)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
    const struct {
        const char *name;
        SetInformation standIn;
        bool timesTold;
        bool kept;
    } cases[] = {
        {"gone, times told", SystemSetInformation, true, false},
        {"gone, no times", SystemSetInformation, false, false},
        {"kept, times told", KeepFolders, true, true},
        {"kept, no times", KeepFolders, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(SYSCALL_OVERRIDE(SetFileInformationByHandle, c.standIn), 1);
        if (c.timesTold)
            ASSERT_EQ(SystemFunctionRestore(SYSCALL_GetFileInformationByHandleEx), 1);
        else
            ASSERT_EQ(SYSCALL_OVERRIDE(GetFileInformationByHandleEx, nullptr), 1);
        RemovalEnd(&removal);
        removal = RemovalBegin();
        Make("product\\sub\\f.txt");
        Make("product\\keep.txt");
        size_t offset = LogContent().size();
        RemoveFileFrom(removal, (product + "sub\\f.txt").c_str(), product.c_str());
        FinishRemoval(removal);
        EXPECT_EQ(Exists("product\\sub\\"), c.kept);
        EXPECT_EQ(NotRemoved(), c.kept ? 1 : 0);
        std::vector<std::string> log = {"Delete file '{}product\\sub\\f.txt'", "Deleting '{}product\\sub\\'"};
        if (c.kept)
            log.push_back("Still there after deletion '{}product\\sub\\'");
        EXPECT_EQ(LogSince(offset), Expected(log));
        std::filesystem::remove_all(root + "product");
    }
}

// A file not found counts as absent only where the folder it starts from is
// there: with that folder missing (a name the system lacks, a share gone,
// the folder renamed away between two names) it may well be elsewhere.
TEST_F(RemoveTest, AbsentOnlyFromAFolderThatIsThere)
{
    const struct {
        const char *name;
        std::vector<std::string> made;
        const char *removed;
        int notRemoved;
        std::vector<std::string> log;
    } cases[] = {
        {"file absent",
         {"product\\other.txt"},
         "product\\f.txt",
         0,
         {"Delete file '{}product\\f.txt'", "Unable to delete file '{}product\\f.txt'"}},
        {"its folder absent",
         {"product\\other.txt"},
         "product\\sub\\f.txt",
         0,
         {"Delete file '{}product\\sub\\f.txt'", "Unable to delete file '{}product\\sub\\f.txt'",
          "Error opening '{}product\\sub\\*.*'"}},
        {"the product folder absent",
         {},
         "product\\f.txt",
         1,
         {"Delete file '{}product\\f.txt'", "Unable to delete file '{}product\\f.txt'"}},
        {"under the product folder absent",
         {},
         "product\\sub\\f.txt",
         1,
         {"Delete file '{}product\\sub\\f.txt'", "Unable to delete file '{}product\\sub\\f.txt'"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RemovalEnd(&removal);
        removal = RemovalBegin();
        for (const std::string &made : c.made)
            Make(made);
        size_t offset = LogContent().size();
        RemoveFileFrom(removal, (root + c.removed).c_str(), (root + "product\\").c_str());
        EXPECT_EQ(NotRemoved(), c.notRemoved);
        EXPECT_EQ(LogSince(offset), Expected(c.log));
        FinishRemoval(removal);
        std::filesystem::remove_all(root + "product");
    }
}

// The names of a list prune their folder once, when the removal moves on to
// a name of another folder or finishes: the folder is there after each of
// its names, and what stands in it then (a name listed after its last file,
// a file planted between two names) is seen.
TEST_F(RemoveTest, AListsFolderIsPrunedWhenTheRemovalMovesOn)
{
    const struct {
        const char *name;
        std::vector<std::string> made;
        std::vector<std::string> listed;
        std::string planted;           // made after the first name, when not empty
        std::vector<std::string> left; // besides "keep"
        std::vector<std::string> log;
    } cases[] = {
        {"each folder after its last name",
         {"product\\a\\1", "product\\a\\2", "product\\b\\1"},
         {"a\\1", "a\\2", "b\\1"},
         "",
         {},
         {"Delete file '{}product\\a\\1'", "Delete file '{}product\\a\\2'", "Deleting '{}product\\a\\'",
          "Delete file '{}product\\b\\1'", "Deleting '{}product\\b\\'", "Deleting '{}product\\'"}},
        {"a name listed after the folder's last file",
         {"product\\a\\1", "product\\keep.txt"},
         {"a\\1", "a\\2"},
         "",
         {"product\\", "product\\keep.txt"},
         {"Delete file '{}product\\a\\1'", "Delete file '{}product\\a\\2'",
          "Unable to delete file '{}product\\a\\2'", "Deleting '{}product\\a\\'"}},
        {"a file planted between two names",
         {"product\\a\\1", "product\\a\\2"},
         {"a\\1", "a\\2"},
         "product\\a\\planted",
         {"product\\", "product\\a\\", "product\\a\\planted"},
         {"Delete file '{}product\\a\\1'", "Delete file '{}product\\a\\2'"}},
        {"back to a folder left before",
         {"product\\a\\1", "product\\a\\2", "product\\b\\1"},
         {"a\\1", "b\\1", "a\\2"},
         "",
         {},
         {"Delete file '{}product\\a\\1'", "Delete file '{}product\\b\\1'", "Deleting '{}product\\b\\'",
          "Delete file '{}product\\a\\2'", "Deleting '{}product\\a\\'", "Deleting '{}product\\'"}},
    };
    const std::string product = root + "product\\";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RemovalEnd(&removal);
        removal = RemovalBegin();
        for (const std::string &made : c.made)
            Make(made);
        size_t offset = LogContent().size();
        for (size_t i = 0; i < c.listed.size(); i++) {
            const std::string &name = c.listed[i];
            RemoveFileFrom(removal, (product + name).c_str(), product.c_str());
            EXPECT_TRUE(Exists("product\\" + name.substr(0, name.rfind('\\') + 1))) << "after " << name;
            if (i == 0 && !c.planted.empty())
                Make(c.planted);
        }
        EXPECT_EQ(NotRemoved(), 0);
        std::vector<std::string> left = c.left;
        left.push_back("keep");
        std::sort(left.begin(), left.end());
        EXPECT_EQ(Left(), left);
        EXPECT_EQ(LogSince(offset), Expected(c.log));
        std::filesystem::remove_all(product);
    }
}

TEST_F(RemoveTest, AProductFolderRenamedAwayMidRunIsAFailure)
{
    Make("product\\a.txt");
    Make("product\\b.txt");
    const std::string product = root + "product\\";
    RemoveFileFrom(removal, (product + "a.txt").c_str(), product.c_str());
    EXPECT_EQ(NotRemoved(), 0);
    // Let go, as between names of two folders; another program renames it.
    FinishRemoval(removal);
    ASSERT_TRUE(MoveFileA((root + "product").c_str(), (root + "moved").c_str()));
    RemoveFileFrom(removal, (product + "b.txt").c_str(), product.c_str());
    EXPECT_EQ(NotRemoved(), 1);
    EXPECT_EQ(Left(), (std::vector<std::string>{"keep", "moved\\", "moved\\b.txt"}));
}

// A folder link, as the proof sees it: every final path at or below
// LinkFolder is told as the same path below LinkTarget (both without their
// trailing separator), but that of LinkFolder itself opened with leave to
// delete it, which opens a link as the link.
std::wstring LinkFolder, LinkTarget;

DWORD SystemFinalPath(HANDLE handle, LPWSTR buffer, DWORD size, DWORD flags)
{
    typedef DWORD(WINAPI * FinalPath)(HANDLE, LPWSTR, DWORD, DWORD);
    FinalPath system =
        (FinalPath)(void *)GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleW");
    return system(handle, buffer, size, flags);
}

// The handle's final path without its "\\?\".
std::wstring FinalPathOf(HANDLE handle)
{
    WCHAR path[MAX_PATH + 8];
    DWORD length = SystemFinalPath(handle, path, MAX_PATH + 8, 0);
    std::wstring final(path, length < MAX_PATH + 8 ? length : 0);
    return final.compare(0, 4, L"\\\\?\\") == 0 ? final.substr(4) : final;
}

bool OpenedToDelete(HANDLE handle)
{
    struct {
        ULONG attributes;
        ACCESS_MASK access;
        ULONG rest[20];
    } basic = {};
    typedef LONG(WINAPI * QueryObject)(HANDLE, int, PVOID, ULONG, PULONG);
    QueryObject query = (QueryObject)(void *)GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject");
    ULONG length = 0;
    return query(handle, 0, &basic, sizeof basic, &length) == 0 && (basic.access & DELETE);
}

DWORD WINAPI LinkedFinalPath(HANDLE handle, LPWSTR buffer, DWORD size, DWORD flags)
{
    DWORD length = SystemFinalPath(handle, buffer, size, flags);
    std::wstring final = FinalPathOf(handle);
    bool below = _wcsnicmp(final.c_str(), LinkFolder.c_str(), LinkFolder.size()) == 0 &&
                 (final.size() == LinkFolder.size() || final[LinkFolder.size()] == L'\\');
    if (length == 0 || length >= size || !below ||
        (final.size() == LinkFolder.size() && OpenedToDelete(handle)))
        return length;
    std::wstring told = L"\\\\?\\" + LinkTarget + final.substr(LinkFolder.size());
    if (told.size() >= size)
        return (DWORD)told.size() + 1;
    wcscpy(buffer, told.c_str());
    return (DWORD)told.size();
}

std::wstring Wide(const std::string &text)
{
    return std::wstring(text.begin(), text.end());
}

// The emulated link in place for a test, and the system's own again after.
struct LinkedFolder {
    LinkedFolder(const std::string &folder, const std::string &target)
    {
        LinkFolder = Wide(folder);
        LinkTarget = Wide(target);
        SYSCALL_OVERRIDE(GetFinalPathNameByHandleW, LinkedFinalPath);
    }
    ~LinkedFolder()
    {
        SystemFunctionRestore(SYSCALL_GetFinalPathNameByHandleW);
        SystemFunctionRestore(SYSCALL_SetFileInformationByHandle);
    }
};

// A folder that one name's base takes as it is, a link at or above it, is
// proven again for a name from another base, or from none: below that one
// it is a link, never followed, whatever was held or refused before.
TEST_F(RemoveTest, WhatOneBaseHoldsOrRefusesCountsForThatBaseAlone)
{
    const std::string product = root + "product\\";
    const std::string link = product + "link\\";
    LinkedFolder linked(root + "product\\link", root + "decoys");
    struct Name {
        const char *file;
        const char *base; // "link", "product" or none
    };
    const struct {
        const char *name;
        std::vector<Name> names;
        std::vector<std::string> left; // of the two files
        std::vector<std::string> log;
    } cases[] = {
        {"the link's own base, then the product folder",
         {{"a.txt", "link"}, {"b.txt", "product"}},
         {"product\\link\\sub\\b.txt"},
         {"Delete file '{}product\\link\\sub\\a.txt'", "Delete file '{}product\\link\\sub\\b.txt'",
          "Link not followed '{}product\\link\\sub\\b.txt' (" + link + ")"}},
        {"the product folder, then the link's own base",
         {{"a.txt", "product"}, {"b.txt", "link"}},
         {"product\\link\\sub\\a.txt"},
         {"Delete file '{}product\\link\\sub\\a.txt'",
          "Link not followed '{}product\\link\\sub\\a.txt' (" + link + ")",
          "Delete file '{}product\\link\\sub\\b.txt'"}},
        {"the link's own base, then no base",
         {{"a.txt", "link"}, {"b.txt", nullptr}},
         {"product\\link\\sub\\b.txt"},
         {"Delete file '{}product\\link\\sub\\a.txt'", "Delete file '{}product\\link\\sub\\b.txt'",
          "Link not followed '{}product\\link\\sub\\b.txt' (" + link + "sub\\)"}},
        {"no base, then the link's own base",
         {{"a.txt", nullptr}, {"b.txt", "link"}},
         {"product\\link\\sub\\a.txt"},
         {"Delete file '{}product\\link\\sub\\a.txt'",
          "Link not followed '{}product\\link\\sub\\a.txt' (" + link + "sub\\)",
          "Delete file '{}product\\link\\sub\\b.txt'"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RemovalEnd(&removal);
        removal = RemovalBegin();
        for (const char *file : {"a.txt", "b.txt"})
            Make(std::string("product\\link\\sub\\") + file);
        Make("product\\keep.txt");
        size_t offset = LogContent().size();
        for (const Name &name : c.names) {
            std::string path = link + "sub\\" + name.file;
            if (name.base)
                RemoveFileFrom(removal, path.c_str(),
                               (std::string(name.base) == "link" ? link : product).c_str());
            else
                RemoveFileAndFolders(removal, path.c_str());
        }
        EXPECT_EQ(NotRemoved(), 1);
        std::vector<std::string> left;
        for (const char *file : {"a.txt", "b.txt"})
            if (Exists(std::string("product\\link\\sub\\") + file))
                left.push_back(std::string("product\\link\\sub\\") + file);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(LogSince(offset), Expected(c.log));
        FinishRemoval(removal);
        std::filesystem::remove_all(product);
    }
}

// The emulated link removed as a link: its folder moves to LinkTarget,
// where what was behind the link then is.
BOOL WINAPI RemoveLinkAsLink(HANDLE handle, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID data, DWORD size)
{
    if (kind != FileDispositionInfo || _wcsicmp(FinalPathOf(handle).c_str(), LinkFolder.c_str()) != 0)
        return SystemSetInformation(handle, kind, data, size);
    struct {
        FILE_RENAME_INFO info;
        WCHAR room[MAX_PATH];
    } rename = {};
    rename.info.FileNameLength = (DWORD)(LinkTarget.size() * sizeof(WCHAR));
    wcscpy(rename.info.FileName, LinkTarget.c_str());
    return SystemSetInformation(handle, FileRenameInfo, &rename, sizeof rename);
}

// Once a folder link below the product folder is removed as a link, the
// names listed below it are still behind it, at its target: each counts as
// not removed, as the first one did, and none as absent.
TEST_F(RemoveTest, NamesBelowARemovedLinkStayWithItsTarget)
{
    const std::string product = root + "product\\";
    LinkedFolder linked(root + "product\\link", root + "decoys");
    ASSERT_EQ(SYSCALL_OVERRIDE(SetFileInformationByHandle, RemoveLinkAsLink), 1);
    const std::vector<std::string> names = {"link\\sub\\a.txt", "link\\sub\\b.txt", "link\\c.txt"};
    for (const std::string &name : names)
        Make("product\\" + name);
    Make("product\\keep.txt");

    std::vector<std::string> log;
    for (const std::string &name : names) {
        RemoveFileFrom(removal, (product + name).c_str(), product.c_str());
        log.push_back("Delete file '{}product\\" + name + "'");
        log.push_back("Link not followed '{}product\\" + name + "' (" + product + "link\\)");
        if (log.size() == 2)
            log.push_back("Deleting '{}product\\link\\'");
    }

    EXPECT_EQ(NotRemoved(), 3);
    EXPECT_EQ(Left(),
              (std::vector<std::string>{"decoys\\", "decoys\\c.txt", "decoys\\sub\\", "decoys\\sub\\a.txt",
                                        "decoys\\sub\\b.txt", "keep", "product\\", "product\\keep.txt"}));
    EXPECT_EQ(LogContent(), Expected(log));
}

} // namespace

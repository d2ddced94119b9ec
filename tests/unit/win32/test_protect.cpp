// The protected folders under Wine: the shell's own folders, the known
// folders that only the known-folder manager lists, those that Wine does not
// know at all (the user's Programs folder in Local AppData), and spellings
// of them (short names, "..", other letter case) that must not get past the
// comparison. Inside the Windows folder nothing is a product's folder, nor
// is any folder there pruned.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "basalt/folders.h"
#include "iscript/protect.h"
#include "unit/portable/log_capture.h"

namespace
{

// Returns the path as the shell gives it, without a trailing backslash; the cases add their own.
std::string ShellFolder(int id)
{
    char path[MAX_PATH] = "";
    SHGetFolderPathA(NULL, id, NULL, SHGFP_TYPE_CURRENT, path);
    return path;
}

std::string Variable(const char *name)
{
    char value[MAX_PATH] = "";
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? value : "";
}

// The short form exists on disk and cannot be computed from the text, so the path has to exist. A
// volume without short names gives the long one back.
std::string ShortName(const std::string &path)
{
    char shortPath[MAX_PATH] = "";
    GetShortPathNameA(path.c_str(), shortPath, sizeof shortPath);
    return shortPath;
}

class ProtectTest : public LoggedTest
{
  protected:
    void SetUp() override { StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX); }
};

TEST_F(ProtectTest, ShellFoldersAndTheirOtherSpellingsAreRefused)
{
    const std::string programFiles = ShellFolder(CSIDL_PROGRAM_FILES);
    const std::string profile = ShellFolder(CSIDL_PROFILE);
    const std::string localAppData = ShellFolder(CSIDL_LOCAL_APPDATA);
    const std::string product = programFiles + "\\Protect Test Product\\";
    ASSERT_TRUE(CreateDirectoryA(product.c_str(), NULL) || GetLastError() == ERROR_ALREADY_EXISTS);
    // allowed as the product's folder; removable by the prune climb.
    const struct {
        std::string folder;
        bool allowed;
        bool removable;
    } cases[] = {
        {product, true, true},
        {localAppData + "\\Protect Test\\", true, true},
        // Known folders that Wine's shell does not know, at their documented places.
        {localAppData + "\\Programs\\", false, false},
        {localAppData + "\\Programs\\Common\\", false, false},
        {localAppData + "\\Programs\\Protect Test\\", true, true},
        {localAppData + "\\Microsoft\\Windows\\Application Shortcuts\\", false, false},
        {ShellFolder(CSIDL_MYPICTURES) + "\\Screenshots\\", false, false},
        {profile + "\\OneDrive\\Documents\\", false, false},
        {profile + "\\OneDrive\\Documents\\Tidemark\\", true, true},
        {programFiles + "\\", false, false},
        {product + "..\\", false, false},
        {ShortName(programFiles) + "\\", false, false},
        {ShellFolder(CSIDL_PROGRAM_FILES_COMMON) + "\\", false, false},
        {ShellFolder(CSIDL_WINDOWS) + "\\", false, false},
        {ShellFolder(CSIDL_SYSTEM) + "\\", false, false},
        {ShellFolder(CSIDL_WINDOWS) + "\\Protect Test\\", false, false},
        {ShellFolder(CSIDL_WINDOWS) + "\\help\\", false, false},
        {profile + "\\", false, false},
        {profile + "\\..\\", false, false},
        {ShellFolder(CSIDL_PERSONAL) + "\\", false, false},
        {ShellFolder(CSIDL_DESKTOPDIRECTORY) + "\\", false, false},
        {ShellFolder(CSIDL_APPDATA) + "\\", false, false},
        {ShellFolder(CSIDL_PROGRAMS) + "\\", false, false},
        {ShellFolder(CSIDL_COMMON_APPDATA) + "\\", false, false},
        {profile + "\\Downloads\\", false, false},
        {profile + "\\Links\\", false, false},
        {profile + "\\Saved Games\\", false, false},
        {profile + "\\Contacts\\", false, false},
        {profile + "\\Searches\\", false, false},
        {profile + "\\Saved Games\\Tidemark\\", true, true},
        {"c:\\", false, false},
    };
    for (const auto &c : cases) {
        char upper[MAX_PATH];
        lstrcpynA(upper, c.folder.c_str(), sizeof upper);
        CharUpperA(upper);
        EXPECT_EQ(IsProductFolderAllowed(c.folder.c_str()), c.allowed) << c.folder;
        EXPECT_EQ(IsProductFolderAllowed(upper), c.allowed) << upper;
        EXPECT_EQ(IsFolderRemovable(c.folder.c_str()), c.removable) << c.folder;
        // The same rule for a canonical form known already, in any case.
        char canonical[MAX_PATH];
        ASSERT_EQ(GetCanonicalFolder(c.folder.c_str(), canonical, sizeof canonical), 1) << c.folder;
        EXPECT_EQ(IsCanonicalFolderRemovable(c.folder.c_str(), canonical), c.removable) << canonical;
        CharUpperA(canonical);
        EXPECT_EQ(IsCanonicalFolderRemovable(upper, canonical), c.removable) << canonical;
    }
    RemoveDirectoryA(product.c_str());
}

// On a 64-bit system, a 32-bit program's shell folders are the 32-bit ones;
// the 64-bit Program Files, Common Files and system folder are protected all
// the same (the unit tests also run in a 64-bit prefix for this).
TEST_F(ProtectTest, TheOtherViewsFoldersAreRefused)
{
    std::string nativeFolders[] = {Variable("ProgramW6432"), Variable("CommonProgramW6432"),
                                   ShellFolder(CSIDL_WINDOWS) + "\\Sysnative"};
    for (const std::string &folder : nativeFolders) {
        if (folder.empty())
            continue;
        EXPECT_FALSE(IsProductFolderAllowed((folder + "\\").c_str())) << folder;
        EXPECT_FALSE(IsFolderRemovable((folder + "\\").c_str())) << folder;
    }
}

// The list holds every folder found: none is dropped for want of room.
TEST_F(ProtectTest, TheListHasRoomForEveryFolder)
{
    static ProtectedFolders list;
    GetProtectedFolders(&list);
    EXPECT_LT(list.count, PROTECTED_FOLDER_LIMIT);
    char expected[MAX_PATH];
    ASSERT_EQ(GetCanonicalFolder((ShellFolder(CSIDL_LOCAL_APPDATA) + "\\Programs\\").c_str(), expected,
                                 sizeof expected),
              1);
    int found = 0;
    for (int i = 0; i < list.count; i++)
        found += PathEqual(list.folders[i], expected);
    EXPECT_EQ(found, 1) << expected;
}

TEST_F(ProtectTest, CanonicalFolderHasOneTrailingBackslash)
{
    char folder[MAX_PATH];
    // Going up from system32 must resolve to the Windows folder itself, in the spelling that the
    // shell uses, and with one backslash although the input has its own.
    ASSERT_EQ(GetCanonicalFolder("C:\\windows\\system32\\..\\", folder, sizeof folder), 1);
    EXPECT_EQ(std::string(folder), ShellFolder(CSIDL_WINDOWS) + "\\");
    // The result needs 11 characters and a terminator. Eight bytes cannot hold that, so the call
    // has to fail instead of giving a shortened path, which would name a different folder.
    char small[8];
    EXPECT_EQ(GetCanonicalFolder("C:\\windows\\", small, sizeof small), 0);
}

} // namespace

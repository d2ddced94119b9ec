// Path macros against the real folders and registry of the Wine prefix; the
// expected folders are asked from the system here, independently.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "iscript/pathmacro.h"
#include "unit/portable/log_capture.h"

namespace
{

const char CurrentVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// Brings the system's answers to the form that the expansion produces. An empty path becomes a
// single backslash.
std::string WithBackslash(std::string path)
{
    if (path.empty() || path.back() != '\\')
        path += '\\';
    return path;
}

// Takes the API function as a parameter, which works because the Windows and system folder queries
// share one signature, buffer first and size second.
std::string SystemAnswer(UINT(WINAPI *get)(LPSTR, UINT))
{
    char buffer[MAX_PATH];
    get(buffer, sizeof buffer);
    return WithBackslash(buffer);
}

std::string ProgramFolder()
{
    char buffer[MAX_PATH];
    GetModuleFileNameA(NULL, buffer, sizeof buffer);
    std::string path = buffer;
    // Cutting one past the last backslash keeps it, so no WithBackslash call is needed here.
    return path.substr(0, path.find_last_of('\\') + 1);
}

std::string TempFolder()
{
    char buffer[MAX_PATH];
    // This call takes the size before the buffer, the reverse of the order SystemAnswer relies on,
    // so it cannot go through that helper; the current folder query is the same.
    GetTempPathA(sizeof buffer, buffer);
    return WithBackslash(buffer);
}

std::string CurrentFolder()
{
    char buffer[MAX_PATH];
    GetCurrentDirectoryA(sizeof buffer, buffer);
    return WithBackslash(buffer);
}

bool ReadProgramFilesDir(std::string *value)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CurrentVersionKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char buffer[MAX_PATH] = "";
    DWORD size = sizeof buffer - 1;
    bool found = RegQueryValueExA(key, "ProgramFilesDir", NULL, NULL, (BYTE *)buffer, &size) == ERROR_SUCCESS;
    RegCloseKey(key);
    *value = buffer;
    return found;
}

void WriteProgramFilesDir(const std::string &value)
{
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, CurrentVersionKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegSetValueExA(key, "ProgramFilesDir", 0, REG_SZ, (const BYTE *)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(key);
}

class PathMacroTest : public LoggedTest
{
  protected:
    void SetUp() override
    {
        // Read before any test can change it; TearDown writes this copy back, and the first table
        // uses it as the expected folder.
        ASSERT_TRUE(ReadProgramFilesDir(&originalProgramFiles));
        strcpy(script.installPath, "C:\\Inst\\Product\\");
    }

    void TearDown() override
    {
        WriteProgramFilesDir(originalProgramFiles);
        LoggedTest::TearDown();
    }

    // Expands into an array filled with a marker and checks that the byte at index size is
    // untouched. The size must therefore stay below 400.
    std::string Expand(const char *source, int size = 320)
    {
        char destination[400];
        memset(destination, '#', sizeof destination);
        EXPECT_EQ(ExpandPath(&script, source, destination, size), 1);
        EXPECT_EQ(destination[size], '#') << source;
        return destination;
    }

    InstallScript script = {};
    std::string originalProgramFiles;
};

TEST_F(PathMacroTest, MacrosReplaceTheInstallationFolder)
{
    const std::string inst = script.installPath;
    const std::string windows = SystemAnswer(GetWindowsDirectoryA);
    const std::string system = SystemAnswer(GetSystemDirectoryA);
    // Macros count at the start of the source, and the last one wins: "$1$2name" yields the system
    // folder. One backslash after the folder is absorbed and a second one is kept. A dollar sign
    // further in is plain text, as in "sub$1". "$?" and a lone "$" are dropped silently, whereas
    // "$9" is dropped with a log line.
    struct Case {
        const char *source;
        std::string expected;
        std::string log;
    } cases[] = {
        {"", inst, ""},
        {"notes.txt", inst + "notes.txt", ""},
        {"\\notes.txt", inst + "notes.txt", ""},
        {"\\\\notes.txt", inst + "\\notes.txt", ""},
        {"sub$1\\a.txt", inst + "sub$1\\a.txt", ""},
        {"$1notes.txt", windows + "notes.txt", ""},
        {"$1\\notes.txt", windows + "notes.txt", ""},
        {"$1$2name", system + "name", ""},
        {"$3x.exe", ProgramFolder() + "x.exe", ""},
        {"$4x.exe", TempFolder() + "x.exe", ""},
        {"$5x.exe", CurrentFolder() + "x.exe", ""},
        {"$?name", inst + "name", ""},
        {"$9name", inst + "name", "Unknown command '9'\n"},
        {"$1$", windows, ""},
        {"$", inst, ""},
        {"$0Brightwater\\x", WithBackslash(originalProgramFiles) + "Brightwater\\x",
         "$0 Translates to '" + WithBackslash(originalProgramFiles) + "'\n"},
    };
    for (const Case &c : cases) {
        // The log is started for each case because its whole content is compared, not searched.
        StartLog(DIAG_LOGFILE);
        EXPECT_EQ(Expand(c.source), c.expected) << c.source;
        EXPECT_EQ(LogContent(), LogLines(c.log)) << c.source;
    }
}

TEST_F(PathMacroTest, ResultIsCutToTheDestination)
{
    // Seven characters and the terminator fill a size of 8, and a size of 1 leaves room for the
    // terminator alone.
    EXPECT_EQ(Expand("notes.txt", 8), "C:\\Inst");
    EXPECT_EQ(Expand("notes.txt", 1), "");
    std::string longName(400, 'n');
    std::string expanded = Expand(longName.c_str());
    // The folder takes 16 characters, so 303 of the 400 letters fit before the terminator at index
    // 319.
    EXPECT_EQ(expanded.size(), 319u);
    EXPECT_EQ(expanded.substr(0, 16), "C:\\Inst\\Product\\");
}

TEST_F(PathMacroTest, ProgramFilesValueGetsOneTrailingBackslash)
{
    // With an empty value the result falls back to a folder on the system drive; the first three
    // characters of the system folder are its drive, colon and backslash.
    const std::string system = SystemAnswer(GetSystemDirectoryA);
    struct Case {
        std::string value;
        std::string expected;
    } cases[] = {
        {"D:\\Programs", "D:\\Programs\\"},
        {"D:\\Programs\\", "D:\\Programs\\"},
        {"", system.substr(0, 3) + "Program Files\\"},
    };
    for (const Case &c : cases) {
        WriteProgramFilesDir(c.value);
        EXPECT_EQ(Expand("$0"), c.expected) << c.value;
    }
}

} // namespace

// Folder getters, the delete-at-restart queue and the loader of system DLLs
// against the real system.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

#include "basalt/folders.h"
#include "basalt/paths.h"
#include "basalt/syscall.h"
#include "unit/portable/log_capture.h"

namespace
{

// Compares the folder getters, the restart queue and the library loader with what Windows itself
// reports. The getters share this signature, so one table can drive them through the same checks
// of form and existence; further tests cover exact values, a drive root and a buffer that is too
// small. The queue is checked by reading the pending renames back from the registry, and the
// loader by asking for the loaded module's path and reading the log.
typedef int (*FolderGetter)(char *buffer, int size);

TEST(Folders, EveryGetterEndsInExactlyOneBackslash)
{
    struct Case {
        const char *name;
        FolderGetter get;
    } cases[] = {
        {"program", GetProgramFolder}, {"system", GetSystemFolder},   {"windows", GetWindowsFolder},
        {"temp", GetTempFolder},       {"current", GetCurrentFolder},
    };
    for (const Case &c : cases) {
        char folder[PATH_SIZE];
        EXPECT_EQ(c.get(folder, PATH_SIZE), 1);
        std::string text = folder;
        // Three characters are the shortest full folder, "C:\". The test must stop on less,
        // because the character before the last is read below; for a root that is the colon.
        ASSERT_GE(text.size(), 3u) << c.name;
        EXPECT_EQ(text.back(), '\\') << c.name << ": " << text;
        EXPECT_NE(text[text.size() - 2], '\\') << c.name << ": " << text;
        EXPECT_EQ(text.find('/'), std::string::npos) << c.name << ": " << text;
        DWORD attributes = GetFileAttributesA(folder);
        // Needed beside the next check: the failure value has each bit set, so it would pass for a
        // directory.
        EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << c.name << ": " << text;
        EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY) << c.name << ": " << text;
    }
}

TEST(Folders, GettersMatchTheSystemAnswers)
{
    char program[PATH_SIZE];
    GetModuleFileNameA(NULL, program, PATH_SIZE);
    std::string programFolder = program;
    // Erases from just after the last backslash, so the folder keeps it.
    programFolder.erase(programFolder.find_last_of('\\') + 1);
    char folder[PATH_SIZE];
    GetProgramFolder(folder, PATH_SIZE);
    EXPECT_EQ(std::string(folder), programFolder);

    char windows[PATH_SIZE];
    GetWindowsDirectoryA(windows, PATH_SIZE);
    GetWindowsFolder(folder, PATH_SIZE);
    // Windows gives its own folder without an ending backslash, which the getter has to add.
    EXPECT_EQ(std::string(folder), std::string(windows) + "\\");
}

// Windows returns a drive root with its backslash and other folders without one, so a getter that
// always added one would give "C:\\".
TEST(Folders, CurrentFolderOfTheDriveRootIsNotDoubled)
{
    char previous[PATH_SIZE];
    GetCurrentDirectoryA(PATH_SIZE, previous);
    ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
    char folder[PATH_SIZE];
    GetCurrentFolder(folder, PATH_SIZE);
    // The current folder belongs to the whole process, so it is put back before the check.
    SetCurrentDirectoryA(previous);
    EXPECT_STREQ(folder, "C:\\");
}

// Four bytes cannot hold the Windows folder. The getter still returns 1, so a caller learns of the
// failure from the lone backslash and not from the result.
TEST(Folders, AnswerTooLongForTheBufferGivesTheRoot)
{
    char folder[4] = "xyz";
    EXPECT_EQ(GetWindowsFolder(folder, sizeof folder), 1);
    EXPECT_STREQ(folder, "\\");
}

// Returns the raw list with its inner zeros, which is why it must be handled by size and not as a
// C string. A missing key or value, or one of another type, gives an empty string.
std::string PendingRenames()
{
    HKEY key;
    std::string value;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return value;
    DWORD type = 0;
    // The first query passes no buffer and gets the size; the second fills the string and reports
    // the bytes written, to which it is then cut.
    DWORD size = 0;
    if (RegQueryValueExA(key, "PendingFileRenameOperations", NULL, &type, NULL, &size) == ERROR_SUCCESS &&
        type == REG_MULTI_SZ) {
        value.resize(size);
        RegQueryValueExA(key, "PendingFileRenameOperations", NULL, &type, (BYTE *)&value[0], &size);
        value.resize(size);
    }
    RegCloseKey(key);
    return value;
}

TEST(Folders, QueueDeleteAtRestartLandsInPendingRenames)
{
    char temp[PATH_SIZE];
    GetTempFolder(temp, PATH_SIZE);
    char file[MAX_PATH];
    // With 0 as its number the call also creates the file, so a real one is queued.
    ASSERT_NE(GetTempFileNameA(temp, "Del", 0, file), 0u);

    EXPECT_EQ(QueueDeleteAtRestart(file), 1);
    std::string pending = PendingRenames();
    // Windows stores the queued paths with this prefix.
    std::string entry = std::string("\\??\\") + file;
    bool found = false;
    // Each pass reads up to the next zero and steps over it. An empty destination has length 0 and
    // moves on by 1, so the walk always advances.
    for (size_t at = 0; at < pending.size();) {
        std::string item = pending.c_str() + at;
        if (lstrcmpiA(item.c_str(), entry.c_str()) == 0) {
            found = true;
            // A deletion is a source followed by an empty destination.
            EXPECT_EQ(pending[at + item.size() + 1], '\0');
        }
        at += item.size() + 1;
    }
    EXPECT_TRUE(found) << entry;
    // The queue acts at the next restart, so the test deletes its file itself.
    DeleteFileA(file);
}

class SystemLibrary : public LoggedTest
{
};

// A successful load and lookup must log nothing, so the log is read before the two failing calls.
// Their lines then follow in call order; 0x7E is the Windows error for a module that was not
// found.
TEST_F(SystemLibrary, LoadsFromTheSystemFolderByFullPath)
{
    StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
    void *library = LoadSystemLibrary("wsock32.dll");
    ASSERT_NE(library, nullptr);
    char loaded[MAX_PATH], system[PATH_SIZE];
    GetModuleFileNameA((HMODULE)library, loaded, MAX_PATH);
    GetSystemFolder(system, sizeof system);
    EXPECT_EQ(lstrcmpiA(loaded, (std::string(system) + "wsock32.dll").c_str()), 0) << loaded;
    EXPECT_NE(LibraryFunction(library, "WSAStartup"), nullptr);
    EXPECT_EQ(LogContent(), "");

    EXPECT_EQ(LibraryFunction(library, "NoSuchEntry"), nullptr);
    EXPECT_EQ(LoadSystemLibrary("no-such-library.dll"), nullptr);
    EXPECT_EQ(LogContent(), LogLines("Couldn't get entry point 'NoSuchEntry'\n"
                                     "Error attempting to load '" +
                                     std::string(system) + "no-such-library.dll' (0x0000007E)\n"));
}

} // namespace

// Programs started from files that no other process can replace between
// their checks and their start: the update's download, held from its checks
// through its move until the installer has started, and started itself,
// never through the shell's associations; and the log of the run. The
// swapper fixture is the other process that tries to overwrite and rename.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "basalt/diag.h"
#include "basalt/syscall.h"
#include "iscript/shell.h"
#include "iscript/uninstall/update/update.h"
#include "unit/portable/log_capture.h"
#include "unit/win32/bin_folder.h"
#include "unit/win32/system_standin.h"

namespace
{

std::string ReadAll(const std::string &path)
{
    std::string bytes;
    HANDLE file =
        CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                    OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return bytes;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(file, chunk, sizeof chunk, &read, NULL) && read > 0)
        bytes.append(chunk, read);
    CloseHandle(file);
    return bytes;
}

void Put(const std::string &path, const std::string &bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD written = 0;
    WriteFile(file, bytes.data(), (DWORD)bytes.size(), &written, NULL);
    CloseHandle(file);
}

// The swapper's exit code for the file: 0 when it could neither overwrite
// nor rename it.
int Swap(const std::string &file)
{
    std::string line = "\"" + BinFolder() + "swapper.exe\" \"" + file + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, &line[0], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return -1;
    WaitForSingleObject(process.hProcess, 30000);
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)code;
}

class HeldDownload : public LoggedTest
{
  protected:
    void SetUp() override
    {
        StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
        folder = BinFolder() + "held\\";
        CreateDirectoryA(folder.c_str(), NULL);
        target = folder + "setup.exe";
        program = ReadAll(BinFolder() + "recorder.exe");
        ASSERT_FALSE(program.empty());
    }
    void TearDown() override
    {
        for (const char *name : {"setup.exe", "recorder.log", "notes.txt"})
            DeleteFileA((folder + name).c_str());
        RemoveDirectoryA(folder.c_str());
        LoggedTest::TearDown();
    }
    std::string folder, target, program;
};

TEST_F(HeldDownload, NoOtherProcessReplacesItFromItsChecksToItsStart)
{
    DownloadFile file;
    ASSERT_EQ(DownloadFileCreate(&file, target.c_str()), 1);
    ASSERT_EQ(DownloadFileWrite(&file, program.data(), (int)program.size()), 1);
    std::string saved = file.path;

    // Held for its checks: readable, and the head is the program's.
    ASSERT_EQ(DownloadFileHold(&file), 1);
    EXPECT_EQ(Swap(saved), 0);
    unsigned char head[IMAGE_HEAD_SIZE];
    int length = 0;
    ASSERT_EQ(DownloadFileHead(&file, head, sizeof head, &length), 1);
    EXPECT_EQ(IsWindowsProgram(head, length), 1);

    // Moved onto its name, still held.
    int checkAgain = 1;
    ASSERT_EQ(DownloadFileCommit(&file, target.c_str(), &checkAgain), 1);
    EXPECT_EQ(checkAgain, 0) << "the system moves it by its handle";
    EXPECT_EQ(GetFileAttributesA(saved.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Swap(target), 0);
    EXPECT_EQ(DeleteFileA(target.c_str()), 0);

    // Started from what was checked, and let go once it has started.
    unsigned int code = 99;
    EXPECT_EQ(StartProgramAndWait(target.c_str(), "5 held", DownloadFileRelease(&file), &code), 1);
    EXPECT_EQ(code, 5u);
    EXPECT_NE(ReadAll(folder + "recorder.log").find("setup.exe\" 5 held"), std::string::npos);
    EXPECT_EQ(ReadAll(target), program);
    // Not held any more: the swapper does what it was refused before.
    EXPECT_EQ(Swap(target), 3);
    EXPECT_EQ(ReadAll(target).substr(0, 7), "swapped");
}

// Only a system without the move by handle moves the file by name (and has
// it checked again); a move by handle that fails leaves the target as it
// was, and the download is deleted.
TEST_F(HeldDownload, TheMoveByNameOnlyWhereTheSystemLacksTheMoveByHandle)
{
    SystemFunctionKept restore{SYSCALL_SetFileInformationByHandle};
    struct Case {
        const char *what;
        decltype(&SetFileInformationByHandle) standIn;
        int committed, checkAgain;
    } cases[] = {
        {"no move by handle", nullptr, 1, 1},
        {"a move by handle that fails", RefuseFileInformation, 0, 0},
    };
    for (const Case &c : cases) {
        Put(target, "old");
        DownloadFile file;
        ASSERT_EQ(DownloadFileCreate(&file, target.c_str()), 1);
        ASSERT_EQ(DownloadFileWrite(&file, program.data(), (int)program.size()), 1);
        std::string saved = file.path;
        ASSERT_EQ(DownloadFileHold(&file), 1);
        ASSERT_EQ(SYSCALL_OVERRIDE(SetFileInformationByHandle, c.standIn), 1);
        int checkAgain = -1;
        EXPECT_EQ(DownloadFileCommit(&file, target.c_str(), &checkAgain), c.committed) << c.what;
        SystemFunctionRestore(SYSCALL_SetFileInformationByHandle);
        EXPECT_EQ(checkAgain, c.checkAgain) << c.what;
        EXPECT_EQ(ReadAll(target), c.committed ? program : "old") << c.what;
        EXPECT_EQ(GetFileAttributesA(saved.c_str()), INVALID_FILE_ATTRIBUTES) << c.what;
        if (c.committed)
            EXPECT_EQ(Swap(target), 0) << c.what << ": held again under its name";
        CloseHandle((HANDLE)DownloadFileRelease(&file));
    }
}

TEST_F(HeldDownload, AFileThatIsNoProgramIsNeverOpenedByItsAssociation)
{
    struct Case {
        const char *what;
        std::string path;
    } cases[] = {
        {"a document", folder + "notes.txt"},
        {"a missing program", folder + "missing.exe"},
    };
    HANDLE notes =
        CreateFileA((folder + "notes.txt").c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    ASSERT_NE(notes, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(notes, "notes", 5, &written, NULL);
    CloseHandle(notes);
    for (const Case &c : cases) {
        unsigned int code = 99;
        EXPECT_EQ(StartProgramAndWait(c.path.c_str(), "-Quiet", NULL, &code), 0) << c.what;
        EXPECT_EQ(code, 0u) << c.what;
        EXPECT_NE(LogContent().find("Unable to start '" + c.path + "' '-Quiet' ("), std::string::npos)
            << c.what << LogContent();
    }
}

// Parameters up to the system's limit for a command line reach the program
// whole; beyond it the program is not started, rather than started with
// them cut short.
TEST_F(HeldDownload, ParametersUpToTheSystemsLimitReachTheProgram)
{
    Put(target, program);
    std::string quoted = "\"" + target + "\" ";
    struct Case {
        const char *what;
        size_t length; // of the whole command line
        int started;
    } cases[] = {
        {"a few options", quoted.size() + 8, 1},
        {"long options", 8000, 1},
        {"at the limit", COMMAND_LINE_SIZE - 1, 1},
        {"beyond it", COMMAND_LINE_SIZE, 0},
    };
    for (const Case &c : cases) {
        DeleteFileA((folder + "recorder.log").c_str());
        std::string parameters = "7 " + std::string(c.length - quoted.size() - 2, 'x');
        unsigned int code = 99;
        EXPECT_EQ(StartProgramAndWait(target.c_str(), parameters.c_str(), NULL, &code), c.started) << c.what;
        EXPECT_EQ(code, c.started ? 7u : 0u) << c.what;
        std::string recorded = ReadAll(folder + "recorder.log");
        EXPECT_EQ(recorded.substr(0, recorded.find('\n')), c.started ? quoted + parameters : "") << c.what;
        if (!c.started)
            EXPECT_NE(LogContent().find("Unable to start '" + target + "' '7 xxx"), std::string::npos)
                << c.what;
    }
}

// The log is held for the run: another process can neither overwrite nor
// rename it, until it is let go for a process the run waits for.
TEST(HeldLog, NoOtherProcessWritesOrMovesTheLogOfTheRun)
{
    std::string name = "held_run.log";
    ASSERT_EQ(DiagInit(name.c_str(), DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX), 1);
    std::string path = LogPath;
    LogPrint("first\n");
    EXPECT_EQ(Swap(path), 0);
    DiagLogRelease();
    EXPECT_EQ(Swap(path), 3) << "let go, the log is anyone's";
    EXPECT_EQ(DiagLogTakeAgain(), 1);
    LogPrint("again\n");
    EXPECT_EQ(Swap(path), 0);
    EXPECT_EQ(ReadAll(path), "swapped" + LogLines("again\n")); // over "first" and its line end
    DiagInit("", 0);
    DeleteFileA(path.c_str());
}

} // namespace

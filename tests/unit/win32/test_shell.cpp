// The shell operations and the handlers of OLE, CREATE GROUP, ADD ITEM and
// WINDOW under Wine, against the fixture programs built beside this test
// (comserver.dll, winapp.exe, recorder.exe).
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>
#include <vector>

#include "basalt/paths.h"
#include "basalt/text.h"
#include "fixtures/comserver.h"
#include "iscript/shell.h"
#include "iscript/uninstall/handlers.h"
#include "unit/portable/log_capture.h"
#include "unit/win32/bin_folder.h"

namespace
{

// Unlike BinFolder, the result has no trailing backslash, so callers add one before a name. It is
// empty when the folder can't be found, because the buffer starts out empty.
std::string ProgramsFolder()
{
    char path[MAX_PATH] = "";
    SHGetFolderPathA(NULL, CSIDL_PROGRAMS, NULL, 0, path);
    return path;
}

// A key that can't be opened for any reason counts as absent, not just one that does not exist.
bool KeyExists(const char *path)
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Reads the unnamed value of the InprocServer32 subkey. The call's result is ignored: with no such
// key the buffer keeps its initial empty text.
std::string ServerKeyValue()
{
    char value[MAX_PATH] = "";
    LONG size = sizeof value;
    RegQueryValueA(HKEY_CURRENT_USER, COMSERVER_CLASS_KEY "\\InprocServer32", value, &size);
    return value;
}

int CountOf(const std::string &text, const std::string &pattern)
{
    int count = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1))
        count++;
    return count;
}

// Script argument text as the packing tool writes it: fields separated by
// tabs, the command ended by CR LF.
std::string Fields(const std::vector<std::string> &fields)
{
    std::string text;
    // The tab goes before each field but the first, so an empty field still holds its place: {"1",
    // "", "x"} gives "1", two tabs, "x" and CR LF.
    for (size_t i = 0; i < fields.size(); i++)
        text += (i ? "\t" : "") + fields[i];
    return text + "\r\n";
}

// Base of the fixtures below. It gives each test a fresh script in uninstall mode, so a test of
// another mode must set script.mode itself before it runs a handler.
class ShellTest : public LoggedTest
{
  protected:
    void SetUp() override
    {
        StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
        // The member's declaration alone would leave plain fields without initialisers undefined;
        // assigning a value-initialised script sets them.
        script = InstallScript();
        script.mode = MODE_UNINSTALL;
        // The path ends in a backslash, as BinFolder returns it. Relative names in a script, such
        // as "comserver.dll", are resolved against this folder.
        TextCopyBounded(script.installPath, BinFolder().c_str(), sizeof script.installPath);
        // The current group is not part of the script: SetCurrentGroup takes no script argument.
        // Without this reset, a group set by one test could still be current in the next.
        ResetCurrentGroup();
    }
    // Runs a command's handler on its argument text, which stands for the
    // whole script text; consumed receives the bytes it took.
    int Run(CommandHandler handler, const std::string &arguments, int *consumed)
    {
        // The text is copied into a member because script.scriptText keeps pointing at it after
        // Run returns. The next Run replaces the buffer, so pointers into the old text must not be
        // kept.
        text = arguments;
        script.scriptText = &text[0];
        // The length leaves out the terminating NUL that std::string keeps behind the text.
        script.scriptLength = (unsigned int)text.size();
        *consumed = 0;
        return handler(&script, script.scriptText, consumed);
    }
    InstallScript script;
    std::string text;
};

// ----------------------------------------------------------------------------
// COM server registration

class OleServerTest : public ShellTest
{
  protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        server = BinFolder() + "comserver.dll";
        // The subkey goes first because RegDeleteKeyA refuses a key that still has subkeys.
        // Failures are ignored, since normally neither key exists here.
        RegDeleteKeyA(HKEY_CURRENT_USER, COMSERVER_CLASS_KEY "\\InprocServer32");
        RegDeleteKeyA(HKEY_CURRENT_USER, COMSERVER_CLASS_KEY);
    }
    void TearDown() override
    {
        // The environment belongs to the whole test process, so a variable left set would make the
        // server fail in later tests. Passing NULL removes it.
        SetEnvironmentVariableA("COMSERVER_FAIL", NULL);
        SetEnvironmentVariableA("COMSERVER_CRASH", NULL);
        RegDeleteKeyA(HKEY_CURRENT_USER, COMSERVER_CLASS_KEY "\\InprocServer32");
        RegDeleteKeyA(HKEY_CURRENT_USER, COMSERVER_CLASS_KEY);
        ShellTest::TearDown();
    }
    std::string server;
};

TEST_F(OleServerTest, RegistersAndUnregistersTheServer)
{
    ASSERT_EQ(RegisterOleServer(server.c_str(), 1), 1);
    // Compared without regard to letter case, as Windows file names are; the server may store its
    // path in other case than the test built it.
    EXPECT_EQ(_stricmp(ServerKeyValue().c_str(), server.c_str()), 0) << ServerKeyValue();
    ASSERT_EQ(RegisterOleServer(server.c_str(), 0), 1);
    EXPECT_FALSE(KeyExists(COMSERVER_CLASS_KEY));
    // Any flag other than 1 unregisters.
    ASSERT_EQ(RegisterOleServer(server.c_str(), 1), 1);
    ASSERT_EQ(RegisterOleServer(server.c_str(), 2), 1);
    EXPECT_FALSE(KeyExists(COMSERVER_CLASS_KEY));
}

TEST_F(OleServerTest, FailuresAreLoggedAndReturnZero)
{
    std::string missing = BinFolder() + "no-such-server.dll";
    EXPECT_EQ(RegisterOleServer(missing.c_str(), 1), 0);
    EXPECT_EQ(RegisterOleServer("kernel32.dll", 0), 0); // loads, but has no such export
    SetEnvironmentVariableA("COMSERVER_FAIL", "1");
    EXPECT_EQ(RegisterOleServer(server.c_str(), 1), 0);
    // The class key was deleted in SetUp, so its absence shows that the failed registration left
    // nothing behind.
    EXPECT_FALSE(KeyExists(COMSERVER_CLASS_KEY));

    std::string log = LogContent();
    EXPECT_NE(log.find("Error attempting to load '" + missing + "' (0x0000007E)\r\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("Couldn't get entry point from 'kernel32.dll'\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed in executing entry point from '" + server + "'\r\n"), std::string::npos)
        << log;
}

// The server runs in a helper process: one that crashes fails the call and
// leaves this process running.
TEST_F(OleServerTest, AServerThatCrashesFailsTheCallOnly)
{
    // Registered before the crash is switched on, so that the crashing unregistration has a key to
    // leave in place; the check below that the key still exists depends on it.
    ASSERT_EQ(RegisterOleServer(server.c_str(), 1), 1);
    SetEnvironmentVariableA("COMSERVER_CRASH", "1");
    EXPECT_EQ(RegisterOleServer(server.c_str(), 0), 0);
    EXPECT_TRUE(KeyExists(COMSERVER_CLASS_KEY));
    std::string log = LogContent();
    EXPECT_NE(log.find("COM server '" + server + "' crashed (0xC0000005)\r\n"), std::string::npos) << log;
}

TEST_F(OleServerTest, CommandReversesTheNamedActionInUninstallModeOnly)
{
    // In uninstall mode "REGISTER", in any letter case, unregisters, while other text, even an
    // empty action, registers. In the remaining modes listed the command succeeds but leaves the
    // registry as it was.
    struct Case {
        int mode;
        const char *action;
        bool registeredBefore;
        bool registeredAfter;
    } cases[] = {
        {MODE_UNINSTALL, "REGISTER", true, false},   {MODE_UNINSTALL, "register", true, false},
        {MODE_UNINSTALL, "UNREGISTER", false, true}, {MODE_UNINSTALL, "", false, true},
        {MODE_REGISTER, "REGISTER", true, true},     {MODE_UPDATE, "UNREGISTER", false, false},
        {MODE_NONE, "REGISTER", true, true},
    };
    for (const Case &c : cases) {
        // Brings the registry to the row's starting state directly, whatever the previous row
        // left. The result is not checked, as the server may already be unregistered.
        RegisterOleServer(server.c_str(), c.registeredBefore ? 1 : 0);
        script.mode = c.mode;
        // The path is relative to the installation folder, as in a script.
        std::string arguments = Fields({c.action, "comserver.dll"});
        int consumed = 0;
        EXPECT_EQ(Run(CmdOle, arguments, &consumed), 1);
        // For "REGISTER" and "comserver.dll" the text has 8 + 1 + 13 + 2 = 24 bytes and 23 are
        // consumed; the LF is left for the caller.
        EXPECT_EQ(consumed, (int)arguments.size() - 1) << "both fields and the CR are consumed";
        EXPECT_EQ(KeyExists(COMSERVER_CLASS_KEY), c.registeredAfter)
            << "mode " << c.mode << " action '" << c.action << "'";
    }
    EXPECT_NE(LogContent().find("OLE: register '" + server + "'\r\n"), std::string::npos);
}

// ----------------------------------------------------------------------------
// Starting a program

class RunProgramTest : public ShellTest
{
  protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        recorder = BinFolder() + "recorder.exe";
        record = BinFolder() + "recorder.log";
        // The tests search this record for their parameters, so text left by an earlier run could
        // satisfy a check before the new program has written anything.
        DeleteFileA(record.c_str());
    }
    void TearDown() override
    {
        DeleteFileA(record.c_str());
        ShellTest::TearDown();
    }
    std::string recorder, record;
};

TEST_F(RunProgramTest, WaitGivesTheExitCodeAndPassesTheParameters)
{
    // 99 is a code that none of these runs gives, so the checks fail if RunProgram leaves the
    // variable untouched.
    unsigned int code = 99;
    EXPECT_EQ(RunProgram(recorder.c_str(), "3 first", 1, &code), 1);
    EXPECT_EQ(code, 3u);
    // The program has ended when RunProgram returns: its record is there.
    EXPECT_NE(ReadBytes(record).find("3 first"), std::string::npos) << ReadBytes(record);
    EXPECT_EQ(RunProgram(recorder.c_str(), "0", 1, &code), 1);
    EXPECT_EQ(code, 0u);
}

TEST_F(RunProgramTest, WithoutWaitingTheCodeIsZeroAndTheProgramStillRuns)
{
    unsigned int code = 99;
    EXPECT_EQ(RunProgram(recorder.c_str(), "7 later", 0, &code), 1);
    EXPECT_EQ(code, 0u);
    // Polls for up to 200 times 50 ms, about 10 seconds, because RunProgram returned without
    // waiting and the record may not exist yet.
    for (int i = 0; i < 200 && ReadBytes(record).find("7 later") == std::string::npos; i++)
        Sleep(50);
    EXPECT_NE(ReadBytes(record).find("7 later"), std::string::npos);
}

TEST_F(RunProgramTest, AFileThatCannotBeStartedIsLoggedAndReported)
{
    // No "File not found." box may appear: it would hold this test forever.
    std::string missing = BinFolder() + "no-such-program.exe";
    unsigned int code = 99;
    EXPECT_EQ(RunProgram(missing.c_str(), "", 1, &code), 0);
    EXPECT_EQ(code, 0u);
    EXPECT_NE(LogContent().find("Unable to execute '" + missing + "' '' 0x"), std::string::npos)
        << LogContent();
}

// ----------------------------------------------------------------------------
// Start-menu paths

TEST_F(ShellTest, GroupAndItemPathsInTheProgramsFolder)
{
    std::string programs = ProgramsFolder();
    ASSERT_FALSE(programs.empty());
    // The item path is always the group path, a backslash, the name and ".lnk". A group that
    // already ends in a backslash therefore gets two in a row, as the third row expects.
    struct Case {
        const char *group;
        std::string groupPath;
        std::string itemPath;
    } cases[] = {
        {"", programs, programs + "\\Readme.lnk"},
        {"Tidemark", programs + "\\Tidemark", programs + "\\Tidemark\\Readme.lnk"},
        {"Tidemark\\", programs + "\\Tidemark\\", programs + "\\Tidemark\\\\Readme.lnk"},
        {"A\\B", programs + "\\A\\B", programs + "\\A\\B\\Readme.lnk"},
    };
    for (const Case &c : cases) {
        char path[SYSTEM_PATH_SIZE];
        EXPECT_EQ(GetGroupPath(c.group, path, sizeof path), 1);
        EXPECT_EQ(std::string(path), c.groupPath) << c.group;
        EXPECT_EQ(SetCurrentGroup(c.group), 1);
        // The group is kept as it was given, not as a full path. GetItemPath takes no group
        // argument and builds on this stored text, so SetCurrentGroup must come first.
        EXPECT_STREQ(CurrentGroup(), c.group);
        EXPECT_EQ(GetItemPath(path, sizeof path, "Readme"), 1);
        EXPECT_EQ(std::string(path), c.itemPath) << c.group;
        EXPECT_NE(LogContent().find("Delete Group = '" + c.groupPath + "'\r\n"), std::string::npos);
    }
}

TEST_F(ShellTest, PathsThatDoNotFitAreRefusedNotCut)
{
    std::string longName(200, 'n');
    char path[SYSTEM_PATH_SIZE];
    // Filled without a terminator, so the empty text expected below can only come from
    // GetGroupPath writing it on refusal.
    memset(path, 'x', sizeof path);
    EXPECT_EQ(GetGroupPath(longName.c_str(), path, sizeof path), 0);
    EXPECT_STREQ(path, "");
    SetCurrentGroup("Tidemark");
    // Fits in 260 bytes but not in the 160 of registerShortcut.
    std::string name(SYSTEM_PATH_SIZE - 10 - ProgramsFolder().size() - 14, 'i');
    // With a programs folder of P bytes, the name has 260 - 10 - P - 14 letters. "\Tidemark\" and
    // ".lnk" add 14, so the whole path is 250 bytes for any P, plus the NUL.
    EXPECT_EQ(GetItemPath(path, sizeof path, name.c_str()), 1);
    EXPECT_EQ(GetItemPath(path, SCRIPT_FIELD_SIZE, name.c_str()), 0);
    // The call before filled the buffer with a full path, so empty text here shows that a refusal
    // also clears an old result.
    EXPECT_STREQ(path, "");
    // The item of a group whose path is refused is refused too.
    SetCurrentGroup(longName.c_str());
    EXPECT_EQ(GetItemPath(path, sizeof path, "Readme"), 0);
}

class ShortcutTest : public ShellTest
{
  protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // This is a real folder in the user's Start menu, so the test needs write access there and
        // TearDown must take it away again.
        group = ProgramsFolder() + "\\Shell Test Group";
        CreateDirectoryA(group.c_str(), NULL);
        for (const char *name : {"\\One.lnk", "\\Two.lnk"})
            WriteBytes(group + name, "link");
    }
    void TearDown() override
    {
        // Files go before the folder because RemoveDirectoryA removes only an empty one. After the
        // uninstall test these calls find nothing, and their failures are ignored.
        for (const char *name : {"\\One.lnk", "\\Two.lnk"})
            DeleteFileA((group + name).c_str());
        RemoveDirectoryA(group.c_str());
        ShellTest::TearDown();
    }
    // Runs the item handler with the name as the last of four fields. The shortcut is looked up in
    // the current group, so a test must run CmdCreateGroup first.
    int AddItem(const std::string &arguments, const std::string &name)
    {
        int consumed = 0;
        return Run(CmdAddItem, Fields({"1", "$0\\Tidemark\\notes.exe", arguments, name}), &consumed);
    }
    std::string group;
};

TEST_F(ShortcutTest, UninstallRemovesTheShortcutsAndTheEmptiedGroup)
{
    int consumed = 0;
    EXPECT_EQ(Run(CmdCreateGroup, "Shell Test Group\r\n", &consumed), 1);
    // "Shell Test Group" is 16 bytes and the CR makes 17; as with the other commands, the LF is
    // not consumed.
    EXPECT_EQ(consumed, 17);
    EXPECT_EQ(AddItem("", "One"), 1);
    EXPECT_FALSE(FileExists(group + "\\One.lnk"));
    // Two.lnk is what keeps the group folder alive here; the folder goes only once the second item
    // is removed.
    EXPECT_TRUE(FileExists(group + "\\Two.lnk"));
    EXPECT_EQ(AddItem("-Register", "Two"), 1);
    EXPECT_FALSE(FileExists(group + "\\Two.lnk"));
    EXPECT_EQ(GetFileAttributesA(group.c_str()), INVALID_FILE_ATTRIBUTES) << "the group folder stays";
    EXPECT_NE(GetFileAttributesA(ProgramsFolder().c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(LogContent().find("Delete Item = 'Shell Test Group' : 'One' "
                                "('$0\\Tidemark\\notes.exe' / '')\r\n"),
              std::string::npos)
        << LogContent();
}

TEST_F(ShortcutTest, OtherModesOnlyRecordTheRegistrationShortcut)
{
    // Only the whole word "-Register", in any letter case, marks the shortcut to record; a longer
    // word or a mere beginning of it does not.
    struct Case {
        int mode;
        const char *arguments;
        bool recorded;
    } cases[] = {
        {MODE_REGISTER, "-Register", true},
        {MODE_REGISTER_INSTALLER, "-rEGISTER", true},
        {MODE_UPDATE, "-Register", true},
        {MODE_NONE, "-Register", true},
        {MODE_REGISTER, "-Registered", false},
        {MODE_REGISTER, "-Reg", false},
        {MODE_REGISTER, "", false},
    };
    int consumed = 0;
    // Runs while the script is still in uninstall mode, just to make the group current. The two
    // shortcuts in the folder keep it from being removed as empty.
    Run(CmdCreateGroup, "Shell Test Group\r\n", &consumed);
    for (const Case &c : cases) {
        script.mode = c.mode;
        // Cleared for each row, or a path recorded by an earlier row would show up in the rows
        // that expect none.
        script.registerShortcut[0] = 0;
        EXPECT_EQ(AddItem(c.arguments, "One"), 1);
        EXPECT_EQ(std::string(script.registerShortcut), c.recorded ? group + "\\One.lnk" : "")
            << c.mode << " " << c.arguments;
        EXPECT_TRUE(FileExists(group + "\\One.lnk"));
    }
}

// ----------------------------------------------------------------------------
// Closing windows

// Plays the user for the notices that this process shows while it lives:
// each "Uninstall problem..." box is read and answered with OK.
class NoticeAnswerer
{
  public:
    NoticeAnswerer()
    {
        // The lock must be ready before the thread starts, because the thread may take it at once.
        // The stop flag and the list are already initialised when this body runs.
        InitializeCriticalSection(&lock);
        thread = CreateThread(NULL, 0, Answer, this, 0, NULL);
    }
    ~NoticeAnswerer()
    {
        // The order matters: the flag ends the loop, the wait makes sure the thread no longer uses
        // this object, and only then may the lock be deleted.
        stop = 1;
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        DeleteCriticalSection(&lock);
    }
    // Returns a copy made under the lock, because the thread may be adding to the list at the same
    // moment.
    std::vector<std::string> Seen()
    {
        EnterCriticalSection(&lock);
        std::vector<std::string> copy = seen;
        LeaveCriticalSection(&lock);
        return copy;
    }

  private:
    static DWORD WINAPI Answer(LPVOID data)
    {
        NoticeAnswerer *self = (NoticeAnswerer *)data;
        while (!self->stop) {
            // "#32770" is the window class of system dialogs, message boxes included. The search
            // covers the whole desktop, so a box of that title from another process would be
            // answered as well.
            HWND box = FindWindowA("#32770", "Uninstall problem...");
            if (box && IsWindowVisible(box)) {
                char text[512] = "";
                // 0xFFFF is the control identifier of a message box's static text.
                GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
                EnterCriticalSection(&self->lock);
                // Recorded before the box is answered, so once the call that showed the box
                // returns, its text is already in the list for Seen.
                self->seen.push_back(text);
                LeaveCriticalSection(&self->lock);
                // Sent, not posted: the call returns only after the box has handled the OK.
                // Otherwise the next round could find the same box and record its text twice.
                SendMessageA(box, WM_COMMAND, IDOK, 0);
            }
            Sleep(20);
        }
        return 0;
    }
    CRITICAL_SECTION lock;
    volatile LONG stop = 0;
    std::vector<std::string> seen;
    HANDLE thread;
};

class WindowTest : public ShellTest
{
  protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        record = BinFolder() + "winapp.log";
        DeleteFileA(record.c_str());
        // Starts out filled, so the tests can see whether CloseWindows kept the path or emptied
        // it.
        TextCopy(script.runAfter, "C:\\Product\\notes.exe");
    }
    void TearDown() override
    {
        // Windows that a test left open on purpose are ended here; for a process that has already
        // ended the call merely fails.
        for (PROCESS_INFORMATION &process : processes) {
            TerminateProcess(process.hProcess, 0);
            CloseHandle(process.hProcess);
            CloseHandle(process.hThread);
        }
        DeleteFileA(record.c_str());
        ShellTest::TearDown();
    }
    // Starts winapp.exe and waits until its window exists.
    void Start(const std::string &className, const std::string &title, const char *flag = "")
    {
        std::string started = "start " + className + "|" + title + "\n";
        // The record can already hold the same line from an earlier start of the same class and
        // title, so the wait below is for one more than this count, not for the first.
        int before = CountOf(ReadBytes(record), started);
        std::string line =
            "\"" + BinFolder() + "winapp.exe\" \"" + className + "\" \"" + title + "\" " + flag;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process;
        // CreateProcessA takes a pointer to writable, NUL-terminated text, hence the copy and the
        // added zero.
        std::vector<char> command(line.begin(), line.end());
        command.push_back(0);
        ASSERT_TRUE(
            CreateProcessA(NULL, command.data(), NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process));
        // Stored before the wait, so that TearDown ends the program even if its window never
        // appears.
        processes.push_back(process);
        for (int i = 0; i < 400 && CountOf(ReadBytes(record), started) == before; i++)
            Sleep(25);
        ASSERT_GT(CountOf(ReadBytes(record), started), before) << "winapp did not start";
    }
    // True when every started winapp.exe has ended within a few seconds.
    bool AllEnded()
    {
        // Each process gets up to 5 seconds of its own, one after another, so several stuck ones
        // are not waited for together; the first that stays ends the check.
        for (PROCESS_INFORMATION &process : processes)
            if (WaitForSingleObject(process.hProcess, 5000) != WAIT_OBJECT_0)
                return false;
        return true;
    }
    int Close(int behaviour, int pause, const char *title, const char *className)
    {
        return CloseWindows(&script, behaviour, pause, title, className, "$0\\notes.exe", "Close it");
    }
    std::vector<PROCESS_INFORMATION> processes;
    std::string record;
};

TEST_F(WindowTest, CloseEndsEveryMatchingWindowAndKeepsRunAfter)
{
    Start("ShellTestApp", "Tidemark Notes");
    Start("ShellTestApp", "Second Note");
    Start("ShellTestOther", "Tidemark Notes");
    EXPECT_EQ(Close(WINDOW_CLOSE, 0, "", "shelltestapp"), 1); // class in another letter case
    EXPECT_STREQ(script.runAfter, "C:\\Product\\notes.exe");
    EXPECT_EQ(WaitForSingleObject(processes[0].hProcess, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(processes[1].hProcess, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(processes[2].hProcess, 0), (DWORD)WAIT_TIMEOUT) << "other class closed";
    std::string log = LogContent();
    EXPECT_NE(log.find("Find [0] Windows = '' / 'shelltestapp' [$0\\notes.exe]\r\n"), std::string::npos);
    EXPECT_EQ(CountOf(log, "Window Match 0: [ / shelltestapp]\r\n"), 2) << log;
    // Only the windows matched are logged, never another program's class.
    EXPECT_EQ(CountOf(log, "Window CmpClass 0: [ShellTestApp / shelltestapp]\r\n"), 2) << log;
    EXPECT_EQ(CountOf(log, "Window Cmp"), 2) << log;
    EXPECT_EQ(CountOf(log, "ShellTestOther"), 0) << log;
}

TEST_F(WindowTest, MatchesByTitleAndByBothTests)
{
    struct Case {
        const char *className;
        const char *title;
        const char *wantedClass;
        const char *wantedTitle;
        bool closed;
    } cases[] = {
        {"ShellTestApp", "Tidemark Notes", "", "TIDEMARK notes", true},
        {"ShellTestApp", "Tidemark Notes", "ShellTestApp", "Tidemark Notes", true},
        {"ShellTestApp", "", "ShellTestApp", "Tidemark Notes", true}, // title test skipped
        {"ShellTestApp", "Other Title", "ShellTestApp", "Tidemark Notes", false},
        {"ShellTestOther", "Tidemark Notes", "ShellTestApp", "Tidemark Notes", false},
    };
    for (const Case &c : cases) {
        Start(c.className, c.title);
        // Refilled for every row, because a row that closes nothing empties it.
        TextCopy(script.runAfter, "run");
        EXPECT_EQ(Close(WINDOW_CLOSE, 0, c.wantedTitle, c.wantedClass), 1);
        HANDLE process = processes.back().hProcess;
        // A window that should close gets up to 5 seconds. One that should stay is watched for
        // just 200 ms, since that wait always runs to its end.
        EXPECT_EQ(WaitForSingleObject(process, c.closed ? 5000 : 200) == WAIT_OBJECT_0, c.closed)
            << c.className << " '" << c.title << "' searched as " << c.wantedClass << " '" << c.wantedTitle
            << "'";
        // runAfter survives only when something was closed.
        EXPECT_STREQ(script.runAfter, c.closed ? "run" : "");
        TerminateProcess(process, 0);
        // TerminateProcess returns before the process is gone; waiting keeps its window from still
        // being found in the next row.
        WaitForSingleObject(process, 5000);
    }
}

TEST_F(WindowTest, NoMatchingWindowSucceedsAndEmptiesRunAfter)
{
    EXPECT_EQ(Close(WINDOW_CLOSE, 0, "", "ShellTestNothing"), 1);
    EXPECT_STREQ(script.runAfter, "");
    TextCopy(script.runAfter, "run");
    EXPECT_EQ(Close(WINDOW_NOTIFY, 0, "No Such Title", ""), 1);
    EXPECT_STREQ(script.runAfter, "");
    TextCopy(script.runAfter, "run");
    // Neither text given: nothing can match.
    EXPECT_EQ(Close(WINDOW_CLOSE, 0, "", ""), 1);
    EXPECT_STREQ(script.runAfter, "");
}

const char StillOpenFormat[] = "\"%s\" is still open and could not be closed. Please close it and start the "
                               "uninstall again.";

std::string StillOpen(const std::string &name)
{
    char text[320];
    snprintf(text, sizeof text, StillOpenFormat, name.c_str());
    return text;
}

TEST_F(WindowTest, AWindowThatIgnoresCloseFailsAfterTenAttempts)
{
    Start("ShellTestStubborn", "Stubborn", "--ignore-close");
    NoticeAnswerer user;
    DWORD begin = GetTickCount();
    EXPECT_EQ(Close(WINDOW_CLOSE, 0, "", "ShellTestStubborn"), 0);
    DWORD elapsed = GetTickCount() - begin;
    // Nothing was shown before: the user is told which window stops the run,
    // by the caption on it, though the script named only its class.
    EXPECT_EQ(user.Seen(), std::vector<std::string>{StillOpen("Stubborn")});
    EXPECT_STREQ(script.runAfter, "");
    EXPECT_EQ(CountOf(ReadBytes(record), "close ShellTestStubborn|Stubborn\n"), 10);
    // Ten sleeps of a tenth of the pause, which a pause of 0 raises to 1000 ms.
    EXPECT_GE(elapsed, 900u);
    EXPECT_EQ(WaitForSingleObject(processes[0].hProcess, 0), (DWORD)WAIT_TIMEOUT);
}

// A window without a caption is named by its class, the one name there is.
TEST_F(WindowTest, AStubbornWindowWithoutCaptionIsNamedByItsClass)
{
    Start("ShellTestUntitled", "", "--ignore-close");
    NoticeAnswerer user;
    EXPECT_EQ(Close(WINDOW_CLOSE, 0, "", "ShellTestUntitled"), 0);
    EXPECT_EQ(user.Seen(), std::vector<std::string>{StillOpen("ShellTestUntitled")});
}

// Carries the script to the thread and the result back. The test reads the result only after the
// thread has ended, so no lock is needed.
struct HungCloseCall {
    InstallScript *script;
    int result;
};

DWORD WINAPI CloseHungWindows(LPVOID data)
{
    HungCloseCall *call = (HungCloseCall *)data;
    call->result = CloseWindows(call->script, WINDOW_CLOSE, 1000, "", "ShellTestHung", "", "");
    return 0;
}

TEST_F(WindowTest, AHungWindowDoesNotHoldTheRun)
{
    Start("ShellTestHung", "Hung", "--hang");
    NoticeAnswerer user;
    Sleep(5500); // a window that has not taken a message for 5 s counts as hung
    // Closed from a thread, so that a close request that blocks fails the
    // test instead of holding it; ending the hung program releases it.
    HungCloseCall call = {&script, -1};
    HANDLE thread = CreateThread(NULL, 0, CloseHungWindows, &call, 0, NULL);
    ASSERT_NE(thread, (HANDLE)NULL);
    EXPECT_EQ(WaitForSingleObject(thread, 20000), WAIT_OBJECT_0) << "blocked by the hung window";
    TerminateProcess(processes[0].hProcess, 0);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    EXPECT_EQ(call.result, 0);
    EXPECT_STREQ(script.runAfter, "");
    EXPECT_EQ(user.Seen(), std::vector<std::string>{StillOpen("Hung")});
}

// The close handler asks its own question and the user takes longer to
// answer than any time-out would allow: one request, waited for.
TEST_F(WindowTest, ASlowCloseHandlerGetsOneRequestAndIsWaitedFor)
{
    Start("ShellTestSlow", "Slow", "--slow-close 32000");
    EXPECT_EQ(Close(WINDOW_CLOSE, 0, "Slow", ""), 1);
    EXPECT_EQ(CountOf(ReadBytes(record), "close ShellTestSlow|Slow\n"), 1);
    EXPECT_TRUE(AllEnded());
    EXPECT_STREQ(script.runAfter, "C:\\Product\\notes.exe");
}

// A handler that stops answering is given up, and is not sent a second
// request in the later attempts.
TEST_F(WindowTest, AWindowThatHangsInItsCloseHandlerGetsOneRequest)
{
    Start("ShellTestHangOnClose", "Hangs", "--hang-on-close");
    NoticeAnswerer user;
    EXPECT_EQ(Close(WINDOW_CLOSE, 0, "Hangs", ""), 0);
    // Compare the window that merely ignores the request, which gets ten: here the first request
    // never returns, and the later attempts skip the window.
    EXPECT_EQ(CountOf(ReadBytes(record), "close ShellTestHangOnClose|Hangs\n"), 1);
    EXPECT_EQ(user.Seen(), std::vector<std::string>{StillOpen("Hangs")});
    EXPECT_NE(LogContent().find("Window Hung 0: [Hangs / ]\r\n"), std::string::npos) << LogContent();
}

TEST_F(WindowTest, CommandExpandsRunAfterAndFailsWhenWindowsStay)
{
    Start("ShellTestApp", "Tidemark Notes");
    // The fields are behaviour, pause, title, class, program to run afterwards and message, the
    // order of the arguments of CloseWindows.
    std::string arguments = Fields({"0", "0", "", "ShellTestApp", "$4recorder.exe", "Please close"});
    int consumed = 0;
    EXPECT_EQ(Run(CmdWindow, arguments, &consumed), 1);
    EXPECT_EQ(consumed, (int)arguments.size() - 1);
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // GetTempPathA returns a path ending in a backslash, and "$4" expands to the same, so the
    // script text has no separator before the file name.
    EXPECT_EQ(std::string(script.runAfter), std::string(temp) + "recorder.exe");
    EXPECT_TRUE(AllEnded());

    Start("ShellTestStubborn", "Stubborn", "--ignore-close");
    NoticeAnswerer user;
    // "x" is not a number and is taken as behaviour 0, as the "Window 0:" in the log line below
    // shows.
    arguments = Fields({"x", "500", "Stubborn", "", "notes.exe", ""});
    consumed = 0;
    EXPECT_EQ(Run(CmdWindow, arguments, &consumed), 0);
    EXPECT_STREQ(script.runAfter, "");
    EXPECT_NE(LogContent().find("Unable to close Window 0:'Stubborn' ''\r\n"), std::string::npos);
}

} // namespace

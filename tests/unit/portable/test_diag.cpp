// Diagnostics: the option words, the log path, plain lines and banners, the
// fatal and assertion reports byte for byte, the 4086 limit and the lock,
// inside and outside its lifetime.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "basalt/diag.h"
#include "basalt/platform.h"
#include "unit/portable/log_capture.h"

namespace
{

// Starts diagnostics with a log of the test's own, produces output and compares the file's bytes
// with the expected text. Reports that end the process run inside EXPECT_EXIT, in a child process,
// and the parent then reads the log the child wrote; each of those tests sets DIAG_NO_MESSAGE_BOX.
// The log path, the options and the lock belong to the whole process, so a test that changes them
// must leave them usable for the next.
const unsigned int QUIET_LOG = DIAG_NO_MESSAGE_BOX | DIAG_LOGFILE;

// One argument at a time, whole: a word that only holds an option's name is
// none, and the flags it does not name are kept.
TEST(DiagOptions, FlagsOfOneArgument)
{
    struct Case {
        const char *argument;
        int known;
        unsigned int flags;
    } cases[] = {
        {"-debug", 1, 0x106},  {"-DEBUG", 1, 0x106},  {"/Window", 1, 0x101},
        {"-append", 1, 0x108}, {"/APPEND", 1, 0x108}, {"-debugger", 0, 0x100},
        {"--debug", 0, 0x100}, {"debug", 0, 0x100},   {"C:\\my-debug\\tool.exe", 0, 0x100},
        {"", 0, 0x100},
    };
    for (const Case &c : cases) {
        unsigned int flags = 0x100;
        EXPECT_EQ(DiagOptionFlags(c.argument, &flags), c.known) << c.argument;
        EXPECT_EQ(flags, c.flags) << c.argument;
    }
}

class DiagLog : public LoggedTest
{
};

TEST_F(DiagLog, LogPathBesideTheProgramOrWholeDrivePath)
{
    char program[LOG_PATH_SIZE];
    ASSERT_EQ(OsModuleFileName(program, sizeof program), 1);
    std::string folder = program;
    folder.erase(folder.find_last_of("\\/") + 1);

    struct Case {
        const char *name;
        std::string path;
    } cases[] = {
        {"debug.log", folder + "debug.log"},
        {"", folder + "unit_tests.log"},
        {"x", folder + "x"},
        {"ab", folder + "ab"},
        {"C:\\Logs\\run.log", "C:\\Logs\\run.log"},
        {"\\\\server\\logs\\run.log", "\\\\server\\logs\\run.log"},
        {"\\logs\\run.log", folder + "\\logs\\run.log"},
        {"D:", "D:"},
    };
    for (const Case &c : cases) {
        DiagInit(c.name, 0);
        EXPECT_EQ(std::string(LogPath), c.path) << '"' << c.name << '"';
    }
}

// Without a name of its own, a log is the program's file name with ".log"
// for its extension, so that the relocated copy's log is as new as its file.
TEST(DiagLogPath, TheProgramsOwnNameOrTheNameGiven)
{
    struct Case {
        const char *program;
        const char *name;
        const char *path;
    } cases[] = {
        {"C:\\Apps\\Tool\\Uninstall.exe", "", "C:\\Apps\\Tool\\Uninstall.log"},
        {"C:\\users\\root\\Temp\\Del1a2b.exe", "", "C:\\users\\root\\Temp\\Del1a2b.log"},
        {"C:\\Apps\\v1.2\\uninst", "", "C:\\Apps\\v1.2\\uninst.log"},
        {"C:\\Apps\\x.setup.exe", "", "C:\\Apps\\x.setup.log"},
        {"/opt/tool/unit_tests", "", "/opt/tool/unit_tests.log"},
        {"C:\\Uninstall.exe", "", "C:\\Uninstall.log"},
        {"C:\\Apps\\Tool\\Uninstall.exe", "run.log", "C:\\Apps\\Tool\\run.log"},
        {"C:\\Apps\\Tool\\Uninstall.exe", "x", "C:\\Apps\\Tool\\x"},
        {"C:\\Apps\\Tool\\Uninstall.exe", "D:\\Logs\\a.log", "D:\\Logs\\a.log"},
        {"C:\\Apps\\Tool\\Uninstall.exe", "\\\\server\\logs\\a.log", "\\\\server\\logs\\a.log"},
    };
    for (const Case &c : cases) {
        char path[LOG_PATH_SIZE] = "unchanged";
        EXPECT_EQ(FormatLogPath(c.program, c.name, path, sizeof path), 1) << c.program << " " << c.name;
        EXPECT_STREQ(path, c.path) << c.program << " " << c.name;
    }
    // A path that does not fit is not used cut.
    char small[16];
    EXPECT_EQ(FormatLogPath("C:\\Apps\\Tool\\Uninstall.exe", "", small, sizeof small), 0);
    EXPECT_EQ(FormatLogPath("C:\\A\\u.exe", "a-long-log-name.log", small, sizeof small), 0);
}

TEST_F(DiagLog, BannerAndPlainLines)
{
    StartLog(DIAG_LOGFILE | DIAG_VERBOSE);
    LogPrint("value %d of %s\n", 42, "many");
    LogPrint("no line end");
    EXPECT_EQ(LogContent(), LogLines("Basalt v0.35\nvalue 42 of many\nno line end"));
}

TEST_F(DiagLog, LogFileWithoutVerboseHasNoBanner)
{
    StartLog(DIAG_LOGFILE);
    LogPrint("only\n");
    EXPECT_EQ(LogContent(), LogLines("only\n"));
}

TEST_F(DiagLog, StartEmptiesTheLogUnlessAppending)
{
    std::string path = StartLog(DIAG_LOGFILE);
    DiagInit(logName.c_str(), 0); // lets go of the log, which no one else may write meanwhile
    WriteBytes(path, "old\n");
    DiagInit(logName.c_str(), DIAG_LOGFILE | DIAG_APPEND);
    LogPrint("new\n");
    EXPECT_EQ(LogContent(), "old\n" + LogLines("new\n"));

    DiagInit(logName.c_str(), DIAG_LOGFILE);
    EXPECT_EQ(LogContent(), "");
}

// A log asked for in a folder that does not exist cannot be opened: the
// start says so, whether or not it would add to the log.
TEST_F(DiagLog, StartTellsALogThatCannotBeOpened)
{
    struct Case {
        const char *name;
        unsigned int flags;
        int started;
    } cases[] = {
        {"core_no_such_folder/x.log", DIAG_LOGFILE, 0},
        {"core_no_such_folder/x.log", DIAG_LOGFILE | DIAG_APPEND, 0},
        {"core_no_such_folder/x.log", DIAG_VERBOSE, 1},
        {"core_opened.log", DIAG_LOGFILE | DIAG_APPEND, 1},
        {"core_opened.log", DIAG_LOGFILE, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DiagInit(c.name, c.flags), c.started) << c.name << " " << c.flags;
        std::remove(LogPath);
    }
}

// A log name that leads to another file, a link at the name or a second
// name of that file, is refused, and nothing is written through it.
TEST_F(DiagLog, ALogNameThatLeadsToAnotherFileIsRefused)
{
    StartLog(DIAG_LOGFILE);
    std::string folder = std::string(LogPath).substr(0, std::string(LogPath).find_last_of("/\\") + 1);
    std::string other = folder + "core_other_file.txt";
    struct Case {
        const char *what;
        bool (*plant)(const std::string &target, const std::string &link);
    } cases[] = {
        {"a link",
         [](const std::string &target, const std::string &link) {
             std::error_code failed;
             std::filesystem::create_symlink(target, link, failed);
             return !failed;
         }},
        {"a second name",
         [](const std::string &target, const std::string &link) {
             std::error_code failed;
             std::filesystem::create_hard_link(target, link, failed);
             return !failed;
         }},
    };
    int planted = 0;
    for (const Case &c : cases) {
        DiagInit("", 0);
        WriteBytes(other, "kept\n");
        std::string name = TestFileName("core_planted_", ".log");
        std::string path = folder + name;
        std::remove(path.c_str());
        if (!c.plant(other, path))
            continue; // the system makes no such link here
        planted++;
        EXPECT_EQ(DiagInit(name.c_str(), DIAG_LOGFILE), 0) << c.what;
        LogPrint("through the link\n");
        EXPECT_EQ(DiagInit(name.c_str(), DIAG_LOGFILE | DIAG_APPEND), 0) << c.what;
        LogPrint("through the link\n");
        EXPECT_EQ(DiagInit(name.c_str(), DIAG_LOGFILE | DIAG_NEW_LOG), 0) << c.what;
        LogPrint("through the link\n");
        EXPECT_EQ(ReadBytes(other), "kept\n") << c.what;
        DiagInit("", 0);
        std::remove(path.c_str());
    }
    EXPECT_GT(planted, 0) << "neither kind of link could be made";
    std::remove(other.c_str());
    // The same name as a file of its own is taken.
    EXPECT_EQ(DiagInit(logName.c_str(), DIAG_LOGFILE), 1);
}

// A log made new is the run's own from its first byte: a file already at
// its name is refused and left as it was, whether or not the run appends.
TEST_F(DiagLog, ANewLogRefusesAFileAlreadyAtItsName)
{
    std::string path = StartLog(DIAG_LOGFILE | DIAG_NEW_LOG);
    LogPrint("first\n");
    DiagInit("", 0);
    ASSERT_EQ(ReadBytes(path), LogLines("first\n"));
    const unsigned int flagWords[] = {DIAG_LOGFILE | DIAG_NEW_LOG, DIAG_LOGFILE | DIAG_NEW_LOG | DIAG_APPEND};
    for (unsigned int flags : flagWords) {
        EXPECT_EQ(DiagInit(logName.c_str(), flags), 0) << flags;
        LogPrint("second\n");
        // Nor is it taken after a wait for another process.
        DiagLogRelease();
        EXPECT_EQ(DiagLogTakeAgain(), 0) << flags;
        LogPrint("third\n");
        DiagInit("", 0);
        EXPECT_EQ(ReadBytes(path), LogLines("first\n")) << flags;
    }
}

// A link at the log's name that leads nowhere gets no file made at its end.
TEST_F(DiagLog, ALinkLeadingNowhereGetsNoFile)
{
    StartLog(DIAG_LOGFILE);
    std::string folder = std::string(LogPath).substr(0, std::string(LogPath).find_last_of("/\\") + 1);
    std::string target = folder + TestFileName("core_missing_", ".txt");
    std::string name = TestFileName("core_dangling_", ".log");
    std::string path = folder + name;
    DiagInit("", 0);
    std::remove(path.c_str());
    std::remove(target.c_str());
    std::error_code failed;
    std::filesystem::create_symlink(target, path, failed);
    if (failed || !std::filesystem::is_symlink(path))
        GTEST_SKIP() << "the system makes no link here";
    const unsigned int flagWords[] = {DIAG_LOGFILE, DIAG_LOGFILE | DIAG_APPEND, DIAG_LOGFILE | DIAG_NEW_LOG};
    for (unsigned int flags : flagWords) {
        EXPECT_EQ(DiagInit(name.c_str(), flags), 0) << flags;
        LogPrint("through the link\n");
        DiagInit("", 0);
        EXPECT_FALSE(FileExists(target)) << flags;
    }
    std::remove(path.c_str());
}

TEST_F(DiagLog, NoLogFileFlagWritesNothing)
{
    const unsigned int flagWords[] = {0, DIAG_APPEND, DIAG_VERBOSE | DIAG_APPEND};
    for (unsigned int flags : flagWords) {
        std::string path = StartLog(flags);
        LogPrint("line\n");
        LogSection("Title");
        LogSection(NULL);
        EXPECT_FALSE(FileExists(path)) << flags;

        // With a file already there, starting must not empty it and printing must not extend it.
        WriteBytes(path, "kept");
        DiagInit(logName.c_str(), flags);
        LogPrint("line\n");
        EXPECT_EQ(LogContent(), "kept") << flags;
    }
}

TEST_F(DiagLog, SectionBannersAreSeventyNineWide)
{
    StartLog(DIAG_LOGFILE);
    std::string longName(100, 'n');
    LogSection("Memory Init");
    LogSection(NULL);
    LogSection(longName.c_str());
    LogSection(std::string(73, 'e').c_str());

    // Each banner line comes to 79 characters: 5 for "====[", 11 for the title, 1 for the bracket
    // and 62 of filling. A title of 73 leaves no room for filling, and a longer one is cut at 74
    // and loses its bracket.
    std::string expected = "\n====[Memory Init]" + std::string(62, '=') + "\n" + std::string(79, '=') + "\n" +
                           "\n====[" + std::string(74, 'n') + "\n" + "\n====[" + std::string(73, 'e') + "]\n";
    EXPECT_EQ(LogContent(), LogLines(expected));
}

TEST_F(DiagLog, FatalReportLayout)
{
    StartLog(QUIET_LOG);
    EXPECT_EXIT_LOGGED(
        {
            SetLocation("command", 74);
            FatalError("Bad value %d in %s\n", 7, "FILE LIST");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(LogContent(), LogLines("\n\nABORT: Bad value 7 in FILE LIST\n       (command/74)\n"));
}

TEST_F(DiagLog, AssertionReportLayout)
{
    StartLog(QUIET_LOG);
    SetLocation("probe", 1);
    EXPECT_EQ(Assert(1, "never %s\n", "shown"), 1);
    SetLocation("probe", 2);
    EXPECT_EQ(CheckPointer(this), 1);
    EXPECT_EQ(LogContent(), "");

    EXPECT_EXIT_LOGGED(
        {
            SetLocation("winhelpr", 310);
            Assert(0, "Control %d missing\n", 1025);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(LogContent(), LogLines("\n\nASSERT:Control 1025 missing\n       (winhelpr/310)\n"));
}

TEST_F(DiagLog, NullPointerReport)
{
    StartLog(QUIET_LOG);
    EXPECT_EXIT_LOGGED(
        {
            SetLocation("registry", 88);
            CheckPointer(NULL);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(LogContent(), LogLines("\n\nASSERT:Pointer is NULL...\n       (registry/88)\n"));
}

TEST_F(DiagLog, FatalErrorWithoutAnyOptionStillEndsTheProcess)
{
    std::string path = StartLog(DIAG_NO_MESSAGE_BOX);
    EXPECT_EXIT_LOGGED(
        {
            SetLocation("winmain", 1);
            FatalError("gone\n");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_FALSE(FileExists(path));
}

TEST_F(DiagLog, TextOfTheLimitLengthIsWritten)
{
    StartLog(DIAG_LOGFILE);
    std::string text(DIAG_TEXT_LIMIT, 'a');
    LogPrint("%s", text.c_str());
    EXPECT_EQ(LogContent(), text);
}

TEST_F(DiagLog, LongerTextIsWrittenThenFatal)
{
    struct Case {
        int length;
        int reported;
    } cases[] = {
        {DIAG_TEXT_LIMIT + 1, DIAG_TEXT_LIMIT + 1},
        {DIAG_BUFFER_SIZE - 1, DIAG_BUFFER_SIZE - 1},
        {DIAG_BUFFER_SIZE + 500, DIAG_BUFFER_SIZE - 1},
    };
    for (const Case &c : cases) {
        StartLog(QUIET_LOG);
        std::string text(c.length, 'b');
        EXPECT_EXIT_LOGGED(LogPrint("%s", text.c_str()), ::testing::ExitedWithCode(1), "");
        std::string expected = std::string(c.reported, 'b') +
                               LogLines("\n\nABORT: Last string too large (" + std::to_string(c.reported) +
                                        " > 4086)\n       (Unknown/0)\n");
        EXPECT_EQ(LogContent(), expected) << c.length;
    }
}

TEST_F(DiagLog, LimitAppliesWhenNothingIsWritten)
{
    std::string path = StartLog(DIAG_APPEND | DIAG_NO_MESSAGE_BOX);
    std::string text(DIAG_TEXT_LIMIT + 1, 'c');
    EXPECT_EXIT_LOGGED(LogPrint("%s", text.c_str()), ::testing::ExitedWithCode(1), "");
    EXPECT_FALSE(FileExists(path));
}

// The pointer check records its own file (as a module, without the
// extension) and line only when it fails: a check that passes leaves the
// recorded location as it was.
TEST_F(DiagLog, PointerCheckNamesItsOwnFileAndLine)
{
    StartLog(QUIET_LOG);
    RecordLocation("probe", 7);
    CHECK_POINTER(this);
    EXPECT_STREQ(DiagLocation.file, "probe");
    EXPECT_EQ(DiagLocation.line, 7);
    EXPECT_EQ(LogContent(), "");

    const char *missing = nullptr;
    int line = __LINE__ + 1;
    EXPECT_EXIT_LOGGED(CHECK_POINTER(missing), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(LogContent(),
              LogLines("\n\nASSERT:Pointer is NULL...\n       (test_diag/" + std::to_string(line) + ")\n"));
}

// A report names a module as the hand-recorded locations do: the Windows
// half of a module is the module.
TEST_F(DiagLog, PointerReportNamesTheModule)
{
    struct Case {
        const char *file;
        const char *module;
    } cases[] = {
        {"shell_win32.cpp", "shell"}, {"winhelpr", "winhelpr"},     {"text.cpp", "text"},
        {"_win32.cpp", "_win32"},     {"a_win32x.cpp", "a_win32x"},
    };
    for (const Case &c : cases) {
        StartLog(QUIET_LOG);
        EXPECT_EXIT_LOGGED(PointerIsNull(c.file, 3), ::testing::ExitedWithCode(1), "");
        EXPECT_EQ(LogContent(),
                  LogLines(std::string("\n\nASSERT:Pointer is NULL...\n       (") + c.module + "/3)\n"))
            << c.file;
    }
}

TEST_F(DiagLog, OverlongFatalReportIsCutThenReportedTooLarge)
{
    StartLog(QUIET_LOG);
    std::string message(5000, 'm');
    EXPECT_EXIT_LOGGED(
        {
            SetLocation("update", 5);
            FatalError("%s", message.c_str());
        },
        ::testing::ExitedWithCode(1), "");
    std::string first = LogLines("\n\nABORT: ");
    first += std::string(DIAG_BUFFER_SIZE - 1 - 9, 'm');
    EXPECT_EQ(LogContent(),
              first + LogLines("\n\nABORT: Last string too large (4095 > 4086)\n       (Unknown/0)\n"));
}

// Waiting on a lock that does not exist fails at once; with the single-thread
// switch on, the lock is not consulted at all.
TEST_F(DiagLog, LockOutsideItsLifetimeNeitherBlocksNorFails)
{
    StartLog(DIAG_LOGFILE);
    EXPECT_EQ(LockTake(), 1);
    EXPECT_EQ(LockTake(), 1);
    EXPECT_EQ(LockRelease(), 1);
    EXPECT_EQ(LockRelease(), 1);

    LockDestroy();
    // Taking fails at once here, yet the checks and log calls below must still do their work
    // without the lock.
    EXPECT_EQ(LockTake(), 0);
    EXPECT_EQ(LockRelease(), 1);
    SetLocation("probe", 3);
    EXPECT_EQ(CheckPointer(this), 1);
    LogPrint("after destroy\n");
    LogSection(NULL);
    EXPECT_EQ(LogContent(), LogLines("after destroy\n" + std::string(79, '=') + "\n"));

    LockSetSingleThread(1);
    EXPECT_EQ(LockTake(), 1);
    // The switch created no lock, so taking fails again as soon as it is off.
    LockSetSingleThread(0);
    EXPECT_EQ(LockTake(), 0);
    // Later tests in this process use the same lock, so it has to exist again before this one
    // ends.
    LockCreate();
    EXPECT_EQ(LockTake(), 1);
    EXPECT_EQ(LockRelease(), 1);
}

// The lock is recursive for its holder and keeps every other thread out
// until each take has been matched; a release by a thread that does not hold
// it changes nothing.
TEST_F(DiagLog, LockIsRecursiveAndExcludesOtherThreads)
{
    StartLog(DIAG_LOGFILE);
    std::atomic<int> stage{0};
    LockTake();
    LockTake();
    std::thread other([&stage] {
        // Released without being held. If this undid one of the two takes, stage 2 would be
        // reached after the first release below.
        LockRelease();
        stage = 1;
        LockTake();
        stage = 2;
        LockRelease();
    });
    while (stage.load() < 1)
        std::this_thread::yield();
    // A blocked thread cannot be seen directly, so it gets 100 ms in which it would reach stage 2
    // if the lock let it through.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(stage.load(), 1);
    LockRelease();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(stage.load(), 1) << "one take is still held";
    LockRelease();
    // The thread refers to the local stage, and destroying a thread that was not joined ends the
    // program. The checks above do not return early, so this line is reached even when they fail.
    other.join();
    EXPECT_EQ(stage.load(), 2);
}

} // namespace

// The script runner on scripts built here as bytes and loaded from real
// files: markers among stray bytes, the byte stepped over after a command,
// keywords cut at 39 bytes or by the end of the text, the summary lines,
// the failures that stop a run, and nothing left allocated after release.
#include <gtest/gtest.h>

#include <string>

#include "basalt/memory.h"
#include "iscript/iscript.h"
#include "iscript/uninstall/command.h"
#include "unit/portable/script_helpers.h"
#ifndef _WIN32
#include "support/host/host_doubles.h"
#endif

namespace
{

// A byte text with its 0 bytes, from a literal.
template <size_t N>
std::string Raw(const char (&text)[N])
{
    return std::string(text, N - 1);
}

int FailingHandler(InstallScript *, const char *, int *)
{
    return 0;
}

class RunnerTest : public EngineTest
{
  protected:
    void SetUp() override
    {
#ifndef _WIN32
        HostDoublesReset();
#endif
        EngineTest::SetUp();
        CommandRegisterAll();
    }

    void TearDown() override
    {
        if (script)
            ScriptRelease(&script);
        EXPECT_EQ(script, nullptr);
        EngineTest::TearDown();
    }

    int Run(const std::string &bytes)
    {
        if (script)
            ScriptRelease(&script);
        script = LoadScript(bytes);
        if (!script)
            return -1;
        return ScriptRun(script, nullptr);
    }

    long CursorOffset() const
    {
        return script->cursor - script->scriptText;
    }

    InstallScript *script = nullptr;
};

TEST_F(RunnerTest, LoadGivesTheTextWithOneTerminatorAndTheMode)
{
    const std::string bytes("ab\0\x16"
                            "c",
                            5);
    script = LoadScript(bytes, MODE_UPDATE);
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->scriptLength, 5u);
    EXPECT_EQ(std::string(script->scriptText, 6), bytes + '\0');
    EXPECT_EQ(script->cursor, script->scriptText);
    EXPECT_EQ(script->mode, MODE_UPDATE);
    EXPECT_EQ(script->fileCount, 0);
    EXPECT_STREQ(script->companyName, "");
}

TEST_F(RunnerTest, LoadOfAMissingFileFailsAndLeavesNothing)
{
    InstallScript *missing = nullptr;
    EXPECT_EQ(ScriptLoad(&missing, "engine_no_such_script.dat", MODE_UNINSTALL), 0);
    EXPECT_EQ(missing, nullptr);
}

TEST_F(RunnerTest, CommandsAreFoundByTheirMarkersOnly)
{
    const long end = -1;
    struct Case {
        const char *name;
        std::string bytes;
        int result;
        const char *company;
        const char *product;
        long cursor;
    } cases[] = {
        {"among stray bytes",
         "junk\r\n" + Command("COMPANY NAME", {"Acme"}) + "more: junk\xE9\x01" +
             Command("PRODUCT NAME", {"Tool"}) + "tail",
         1, "Acme", "Tool", end},
        {"keyword in lower case", Command("company name", {"Acme"}), 1, "Acme", "", end},
        {"marker right behind a terminator is stepped over",
         "\x16"
         "COMPANY NAME:Acme\t\x16"
         "PRODUCT NAME:Tool\r\n",
         1, "Acme", "", end},
        {"marker right behind a 0x00 terminator is stepped over",
         Raw("\x16"
             "COMPANY NAME:Acme\0\x16"
             "PRODUCT NAME:Tool\r\n"),
         1, "Acme", "", end},
        {"one byte between keeps both",
         "\x16"
         "COMPANY NAME:Acme\t \x16"
         "PRODUCT NAME:Tool\r\n",
         1, "Acme", "Tool", end},
        {"0x00 separators between fields and commands",
         Raw("\x16"
             "LISTSERVER:7\0news\0updates\0\0\x16"
             "COMPANY NAME:Acme\0\0\x16"
             "PRODUCT NAME:Tool\0"),
         1, "Acme", "Tool", end},
        {"keyword cut off by the end",
         Command("PRODUCT NAME", {"Tool"}) + "\x16"
                                             "COMPANY NAME",
         1, "", "Tool", end},
        {"field cut off by the end",
         "\x16"
         "COMPANY NAME:Acme",
         1, "Acme", "", end},
        {"fields cut off by the end",
         "\x16"
         "LISTSERVER:12\x16"
         "COMPANY NAME:Acme\r\n",
         1, "", "", end},
        {"file list to the end",
         "\x16"
         "FILE LIST:a,b,c",
         1, "", "", end},
        {"no marker at all", "COMPANY NAME:Acme\r\n", 1, "", "", end},
        {"container trailer passed over",
         Command("COMPANY NAME", {"Acme"}) + std::string("\x9A\0\x12\x01", 4), 1, "Acme", "", end},
        {"failing command stops the run",
         Command("COMPANY NAME", {"Acme"}) + "x" + Command("FAIL") + Command("PRODUCT NAME", {"Tool"}), 0,
         "Acme", "", 21},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommandRegister("FAIL", FailingHandler);
        ASSERT_EQ(Run(c.bytes), c.result);
        EXPECT_STREQ(script->companyName, c.company);
        EXPECT_STREQ(script->productName, c.product);
        EXPECT_EQ(CursorOffset(), c.cursor == end ? (long)c.bytes.size() : c.cursor);
        CommandRegistryTeardown();
        CommandRegisterAll();
    }
}

TEST_F(RunnerTest, CommandConsumedToTheEndLeavesTheCursorOnTheTerminator)
{
    const std::string bytes = "\x16"
                              "FILE LIST:a,b,c";
    ASSERT_EQ(Run(bytes), 1);
    EXPECT_EQ(script->fileCount, 3);
    EXPECT_STREQ(script->fileList, "a,b,c");
    EXPECT_EQ(script->cursor, script->scriptText + script->scriptLength);
    EXPECT_EQ(script->listServerValue, 0);
}

TEST_F(RunnerTest, SummaryIsLoggedAtTheEnd)
{
    StartLog(DIAG_LOGFILE);
    ASSERT_EQ(Run("no commands here"), 1);
    EXPECT_EQ(LogContent(), LogLines("Company Name   : \nProduct Name   : \nFile Count     : 0\n"
                                     "Install Path   :  []\n"));

    StartLog(DIAG_LOGFILE);
    ASSERT_EQ(Run(Command("COMPANY NAME", {"Acme"}) + Command("PRODUCT NAME", {"Tool"}) +
                  Command("INSTALL DIR", {"Acme\\Tool"}) + Command("FILE LIST", {"a,b"})),
              1);
    EXPECT_EQ(LogContent(), LogLines("Company Name   : Acme\nProduct Name   : Tool\nFile Count     : 2\n"
                                     "Install Path   :  [Acme\\Tool\\]\n"));
}

TEST_F(RunnerTest, FailedCommandIsLoggedWithoutSummary)
{
    CommandRegister("FAIL", FailingHandler);
    StartLog(DIAG_LOGFILE);
    ASSERT_EQ(Run(Command("fail") + Command("COMPANY NAME", {"Acme"})), 0);
    EXPECT_EQ(LogContent(), LogLines("Command Failed 'fail'\n"));
    EXPECT_EQ(CursorOffset(), 0);
}

#ifndef _WIN32
// The notice would wait for a click under Windows: these run natively,
// where the message boxes are recorded.
TEST_F(RunnerTest, UnknownKeywordShowsTheCorruptionNoticeAndStops)
{
    const std::string long39(39, 'K');
    struct Case {
        const char *name;
        std::string bytes;
        std::string keyword;
        long cursor;
    } cases[] = {
        {"not registered",
         Command("COMPANY NAME", {"Acme"}) + Command("BOGUS", {"x"}) + Command("PRODUCT NAME", {"Tool"}),
         "BOGUS", 20},
        {"39 bytes without ':'", "\x16" + long39 + "KKKK:x\r\n", long39, 0},
        {"marker as the last byte", Command("COMPANY NAME", {"Acme"}) + "\x16", "", 20},
        {"marker among stray bytes",
         "ab\x16"
         "cd\r\nef",
         "cd\r\nef", 2},
        {"marker in the container trailer", Command("COMPANY NAME", {"Acme"}) + std::string("\x16\0\0\0", 4),
         "", 20},
        {"registered keyword plus a blank",
         "\x16"
         "DONE :\r\n",
         "DONE ", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HostCalls.clear();
        StartLog(DIAG_LOGFILE);
        ASSERT_EQ(Run(c.bytes), 0);
        EXPECT_EQ(HostCalls, std::vector<std::string>{
                                 "ShowNotice(Installation script corrupted!|Uninstall problem...)"});
        EXPECT_EQ(LogContent(), "Unknown script command '" + c.keyword + "'\n");
        EXPECT_EQ(CursorOffset(), c.cursor);
        EXPECT_STREQ(script->productName, "");
    }
}
#endif

} // namespace

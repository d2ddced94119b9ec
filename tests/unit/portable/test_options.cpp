// The program's own options: the silent switches and the help as whole
// arguments, and the log option in its three spellings, found and handed on
// to the relocated copy with its full path.
#include <gtest/gtest.h>

#include <string>

#include "basalt/text.h"
#include "iscript/uninstall/options.h"

namespace
{

const char ProgramPath[] = "\"C:\\Program Files\\Brightwater\\Tidemark Notes\\uninst.exe\"";

TEST(Options, QuietSwitchesAsWholeArguments)
{
    struct Case {
        const char *arguments;
        int quiet;
    } cases[] = {
        {"-Quiet", 1},
        {"-QUIET -debug", 1},
        {"/quiet", 1},
        {"/S", 1},
        {"/s", 1},
        {"-S", 1},
        {"/SILENT", 1},
        {"/VerySilent", 1},
        {"/qn", 1},
        {"-QN", 1},
        {"/passive", 1},
        {"\"/S\"", 1},
        {"-debug /S", 1},
        {"", 0},
        {"/Spawn", 0},
        {"C:\\Sources\\x", 0},
        {"/SILENTLY", 0},
        {"/q", 0},
        {"/qb", 0},
        {"S", 0},
        {"-log C:\\S\\x.log", 0},
        {"/quieter", 0},
        {"-Spawn -debug", 0},
    };
    for (const Case &c : cases) {
        std::string commandLine = std::string(ProgramPath) + " " + c.arguments;
        EXPECT_EQ(WantsQuiet(commandLine.c_str(), c.arguments), c.quiet) << c.arguments;
    }
    // "-Quiet" keeps being found anywhere in the command line, the program's
    // path included.
    EXPECT_EQ(WantsQuiet("\"C:\\Apps-Quiet\\uninst.exe\"", ""), 1);
    EXPECT_EQ(WantsQuiet("\"C:\\S\\uninst.exe\"", ""), 0);
}

TEST(Options, HelpAsAWholeArgument)
{
    struct Case {
        const char *arguments;
        int help;
    } cases[] = {
        {"/?", 1}, {"-?", 1},  {"/help", 1},    {"/HELP", 1},       {"-Help", 1}, {"-Quiet /?", 1},
        {"?", 0},  {"/??", 0}, {"/helpful", 0}, {"C:\\help\\x", 0}, {"", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WantsHelp(c.arguments), c.help) << c.arguments;
}

TEST(Options, LogPathInEachSpelling)
{
    struct Case {
        const char *arguments;
        const char *path; // null: no usable log option
    } cases[] = {
        {"-log C:\\Temp\\u.log", "C:\\Temp\\u.log"},
        {"/LOG C:\\Temp\\u.log -Quiet", "C:\\Temp\\u.log"},
        {"-log=C:\\Temp\\u.log", "C:\\Temp\\u.log"},
        {"/Log=C:\\Temp\\u.log", "C:\\Temp\\u.log"},
        {"-Quiet -log \"C:\\My Logs\\u.log\"", "C:\\My Logs\\u.log"},
        {"-log=\"C:\\My Logs\\u.log\"", "C:\\My Logs\\u.log"},
        {"\"-log=C:\\My Logs\\u.log\"", "C:\\My Logs\\u.log"},
        {"-log u.log", "u.log"},
        {"-log a.log -log b.log", "b.log"},
        // What is no log option, or gives no path.
        {"-log", nullptr},
        {"-log=", nullptr},
        {"-log \"\"", nullptr},
        {"-log -Quiet", nullptr},
        {"-log /S", nullptr},
        {"-logfile x.log", nullptr},
        {"C:\\my-log\\x", nullptr},
        {"-debug", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        char path[320] = "unchanged";
        EXPECT_EQ(FindLogOption(c.arguments, path, sizeof path), c.path != nullptr) << c.arguments;
        EXPECT_STREQ(path, c.path ? c.path : "") << c.arguments;
    }
}

TEST(Options, LogPathThatDoesNotFitIsNotUsed)
{
    char path[16];
    EXPECT_EQ(FindLogOption("-log C:\\abcdefghi.log", path, sizeof path), 0);
    EXPECT_STREQ(path, "");
    EXPECT_EQ(FindLogOption("-log C:\\abcdefgh.log", path, sizeof path), 1);
    EXPECT_STREQ(path, "C:\\abcdefgh.log");
    // Beyond what an argument can hold at all.
    std::string arguments = "-log C:\\" + std::string(400, 'a') + ".log";
    char wide[320];
    EXPECT_EQ(FindLogOption(arguments.c_str(), wide, sizeof wide), 0);
}

TEST(Options, CopyGetsEveryOtherArgumentAndTheFullLogPath)
{
    struct Case {
        const char *arguments;
        const char *result;
    } cases[] = {
        {"-log u.log", "-log \"C:\\Work\\u.log\""},
        {"-Quiet -log u.log -debug", "-Quiet -debug -log \"C:\\Work\\u.log\""},
        {"/log=\"my logs\\u.log\" /S ", " /S -log \"C:\\Work\\u.log\""},
        {"-log a.log\t-log=b.log x", " x -log \"C:\\Work\\u.log\""},
        {"-Quiet -log", "-Quiet -log \"C:\\Work\\u.log\""},
    };
    for (const Case &c : cases) {
        char out[128];
        EXPECT_EQ(ReplaceLogOption(c.arguments, "C:\\Work\\u.log", out, sizeof out), 1) << c.arguments;
        EXPECT_STREQ(out, c.result) << c.arguments;
        // The copy finds the full path again.
        char path[320];
        EXPECT_EQ(FindLogOption(out, path, sizeof path), 1);
        EXPECT_STREQ(path, "C:\\Work\\u.log");
    }
}

TEST(Options, CopyArgumentsThatDoNotFitAreRefused)
{
    char open[64];
    EXPECT_EQ(ReplaceLogOption("-log u.log \"C:\\a b", "C:\\Work\\u.log", open, sizeof open), 0);
    char out[24];
    EXPECT_EQ(ReplaceLogOption("-Quiet -log u.log", "C:\\Work\\u.log", out, sizeof out), 0);
    EXPECT_LT(TextLength(out), (int)sizeof out);
    EXPECT_EQ(ReplaceLogOption("-Quiet -log u.log", "C:\\u.log", out, sizeof out), 1);
    EXPECT_STREQ(out, "-Quiet -log \"C:\\u.log\"");
}

TEST(Options, HelpNamesEveryOptionAndExitCode)
{
    char text[OPTIONS_HELP_SIZE];
    ASSERT_EQ(FormatOptionsHelp(text, sizeof text), 1);
    std::string help = text;
    EXPECT_EQ(help.rfind("Uninstall 1.53 ", 0), 0u) << help;
    for (const char *word :
         {"-Quiet", "/S", "/SILENT", "/VERYSILENT", "/qn", "/passive", "-log PATH", "-append", "-debug",
          "-window", "-Register", "-Update", "/?", "1602", "1603", "1605", "1618", "3010"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

} // namespace

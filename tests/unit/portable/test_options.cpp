// The program's own options: each a whole argument of the arguments (never
// of the program's path, never inside a log's path), the command lines the
// program refuses, the relocated copy's arguments built from the record, and
// the options' help as the maker's guide has it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "basalt/text.h"
#include "iscript/iscript.h"
#include "iscript/uninstall/options.h"

namespace
{

struct Parsed {
    int usable;
    ProgramOptions options;
};

Parsed Parse(const char *arguments)
{
    Parsed parsed;
    parsed.usable = ParseOptions(arguments, &parsed.options);
    return parsed;
}

TEST(Options, QuietSwitchesAsWholeArguments)
{
    struct Case {
        const char *arguments;
        int quiet;
        int usable;
    } cases[] = {
        {"-Quiet", 1, 1},
        {"-QUIET -debug", 1, 1},
        {"/quiet", 1, 1},
        {"/S", 1, 1},
        {"/s", 1, 1},
        {"-S", 1, 1},
        {"/SILENT", 1, 1},
        {"/VerySilent", 1, 1},
        {"/qn", 1, 1},
        {"-QN", 1, 1},
        {"/passive", 1, 1},
        {"\"/S\"", 1, 1},
        {"-debug /S", 1, 1},
        {"", 0, 1},
        {"/Spawn", 0, 1},
        {"-Spawn -debug", 0, 1},
        {"-log C:\\S\\x.log", 0, 1},
        {"-log C:\\Logs\\no-quiet\\u.log", 0, 1},
        {"-log \"C:\\Temp\\kl-quiet.log\"", 0, 1},
        // Words that hold a switch but are none are refused, not taken.
        {"C:\\Sources\\x", 0, 0},
        {"/SILENTLY", 0, 0},
        {"/q", 0, 0},
        {"/qb", 0, 0},
        {"S", 0, 0},
        {"/quieter", 0, 0},
        {"-NoQuiet", 0, 0},
        // Deployment tools add it to a quiet uninstall; it asks for nothing.
        {"/S /norestart", 1, 1},
        {"-Quiet -NORESTART", 1, 1},
        {"/norestart", 0, 1},
        {"/norestarts", 0, 0},
    };
    for (const Case &c : cases) {
        Parsed parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.options.quiet, c.quiet) << c.arguments;
        EXPECT_EQ(parsed.usable, c.usable) << c.arguments;
    }
}

TEST(Options, HelpAsAWholeArgument)
{
    struct Case {
        const char *arguments;
        int help;
    } cases[] = {
        {"/?", 1},   {"-?", 1},        {"/help", 1},    {"/HELP", 1}, {"-Help", 1},  {"-Quiet /?", 1},
        {"?", 0},    {"/??", 0},       {"/helpful", 0}, {"", 0},      {"-debug", 0}, {"-log C:\\help\\x", 0},
        {"-log", 0}, {"C:\\-help", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Parse(c.arguments).options.help, c.help) << c.arguments;
}

// "-Update" wins over "-InstReg", "-InstReg" over "-Register"; no word
// inside a path selects a mode.
TEST(Options, ModeAndSpawn)
{
    struct Case {
        const char *arguments;
        int mode;
        int spawn;
    } cases[] = {
        {"", MODE_UNINSTALL, 0},
        {"-Register", MODE_REGISTER, 0},
        {"/register", MODE_REGISTER, 0},
        {"-InstReg", MODE_REGISTER_INSTALLER, 0},
        {"-Register -InstReg", MODE_REGISTER_INSTALLER, 0},
        {"-InstReg -Register", MODE_REGISTER_INSTALLER, 0},
        {"-Update -InstReg", MODE_UPDATE, 0},
        {"-instreg -UPDATE -Spawn", MODE_UPDATE, 1},
        {"-Spawn -Quiet", MODE_UNINSTALL, 1},
        {"-log C:\\logs\\pre-update.log", MODE_UNINSTALL, 0},
        {"-log \"C:\\Tools\\My-Update\\u.log\" -Quiet", MODE_UNINSTALL, 0},
        {"-log=C:\\Acme-Register\\-Spawn.log", MODE_UNINSTALL, 0},
    };
    for (const Case &c : cases) {
        Parsed parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.usable, 1) << c.arguments << ": " << parsed.options.problem;
        EXPECT_EQ(parsed.options.mode, c.mode) << c.arguments;
        EXPECT_EQ(parsed.options.spawn, c.spawn) << c.arguments;
    }
}

TEST(Options, DiagnosticFlags)
{
    struct Case {
        const char *arguments;
        unsigned int flags;
    } cases[] = {
        {"", 0},
        {"-debug", DIAG_LOGFILE | DIAG_VERBOSE},
        {"/WINDOW", DIAG_CONSOLE},
        {"-append -Quiet", DIAG_APPEND},
        {"-Debug -window -APPEND", DIAG_LOGFILE | DIAG_VERBOSE | DIAG_CONSOLE | DIAG_APPEND},
        {"-log C:\\x-debug\\a-windows.log", 0},
        {"-log \"C:\\my -append\\u.log\"", 0},
    };
    for (const Case &c : cases) {
        Parsed parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.usable, 1) << c.arguments;
        EXPECT_EQ(parsed.options.diagFlags, c.flags) << c.arguments;
    }
}

TEST(Options, LogPathInEachSpelling)
{
    struct Case {
        const char *arguments;
        const char *path;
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
        {"-debug", ""},
        {"", ""},
    };
    for (const Case &c : cases) {
        Parsed parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.usable, 1) << c.arguments << ": " << parsed.options.problem;
        EXPECT_STREQ(parsed.options.logPath, c.path) << c.arguments;
    }
}

// What the program cannot act on, and the reason it tells; the first
// reason found is the one told.
TEST(Options, CommandLinesThatAreRefused)
{
    const std::string tooLong = "-log C:\\" + std::string(400, 'a') + ".log";
    struct Case {
        std::string arguments;
        const char *problem;
    } cases[] = {
        {"-log", "-log needs the path of a log file after it"},
        {"-Quiet -log", "-log needs the path of a log file after it"},
        {"-log=", "-log needs the path of a log file after it"},
        {"-log \"\"", "-log needs the path of a log file after it"},
        {"-log -Quiet", "-log needs the path of a log file after it"},
        {"-log /S", "-log needs the path of a log file after it"},
        {"-log \"C:\\My Logs\\u.log", "a quote is left open"},
        {"-Quiet \"", "a quote is left open"},
        {tooLong, "the path after -log is too long"},
        {"-logfile x.log", "\"-logfile\" is not an option of the uninstaller"},
        {"-Registered", "\"-Registered\" is not an option of the uninstaller"},
        {"-Quiet -Updat", "\"-Updat\" is not an option of the uninstaller"},
        {"C:\\my-log\\x", "\"C:\\my-log\\x\" is not an option of the uninstaller"},
        {"x -y", "\"x\" is not an option of the uninstaller"},
        {"-" + std::string(100, 'z'),
         "\"-zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz\" is not an option of the uninstaller"},
    };
    for (const Case &c : cases) {
        Parsed parsed = Parse(c.arguments.c_str());
        EXPECT_EQ(parsed.usable, 0) << c.arguments;
        EXPECT_STREQ(parsed.options.problem, c.problem) << c.arguments;
    }
    // What was understood stays in the record: a quiet run is told quietly.
    Parsed quiet = Parse("-Quiet -log");
    EXPECT_EQ(quiet.options.quiet, 1);
    // An empty argument asks for nothing.
    EXPECT_EQ(Parse("-Quiet \"\"").usable, 1);
}

TEST(Options, LogPathUpToTheLogsSize)
{
    std::string fits = "C:\\" + std::string(LOG_PATH_SIZE - 1 - 7, 'a') + ".log";
    ASSERT_EQ((int)fits.size(), LOG_PATH_SIZE - 1);
    Parsed longest = Parse(("-log " + fits).c_str());
    EXPECT_EQ(longest.usable, 1);
    EXPECT_EQ(longest.options.logPath, fits);
    Parsed over = Parse(("-log=" + fits + "x").c_str());
    EXPECT_EQ(over.usable, 0);
    EXPECT_STREQ(over.options.logPath, "");
}

TEST(Options, RefusingKeepsTheFirstReason)
{
    ProgramOptions options;
    ASSERT_EQ(ParseOptions("-Quiet -log u.log", &options), 1);
    EXPECT_EQ(RefuseOptions(&options, "the log file \"%s\" cannot be written", "C:\\No\\u.log"), 0);
    EXPECT_EQ(RefuseOptions(&options, "later %s", "x"), 0);
    EXPECT_STREQ(options.problem, "the log file \"C:\\No\\u.log\" cannot be written");
}

// Built from the record alone: whatever else the command line held, the copy
// reads back the same options, with the log's full path.
TEST(Options, CopyArgumentsFromTheRecord)
{
    struct Case {
        const char *arguments;
        const char *fullLog;
        const char *copy;
    } cases[] = {
        {"", "", "-Spawn"},
        {"-debug", "", "-Spawn -debug"},
        {"-log u.log", "C:\\Logs\\no-quiet\\u.log", "-Spawn -log \"C:\\Logs\\no-quiet\\u.log\""},
        {"-Quiet -log u.log -append", "C:\\Work\\u.log", "-Spawn -Quiet -append -log \"C:\\Work\\u.log\""},
        {"/S \"\" /log=\"my logs\\u.log\"", "C:\\Work\\my logs\\u.log",
         "-Spawn -Quiet -log \"C:\\Work\\my logs\\u.log\""},
        {"-update -instreg -window", "", "-Spawn -Update -window"},
        {"/REGISTER /debug /append /window /qn", "", "-Spawn -Register -Quiet -debug -window -append"},
    };
    for (const Case &c : cases) {
        ProgramOptions original;
        ASSERT_EQ(ParseOptions(c.arguments, &original), 1) << c.arguments;
        char copy[COPY_ARGUMENTS_SIZE];
        EXPECT_EQ(FormatCopyArguments(&original, c.fullLog, copy, sizeof copy), 1) << c.arguments;
        EXPECT_STREQ(copy, c.copy) << c.arguments;

        ProgramOptions reread;
        ASSERT_EQ(ParseOptions(copy, &reread), 1) << copy;
        EXPECT_EQ(reread.spawn, 1);
        EXPECT_EQ(reread.mode, original.mode) << copy;
        EXPECT_EQ(reread.quiet, original.quiet) << copy;
        EXPECT_EQ(reread.diagFlags, original.diagFlags) << copy;
        EXPECT_STREQ(reread.logPath, c.fullLog) << copy;
    }
}

TEST(Options, CopyArgumentsThatDoNotFitAreRefused)
{
    ProgramOptions options;
    ASSERT_EQ(ParseOptions("-Quiet -log u.log", &options), 1);
    char out[30];
    EXPECT_EQ(FormatCopyArguments(&options, "C:\\Work\\u.log", out, sizeof out), 0);
    EXPECT_LT(TextLength(out), (int)sizeof out);
    EXPECT_EQ(FormatCopyArguments(&options, "C:\\u.log", out, sizeof out), 1);
    EXPECT_STREQ(out, "-Spawn -Quiet -log \"C:\\u.log\"");
}

std::string Help()
{
    char text[OPTIONS_HELP_SIZE];
    EXPECT_EQ(FormatOptionsHelp(text, sizeof text), 1);
    return text;
}

// The help's option spellings (the lines of the options' part that do not
// begin with a blank, split at ", ") and its exit codes.
void ReadHelp(const std::string &help, std::set<std::string> *options, std::set<std::string> *codes)
{
    std::istringstream lines(help);
    std::string line;
    int part = 0; // 0 before the options, 1 in them, 2 in the exit codes
    while (std::getline(lines, line)) {
        if (line.rfind("Options", 0) == 0) {
            part = 1;
        } else if (line == "Exit codes:") {
            part = 2;
        } else if (part == 1 && !line.empty() && line[0] != ' ') {
            for (size_t start = 0, end; start < line.size(); start = end + 2) {
                end = line.find(", ", start);
                if (end == std::string::npos)
                    end = line.size();
                options->insert(line.substr(start, end - start));
            }
        } else if (part == 2) {
            codes->insert(line.substr(0, line.find(' ')));
        }
    }
}

TEST(Options, HelpNamesEveryOptionAndExitCode)
{
    std::string help = Help();
    EXPECT_EQ(help.rfind("Uninstall 1.53 ", 0), 0u) << help;
    std::set<std::string> options, codes;
    ReadHelp(help, &options, &codes);
    EXPECT_EQ(options,
              (std::set<std::string>{"-Quiet", "/S", "/SILENT", "/VERYSILENT", "/quiet", "/qn", "/passive",
                                     "/norestart", "-log PATH", "-log=PATH", "-append", "-debug", "-window",
                                     "-Register", "-InstReg", "-Update", "/?", "-?", "/help"}));
    EXPECT_EQ(codes, (std::set<std::string>{"0", "1", "1602", "1603", "1605", "1618", "1639", "3010"}));
    // Each spelling the help names is one the program takes.
    for (const std::string &option : options) {
        std::string arguments = option;
        size_t path = arguments.find("PATH");
        if (path != std::string::npos)
            arguments.replace(path, 4, "u.log");
        EXPECT_EQ(Parse(arguments.c_str()).usable, 1) << option;
    }
}

#ifdef MAKERS_GUIDE
// The guide's table of options (the spellings in back quotes of its first
// column) and its table of exit codes, in its part on running the
// uninstaller.
void ReadGuide(std::set<std::string> *options, std::set<std::string> *codes)
{
    std::ifstream guide(MAKERS_GUIDE);
    ASSERT_TRUE(guide) << MAKERS_GUIDE;
    std::string line;
    int inPart = 0;
    const std::regex quoted("`([^`]+)`");
    const std::regex codeRow("^\\| (\\d+) \\|.*");
    while (std::getline(guide, line)) {
        if (line.rfind("## ", 0) == 0)
            inPart = line == "## Running the uninstaller";
        if (!inPart || line.rfind("| ", 0) != 0)
            continue;
        std::smatch match;
        if (std::regex_match(line, match, codeRow)) {
            codes->insert(match[1]);
            continue;
        }
        std::string cell = line.substr(2, line.find(" |", 2) - 2);
        for (std::sregex_iterator it(cell.begin(), cell.end(), quoted), end; it != end; ++it)
            options->insert((*it)[1]);
    }
}

TEST(Options, HelpAndTheMakersGuideListTheSame)
{
    std::set<std::string> helpOptions, helpCodes, guideOptions, guideCodes;
    ReadHelp(Help(), &helpOptions, &helpCodes);
    ReadGuide(&guideOptions, &guideCodes);
    EXPECT_EQ(guideOptions, helpOptions);
    EXPECT_EQ(guideCodes, helpCodes);
}
#endif

} // namespace

// The command registry: the order of the keyword list, lookups by length and
// hash in any letter case, the fatal registrations, and the field readers
// on small byte fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "basalt/memory.h"
#include "basalt/text.h"
#include "iscript/uninstall/command.h"
#include "iscript/uninstall/handlers.h"
#include "unit/portable/script_helpers.h"

namespace
{

int CalledHandler;

int HandlerOne(InstallScript *, const char *, int *consumed)
{
    CalledHandler = 1;
    *consumed += 3;
    return 1;
}

int HandlerTwo(InstallScript *, const char *, int *)
{
    CalledHandler = 2;
    return 0;
}

std::vector<std::string> ListedKeywords()
{
    std::vector<std::string> keywords;
    for (const CommandEntry *entry = CommandList(); entry; entry = entry->next)
        keywords.push_back(entry->keyword);
    return keywords;
}

class CommandTest : public EngineTest
{
  protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        CalledHandler = 0;
    }
};

TEST_F(CommandTest, FullTableIsListedByDecreasingLengthLaterFirst)
{
    // Started before the registrations because a shared hash is logged while a keyword is being
    // registered.
    StartLog(DIAG_LOGFILE);
    CommandRegisterAll();
    // Length decides first, then registration order: the 14 characters of UNINSTALL NAME and
    // GRADIENT START follow the 15 of PRODUCT VERSION, and of those two UNINSTALL NAME was
    // registered later. Moving a registration among keywords of equal length changes this table.
    const std::vector<std::string> expected = {"PRODUCT VERSION",
                                               "UNINSTALL NAME",
                                               "GRADIENT START",
                                               "REGISTRY PATH",
                                               "INSTALL NAME",
                                               "INSTALL PATH",
                                               "INSTALL SIZE",
                                               "CREATE GROUP",
                                               "GRADIENT END",
                                               "PRODUCT NAME",
                                               "COMPANY NAME",
                                               "INSTALL DIR",
                                               "SERIAL LIST",
                                               "UPDATE URL",
                                               "LISTSERVER",
                                               "BRAND LIST",
                                               "AGREEMENT",
                                               "FILE LIST",
                                               "REGISTER",
                                               "ADD ITEM",
                                               "INSTALL",
                                               "MESSAGE",
                                               "EXECUTE",
                                               "REFRESH",
                                               "SERIAL",
                                               "WINDOW",
                                               "STRING",
                                               "BREAK",
                                               "DONE",
                                               "FONT",
                                               "TEXT",
                                               "OLE"};
    EXPECT_EQ(ListedKeywords(), expected);
    for (const CommandEntry *entry = CommandList(); entry; entry = entry->next) {
        unsigned int hash;
        QuickHash(entry->keyword, &hash);
        EXPECT_EQ(entry->hash, hash) << entry->keyword;
        EXPECT_EQ(entry->length, (int)strlen(entry->keyword)) << entry->keyword;
    }
    EXPECT_EQ(LogContent().find("Matching quick CRC's"), std::string::npos);
}

TEST_F(CommandTest, LookupMatchesLengthHashAndTextInAnyCase)
{
    CommandRegisterAll();
    // The rows expecting 0 fail for different reasons: PRODUCT VERSIONS has 16 characters against
    // a longest keyword of 15, DONF has the length of DONE but another last letter, and LNSTAIL
    // can be told from INSTALL only by comparing the text.
    struct Case {
        const char *keyword;
        int exists;
    } cases[] = {
        {"COMPANY NAME", 1},
        {"company name", 1},
        {"CoMpAnY nAmE", 1},
        {"OLE", 1},
        {"PRODUCT VERSION", 1},
        {"PRODUCT VERSIONS", 0}, // longer than every keyword: stops at the head
        {"DONEX", 0},            // a keyword plus a character
        {"DON", 0},
        {"DONF", 0},
        {"", 0},
        {"COMPANY\xE9NAME", 0},
        // The first and sixth letters are hashed alike: same length and hash
        // as INSTALL, but another word.
        {"INSTALL", 1},
        {"LNSTAIL", 0},
        {"lnstail", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CommandExists(c.keyword), c.exists) << c.keyword;
}

TEST_F(CommandTest, DispatchCallsTheHandlerFromTheFirstArgumentByte)
{
    CommandRegisterAll();
    char text[] = "Acme Ltd\r\n";
    InstallScript script = {};
    script.scriptText = text;
    script.scriptLength = sizeof text - 1;
    // A start other than 0 shows that dispatch resets the count itself. The handler then takes the
    // 8 characters of the name and the CR, which makes 9, and leaves the LF unread.
    int consumed = 42;
    EXPECT_EQ(CommandDispatch("company name", &script, text, &consumed), 1);
    EXPECT_STREQ(script.companyName, "Acme Ltd");
    EXPECT_EQ(consumed, 9);

    consumed = 42;
    // An unknown keyword still sets the count to 0, so a caller that advances by it stays where it
    // was.
    EXPECT_EQ(CommandDispatch("COMPANY NAMES", &script, "Other\r\n", &consumed), 0);
    EXPECT_EQ(consumed, 0);
    EXPECT_STREQ(script.companyName, "Acme Ltd");
}

TEST_F(CommandTest, EqualLengthsPutTheLaterRegisteredFirst)
{
    CommandRegister("AAAA", HandlerOne);
    CommandRegister("DD", HandlerOne);
    CommandRegister("BBBB", HandlerTwo);
    CommandRegister("CCCCC", HandlerOne);
    EXPECT_EQ(ListedKeywords(), (std::vector<std::string>{"CCCCC", "BBBB", "AAAA", "DD"}));

    InstallScript script = {};
    int consumed = 0;
    EXPECT_EQ(CommandDispatch("bbbb", &script, "", &consumed), 0);
    EXPECT_EQ(CalledHandler, 2);
    EXPECT_EQ(CommandDispatch("aaaa", &script, "", &consumed), 1);
    EXPECT_EQ(CalledHandler, 1);
    EXPECT_EQ(consumed, 3);
}

// '{' is 'A' XOR ':', and the first and sixth characters are hashed with
// the same shift: these keywords share a hash.
TEST_F(CommandTest, SharedHashOfAnotherLengthIsLoggedOnly)
{
    StartLog(DIAG_LOGFILE);
    CommandRegister("ABCDE:", HandlerOne);
    CommandRegister("{BCDE", HandlerTwo);
    EXPECT_EQ(LogContent(), LogLines("Matching quick CRC's (ABCDE:) and ({BCDE)\n"));
    // Both stay registered because their lengths, 6 and 5, still tell them apart. With equal
    // lengths the same clash is fatal.
    EXPECT_EQ(ListedKeywords(), (std::vector<std::string>{"ABCDE:", "{BCDE"}));
}

TEST_F(CommandTest, KeywordOf39CharactersIsAccepted)
{
    // The longest keyword accepted: a 40th character makes the registration fatal.
    std::string keyword(39, 'K');
    CommandRegister(keyword.c_str(), HandlerOne);
    EXPECT_EQ(CommandExists(keyword.c_str()), 1);
}

TEST_F(CommandTest, FatalRegistrationsReportTheirFixedLocation)
{
    struct Case {
        const char *first;
        std::string second;
        std::string report;
    } cases[] = {
        {nullptr, std::string(40, 'K'),
         "ABORT: Command keyword too long (" + std::string(40, 'K') + ") (40 > 40)\n       (command/74)\n"},
        {"DONE", "DONE",
         "Matching quick CRC's (DONE) and (DONE)\n\n\nABORT: Matching lengths failure (4)\n"
         "       (command/87)\n"},
        {"DONE", "done",
         "Matching quick CRC's (DONE) and (done)\n\n\nABORT: Matching lengths failure (4)\n"
         "       (command/87)\n"},
        {"ABCDE:", ":BCDEA",
         "Matching quick CRC's (ABCDE:) and (:BCDEA)\n\n\nABORT: Matching lengths failure (6)\n"
         "       (command/87)\n"},
    };
    for (const Case &c : cases) {
        StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
        if (c.first)
            CommandRegister(c.first, HandlerOne);
        EXPECT_EXIT_LOGGED(CommandRegister(c.second.c_str(), HandlerTwo), ::testing::ExitedWithCode(1), "");
        // No ASSERT here: under Windows the death test's child runs the
        // earlier cases again, and must reach its own.
        std::string log = LogContent();
        std::string expected = LogLines(c.report);
        EXPECT_EQ(log.substr(log.size() > expected.size() ? log.size() - expected.size() : 0), expected)
            << c.second;
        CommandRegistryTeardown();
    }
}

TEST(CommandReaders, ReadFieldCopiesOneFieldAndConsumesItsTerminator)
{
    // start is the offset passed in, offset the one expected back, and fits the return value. A
    // field too long for its destination is cut but consumed whole: with size 4, "abcdefgh" and
    // its CR leave "abc" and offset 9.
    struct Case {
        const char *name;
        std::string text; // the whole script text: its end is the end of the string
        int start;
        int size;
        std::string field;
        int offset;
        int fits;
    } cases[] = {
        {"ended by CR", "Acme\r\n", 0, 160, "Acme", 5, 1},
        {"tab separator", "Acme\tTool\r\n", 5, 160, "Tool", 10, 1},
        {"0x00 separator", std::string("Acme\0Tool\r\n", 11), 5, 160, "Tool", 10, 1},
        {"0x00 ends a field and is consumed", std::string("Acme\0Tool", 9), 0, 160, "Acme", 5, 1},
        {"control byte", "\x01rest", 0, 160, "", 1, 1},
        {"empty field between two 0x00", std::string("\0\0x", 3), 1, 160, "", 2, 1},
        {"accented letter ends it", "Caf\xE9 Bar", 0, 160, "Caf", 4, 1},
        {"blank and 0x7F belong", " a~\x7F\x1F", 0, 160, " a~\x7F", 5, 1},
        {"at the end of the text", "", 0, 160, "", 0, 1},
        {"the text's end is never consumed", "abc", 0, 160, "abc", 3, 1},
        {"longer than the destination", "abcdefgh\r", 0, 4, "abc", 9, 0},
        {"exactly fits", "abc\r", 0, 4, "abc", 4, 1},
    };
    for (const Case &c : cases) {
        char destination[200];
        // The filler reaches beyond the largest size used, 160, so the byte just past the given
        // size shows whether the reader wrote too far.
        memset(destination, '#', sizeof destination);
        int offset = c.start;
        const char *end = c.text.data() + c.text.size();
        EXPECT_EQ(ReadField(c.text.data(), end, destination, c.size, &offset), c.fits) << c.name;
        EXPECT_EQ(std::string(destination), c.field) << c.name;
        EXPECT_EQ(offset, c.offset) << c.name;
        EXPECT_EQ(destination[c.size], '#') << c.name;
    }
}

TEST(CommandReaders, CommandCutOffByTheEndReadsEmptyFields)
{
    const char text[] = "one\ttwo";
    char field[16];
    int offset = 0;
    // The offset goes to 4 after the first field and 7 after the second, then stays there. The
    // last two reads must still overwrite the buffer, or "two" would show up again.
    const char *expected[] = {"one", "two", "", ""};
    for (const char *value : expected) {
        ReadField(text, text + sizeof text - 1, field, sizeof field, &offset);
        EXPECT_STREQ(field, value);
    }
    EXPECT_EQ(offset, 7);
}

TEST(CommandReaders, CountInFieldAndSkipLineStopWithoutConsuming)
{
    struct Count {
        std::string text;
        int start;
        int counted;
        int offset;
    } counts[] = {
        {"a,b,c\r\n", 0, 2, 5},
        {"x\ta,b", 2, 1, 5},
        {",,", 0, 2, 2},
        {"", 0, 0, 0},
        {"name\r", 0, 0, 4},
        // The file list runs over bytes 0x80..0xFF to the first control byte.
        {"a,b\xE9,c\x01,d", 0, 2, 6},
    };
    for (const Count &c : counts) {
        int count = 1, offset = c.start;
        EXPECT_EQ(CountInField(c.text.c_str(), ',', &count, &offset), 1);
        EXPECT_EQ(count, 1 + c.counted) << c.text;
        EXPECT_EQ(offset, c.offset) << c.text;
    }

    struct Skip {
        std::string text;
        int start;
        int offset;
    } skips[] = {
        {"abc\t\x01\xE9"
         "def\rxyz",
         0, 9},
        {"abc\nxyz", 1, 3},
        {"abc", 0, 3},
        {"\r\n", 0, 0},
    };
    for (const Skip &s : skips) {
        int offset = s.start;
        EXPECT_EQ(SkipLine(nullptr, s.text.c_str(), &offset), 1);
        EXPECT_EQ(offset, s.offset) << s.text;
    }
}

} // namespace

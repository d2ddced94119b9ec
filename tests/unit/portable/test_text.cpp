// Text utilities: bounded copies and formatting, the letter rule of the
// comparisons and searches, the keyword hash, the argument skipper, the
// leading number, and the pointer checks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>

#include "basalt/diag.h"
#include "basalt/text.h"
#include "unit/portable/log_capture.h"

namespace
{

const int UNTOUCHED = '#';

TEST(Text, LengthCopyAppend)
{
    char buffer[16];
    EXPECT_EQ(TextLength(""), 0);
    EXPECT_EQ(TextLength("Uninstall"), 9);
    EXPECT_EQ(TextCopy(buffer, "Tide"), 1);
    EXPECT_EQ(TextAppend(buffer, "mark"), 1);
    EXPECT_STREQ(buffer, "Tidemark");
    EXPECT_EQ(TextAppend(buffer, ""), 1);
    EXPECT_STREQ(buffer, "Tidemark");
}

TEST(Text, CopyBounded)
{
    struct Case {
        const char *source;
        int size;
        const char *copied;
        int result;
    } cases[] = {
        {"abc", 4, "abc", 1}, {"abcd", 4, "abc", 0}, {"abcdefgh", 4, "abc", 0},
        {"", 4, "", 1},       {"", 1, "", 1},        {"a", 1, "", 0},
    };
    for (const Case &c : cases) {
        char buffer[8];
        std::memset(buffer, UNTOUCHED, sizeof buffer);
        EXPECT_EQ(TextCopyBounded(buffer, c.source, c.size), c.result) << c.source << " / " << c.size;
        EXPECT_STREQ(buffer, c.copied);
        EXPECT_EQ(buffer[c.size], UNTOUCHED) << "written past the size";
    }
    char buffer[2] = {UNTOUCHED, UNTOUCHED};
    EXPECT_EQ(TextCopyBounded(buffer, "", 0), 0);
    EXPECT_EQ(buffer[0], UNTOUCHED);
}

TEST(Text, AppendBounded)
{
    struct Case {
        const char *start;
        const char *source;
        int size;
        const char *result;
        int fitted;
    } cases[] = {
        {"ab", "cd", 5, "abcd", 1}, {"ab", "cd", 4, "abc", 0}, {"ab", "cd", 3, "ab", 0},
        {"ab", "", 3, "ab", 1},     {"", "xyz", 4, "xyz", 1},
    };
    for (const Case &c : cases) {
        char buffer[8];
        std::memset(buffer, UNTOUCHED, sizeof buffer);
        std::strcpy(buffer, c.start);
        EXPECT_EQ(TextAppendBounded(buffer, c.source, c.size), c.fitted) << c.start << "+" << c.source;
        EXPECT_STREQ(buffer, c.result);
        EXPECT_EQ(buffer[c.size], UNTOUCHED) << "written past the size";
    }
    // A destination already filling its size without a terminator is left alone.
    char full[6] = {'a', 'b', 'c', 'd', UNTOUCHED, 0};
    EXPECT_EQ(TextAppendBounded(full, "x", 4), 0);
    EXPECT_STREQ(full, "abcd#");
}

TEST(Text, FormatIsBoundedAndTerminated)
{
    struct Case {
        int size;
        const char *result;
        int whole;
    } cases[] = {{7, "12-ab!", 1}, {8, "12-ab!", 1}, {6, "12-ab", 0}, {2, "1", 0}, {1, "", 0}};
    for (const Case &c : cases) {
        char buffer[10];
        std::memset(buffer, UNTOUCHED, sizeof buffer);
        EXPECT_EQ(TextFormat(buffer, c.size, "%d-%s!", 12, "ab"), c.whole) << c.size;
        EXPECT_STREQ(buffer, c.result);
        EXPECT_EQ(buffer[c.size], UNTOUCHED);
    }
}

// UTF-8 texts cut to a buffer end before the character that would not fit
// whole; bytes of a legacy code page are cut as they stand.
TEST(Text, CutsEndOnWholeCharacters)
{
    const char *jose = "Jos\xC3\xA9!";
    const char *tanaka = "\xE7\x94\xB0\xE4\xB8\xAD";
    const char *smile = "\xF0\x9F\x98\x80x";
    struct Case {
        const char *source;
        int size;
        const char *copied;
        int result;
    } cases[] = {
        {jose, 5, "Jos", 0},
        {jose, 6, "Jos\xC3\xA9", 0},
        {jose, 7, jose, 1},
        {tanaka, 3, "", 0},
        {tanaka, 4, "\xE7\x94\xB0", 0},
        {tanaka, 6, "\xE7\x94\xB0", 0},
        {smile, 4, "", 0},
        {smile, 5, "\xF0\x9F\x98\x80", 0},
        {"caf\xE9 au lait", 5, "caf\xE9", 0}, // Windows-1252: the cut follows a whole character
        {"\xC3\xA9\xC3\xA9", 4, "\xC3\xA9", 0},
    };
    for (const Case &c : cases) {
        char buffer[8];
        std::memset(buffer, UNTOUCHED, sizeof buffer);
        EXPECT_EQ(TextCopyBounded(buffer, c.source, c.size), c.result) << c.source << " / " << c.size;
        EXPECT_STREQ(buffer, c.copied) << c.source << " / " << c.size;
        EXPECT_EQ(buffer[c.size], UNTOUCHED) << "written past the size";

        std::memset(buffer, UNTOUCHED, sizeof buffer);
        buffer[0] = 0;
        EXPECT_EQ(TextAppendBounded(buffer, c.source, c.size), c.result) << c.source << " / " << c.size;
        EXPECT_STREQ(buffer, c.copied) << c.source << " / " << c.size;

        // What printf cut is gone: a sequence open at the end is dropped.
        if (c.source != std::string("caf\xE9 au lait")) {
            std::memset(buffer, UNTOUCHED, sizeof buffer);
            EXPECT_EQ(TextFormat(buffer, c.size, "%s", c.source), c.result) << c.source << " / " << c.size;
            EXPECT_STREQ(buffer, c.copied) << c.source << " / " << c.size;
            EXPECT_EQ(buffer[c.size], UNTOUCHED) << "written past the size";
        }
    }
}

// Names as Windows compares them: whole characters of every script in any
// letter case; ASCII and bytes that are no UTF-8 keep the letter rule.
TEST(Text, AnyCaseComparesWholeCharacters)
{
    struct Case {
        const char *a;
        const char *b;
        int equal;
    } cases[] = {
        {"c:\\users\\\xC3\xA9lodie\\", "C:\\Users\\\xC3\x89LODIE\\", 1},
        {"\xD0\x90\xD0\xBA\xD0\xBC\xD0\xB5", "\xD0\xB0\xD0\x9A\xD0\x9C\xD0\x95", 1}, // Cyrillic Akme
        {"\xCE\xA3\xCE\xB9", "\xCF\x83\xCE\x99", 1},                                 // Greek Si
        {"\xE7\x94\xB0\xE4\xB8\xAD", "\xE7\x94\xB0\xE4\xB8\xAD", 1},
        {"\xC3\xA9", "e", 0},
        {"Stra\xC3\x9F"
         "e",
         "STRASSE", 0}, // one character is never two
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89t", 0},
        {"Install Path", "INSTALL path", 1},
        {"prod\\\xC3\xA9t\xC3\xA9", "PROD\\\xC3\x89T\xC3\x89", 1}, // ASCII, then beyond
        {"prod\\\xC3\xA9", "prud\\\xC3\xA9", 0},
        {"[", "{", 0},
        {"\xE9", "\xE9", 1},
        {"\xE9", "\xC9", 0},
        {"", "", 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TextEqualAnyCase(c.a, c.b), c.equal) << c.a << " ~ " << c.b;
        EXPECT_EQ(TextEqualAnyCase(c.b, c.a), c.equal) << c.b << " ~ " << c.a;
    }
    struct Prefix {
        const char *text;
        const char *prefix;
        int starts;
    } prefixes[] = {
        {"C:\\USERS\\\xC3\x89LODIE\\Documents\\", "c:\\users\\\xC3\xA9lodie\\", 1},
        {"c:\\users\\\xC3\xA9lodie2\\", "C:\\Users\\\xC3\x89lodie\\", 0},
        {"C:\\Users\\", "C:\\Users\\\xC3\x89lodie\\", 0},
        {"C:\\PROGRAM FILES\\Tidemark\\", "c:\\program files\\", 1},
        {"C:\\Program Files\\", "C:\\Program Files\\Common Files\\", 0},
        {"abc", "", 1},
        {"C:\\Users\\\xC3\x89lodie\\", "c:\\USERS\\", 1},
        {"C:\\Users\\\xC3\x89lodie\\", "c:\\users\\\xC3\xA9", 1},
        {"C:\\Users\\", "C:\\Users\\\xC3\x89", 0},
        {"D:\\Users\\\xC3\x89lodie\\", "C:\\Users\\\xC3\x89", 0},
    };
    for (const Prefix &c : prefixes)
        EXPECT_EQ(TextStartsAnyCase(c.text, c.prefix), c.starts) << c.text << " / " << c.prefix;
}

TEST(Text, EqualityAndTheLetterRule)
{
    struct Case {
        const char *a;
        const char *b;
        int exact;
        int noCase;
    } cases[] = {
        {"", "", 1, 1},      {"A", "a", 0, 1},       {"Install Path", "INSTALL path", 0, 1},
        {"[", "{", 0, 0},    {"@", "`", 0, 0},       {"]", "}", 0, 0},
        {"1", "\x11", 0, 0}, {"\xE9", "\xE9", 1, 1}, {"\xE9", "\xC9", 0, 0},
        {"abc", "ab", 0, 0}, {"ab", "abc", 0, 0},    {"same", "same", 1, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TextEqual(c.a, c.b), c.exact) << c.a << " ~ " << c.b;
        EXPECT_EQ(TextEqualNoCase(c.a, c.b), c.noCase) << c.a << " ~ " << c.b;
        EXPECT_EQ(TextEqualNoCase(c.b, c.a), c.noCase) << c.b << " ~ " << c.a;
    }
}

TEST(Text, EqualNComparesExactlyCountPositions)
{
    struct Case {
        const char *a;
        const char *b;
        int count;
        int exact;
        int noCase;
    } cases[] = {
        {"abcX", "abcY", 3, 1, 1}, {"abcX", "abcY", 4, 0, 0}, {"ABCx", "abcY", 3, 0, 1},
        {"x", "y", 0, 1, 1},       {"x", "y", -2, 1, 1},      {"ab", "abc", 3, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TextEqualN(c.a, c.b, c.count), c.exact) << c.a << " / " << c.b << " / " << c.count;
        EXPECT_EQ(TextEqualNNoCase(c.a, c.b, c.count), c.noCase) << c.a << " / " << c.b << " / " << c.count;
    }
}

TEST(Text, Searches)
{
    struct Case {
        const char *text;
        const char *pattern;
        int exactAt; // -1: not found
        int noCaseAt;
    } cases[] = {
        {"uninst.exe -Spawn -APPEND", "-append", -1, 18},
        {"x", "", 0, 0},
        {"", "", -1, -1},
        {"", "a", -1, -1},
        {"abab", "ab", 0, 0},
        {"xaBab", "ab", 3, 1},
        {"ab", "abc", -1, -1},
        {"[Rename]\n[rename]\r\n", "[Rename]\r\n", -1, 9},
        {"\xE9t\xC9", "\xC9", 2, 2},
    };
    for (const Case &c : cases) {
        const char *position = c.text;
        EXPECT_EQ(FindText(c.text, c.pattern, &position), c.exactAt >= 0) << c.text << " / " << c.pattern;
        EXPECT_EQ(position, c.exactAt >= 0 ? c.text + c.exactAt : nullptr);
        position = c.text;
        EXPECT_EQ(FindTextNoCase(c.text, c.pattern, &position), c.noCaseAt >= 0)
            << c.text << " / " << c.pattern;
        EXPECT_EQ(position, c.noCaseAt >= 0 ? c.text + c.noCaseAt : nullptr);
    }
}

TEST(Text, FindCharNeverFindsTheTerminator)
{
    const char *text = "a:b:c";
    const char *position = nullptr;
    EXPECT_EQ(FindChar(text, ':', &position), 1);
    EXPECT_EQ(position, text + 1);
    EXPECT_EQ(FindChar(text, 'z', &position), 0);
    EXPECT_EQ(position, nullptr);
    position = text;
    EXPECT_EQ(FindChar(text, 0, &position), 0);
    EXPECT_EQ(position, nullptr);
    EXPECT_EQ(FindChar("x\xE9", 0xE9, &position), 1);
    EXPECT_EQ(FindChar("", 'a', &position), 0);
}

TEST(Text, QuickHash)
{
    struct Case {
        const char *text;
        unsigned int hash;
    } cases[] = {
        {"", 0},     {"DONE", 0x0459E7C4}, {"done", 0x0459E7C4},  {"DoNe", 0x0459E7C4},
        {"A", 0x41}, {"\x80", 0xFFFFFF80}, {"a\x80", 0xFFFFC041}, {"[", 0x5B},
        {"{", 0x7B},
    };
    for (const Case &c : cases) {
        unsigned int hash = 0xDEADBEEF;
        EXPECT_EQ(QuickHash(c.text, &hash), 1);
        EXPECT_EQ(hash, c.hash) << c.text;
    }
    // The sixth character is folded in unshifted, like the first.
    unsigned int five = 0;
    unsigned int six = 0;
    QuickHash("ABCDE", &five);
    QuickHash("ABCDEF", &six);
    EXPECT_EQ(six, five ^ 'F');
}

TEST(Text, SkipArguments)
{
    struct Case {
        const char *text;
        int number;
        int at; // -1: null
        int count;
    } cases[] = {
        {"\"C:\\Program Files\\uninst.exe\"  -x y", 1, 31, 1},
        {"\"C:\\Program Files\\uninst.exe\"  -x y", 2, 34, 2},
        {"C:\\uninst.exe", 1, -1, 0},
        {"C:\\uninst.exe   ", 1, -1, 0},
        {"C:\\uninst.exe\xE9x", 1, 14, 1},
        {"  prog\t-Spawn", 1, 7, 1},
        {"  abc", 0, 2, 0},
        {"", 0, 0, 0},
        {"   ", 0, 3, 0},
        {"prog \"a b\" c", 2, 11, 2},
        {"prog \"a b\"", 2, -1, 1},
        {"prog a b c", 5, -1, 3},
    };
    for (const Case &c : cases) {
        int count = -1;
        const char *found = SkipArguments(c.text, c.number, &count);
        EXPECT_EQ(found, c.at >= 0 ? c.text + c.at : nullptr) << c.text << " #" << c.number;
        EXPECT_EQ(count, c.count) << c.text << " #" << c.number;
        EXPECT_EQ(SkipArguments(c.text, c.number, nullptr), found);
    }
}

TEST(Text, NextArgument)
{
    struct Case {
        const char *text;
        int size;
        int start;
        const char *word;
        int end; // -1: null
        int fits;
    } cases[] = {
        {"  -log x", 32, 2, "-log", 6, 1},
        {"\t\"C:\\a b\\x.log\" y", 32, 1, "C:\\a b\\x.log", 15, 1},
        {"-log=\"C:\\a b\"\ty", 32, 0, "-log=C:\\a b", 13, 1},
        {"\"\" y", 32, 0, "", 2, 1},
        {"abcdef", 4, 0, "abc", 6, 0},
        {"abc", 4, 0, "abc", 3, 1},
        {"caf\xE9 x", 32, 0, "caf\xE9", 4, 1},
        {"   ", 32, 3, "", -1, 1},
        {"", 32, 0, "", -1, 1},
    };
    for (const Case &c : cases) {
        char word[32] = "unchanged";
        const char *start = nullptr;
        int fits = -1;
        const char *end = NextArgument(c.text, &start, word, c.size, &fits);
        EXPECT_EQ(end, c.end >= 0 ? c.text + c.end : nullptr) << c.text;
        EXPECT_EQ(start, c.text + c.start) << c.text;
        if (c.end >= 0) {
            EXPECT_STREQ(word, c.word) << c.text;
            EXPECT_EQ(fits, c.fits) << c.text;
        }
    }
}

TEST(Text, LeadingNumber)
{
    std::string zeros(85, '0');
    std::string cutRun = zeros + "12";
    struct Case {
        const char *text;
        int value;
    } cases[] = {
        {"42abc", 42}, {"007", 7},   {"2147483647", 2147483647}, {"abc", 0}, {" 42", 0}, {"+4", 0}, {"-4", 0},
        {"", 0},       {nullptr, 0}, {cutRun.c_str(), 0}, // only the first 79 digits are converted
    };
    for (const Case &c : cases)
        EXPECT_EQ(LeadingNumber(c.text), c.value) << (c.text ? c.text : "(null)");
}

class TextPointers : public LoggedTest
{
};

TEST_F(TextPointers, NullArgumentsEndWithTheAssertionReport)
{
    char buffer[8] = "";
    const char *position = nullptr;
    unsigned int hash = 0;
    const std::function<void()> calls[] = {
        [] { TextLength(nullptr); },
        [&] { TextCopy(buffer, nullptr); },
        [&] { TextCopy(nullptr, "x"); },
        [&] { TextAppend(buffer, nullptr); },
        [&] { TextCopyBounded(nullptr, "x", 4); },
        [&] { TextAppendBounded(buffer, nullptr, 4); },
        [&] { TextFormat(nullptr, 4, "x"); },
        [] { TextEqual("x", nullptr); },
        [] { TextEqualNoCase(nullptr, "x"); },
        [] { TextEqualN("x", nullptr, 1); },
        [] { TextEqualNNoCase(nullptr, "x", 1); },
        [] { TextEqualAnyCase(nullptr, "x"); },
        [] { TextStartsAnyCase("x", nullptr); },
        [&] { FindChar(nullptr, 'x', &position); },
        [&] { FindText("x", nullptr, &position); },
        [] { FindTextNoCase("x", "x", nullptr); },
        [&] { QuickHash(nullptr, &hash); },
        [] { QuickHash("x", nullptr); },
        [] { SkipArguments(nullptr, 1, nullptr); },
    };
    const std::regex report("\n\nASSERT:Pointer is NULL\\.\\.\\.\n       \\(text/[0-9]+\\)\n");
    for (size_t i = 0; i < sizeof calls / sizeof calls[0]; i++) {
        StartLog(DIAG_NO_MESSAGE_BOX | DIAG_LOGFILE);
        EXPECT_EXIT_LOGGED(calls[i](), ::testing::ExitedWithCode(1), "") << "call " << i;
        std::string content = LogContent();
        std::string lines;
        for (char c : content)
            if (c != '\r')
                lines += c;
        EXPECT_TRUE(std::regex_match(lines, report)) << "call " << i << ": " << content;
    }
}

} // namespace

// The version file: records of tagged fields found anywhere in a response,
// field limits and bytes that end a field, and version numbers compared as
// decimal fractions.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "iscript/uninstall/update/update.h"
#include "log_capture.h"

namespace
{

const char KEY[] = "Brightwater Labs Tidemark Notes";
const std::string HttpHeader = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

// The tag is added as a separate char: written in one literal, a digit after \x16 would be read as
// part of the hex escape.
std::string Tag(char tag, const std::string &field = "")
{
    return std::string("\x16") + tag + field + "\r\n";
}

// The '0' tag must come last, because a record without it is not accepted.
std::string Record(const std::string &name, const std::string &version, const std::string &page,
                   const std::string &download)
{
    return Tag('1', name) + Tag('2', version) + Tag('3', page) + Tag('4', download) + Tag('0');
}

class VersionFile : public LoggedTest
{
  protected:
    int Scan(const std::string &text)
    {
        record = VersionRecord();
        // Fills the record with '#', so a field that the scanner leaves unwritten cannot pass for
        // an empty one.
        std::memset(&record, '#', sizeof record);
        return ScanVersionFile(text.c_str(), KEY, &record);
    }
    VersionRecord record;
};

TEST_F(VersionFile, TheProductsRecordAfterTheHttpHeader)
{
    std::string text = HttpHeader +
                       Record("Other Maker Other Product", "9.0", "http://other/", "http://other/x") +
                       Record("brightwater labs TIDEMARK notes", "1.6b", "http://tidemark.example/",
                              "http://dl.example/tidemark/setup.exe");
    ASSERT_EQ(Scan(text), 1);
    EXPECT_STREQ(record.name, "brightwater labs TIDEMARK notes");
    EXPECT_STREQ(record.newVersionText, "1.6");
    EXPECT_DOUBLE_EQ(record.versionNumber, 1.6);
    EXPECT_STREQ(record.webPageUrl, "http://tidemark.example/");
    EXPECT_STREQ(record.downloadUrl, "http://dl.example/tidemark/setup.exe");
}

// A record's missing field is missing, never the previous record's: another
// product's download and version are not offered as this one's.
TEST_F(VersionFile, ARecordStartsEmpty)
{
    std::string other = Record("Other", "2.0", "http://other/", "http://other/setup.exe");
    struct Case {
        const char *what;
        std::string own;
        const char *version, *page, *download;
        double number;
    } cases[] = {
        {"no field", Tag('1', KEY) + Tag('0'), "", "", "", 0.0},
        {"the version only", Tag('1', KEY) + Tag('2', "1.7") + Tag('0'), "1.7", "", "", 1.7},
        {"the download only", Tag('1', KEY) + Tag('4', "http://dl.example/setup.exe") + Tag('0'), "", "",
         "http://dl.example/setup.exe", 0.0},
        {"every field", Record(KEY, "1.8", "http://t/", "http://t/setup.exe"), "1.8", "http://t/",
         "http://t/setup.exe", 1.8},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(Scan(other + c.own), 1) << c.what;
        EXPECT_STREQ(record.name, KEY) << c.what;
        EXPECT_STREQ(record.newVersionText, c.version) << c.what;
        EXPECT_STREQ(record.webPageUrl, c.page) << c.what;
        EXPECT_STREQ(record.downloadUrl, c.download) << c.what;
        EXPECT_DOUBLE_EQ(record.versionNumber, c.number) << c.what;
    }
}

// Byte 0x7F stays in the field, while 0x01 and 0xE9 end it. What follows the ending byte, here "
// junk", is skipped up to the next 0x16.
TEST_F(VersionFile, FieldsEndAtBytesOutsidePrintableAscii)
{
    // 0xE9 ends the version field; the scan skips it and goes on.
    std::string text = Tag('1', KEY) +
                       "\x16"
                       "21.7\xE9 junk\x16"
                       "3http://page/\x7F!\x01" +
                       Tag('0');
    ASSERT_EQ(Scan(text), 1);
    EXPECT_STREQ(record.newVersionText, "1.7");
    EXPECT_STREQ(record.webPageUrl, "http://page/\x7F!");
    // Tags follow each other without line ends too.
    ASSERT_EQ(Scan(std::string("\x16") + "1" + KEY +
                   "\x16"
                   "22.5\x16"
                   "0"),
              1);
    // The 0x16 of the next tag ends the version field by itself.
    EXPECT_DOUBLE_EQ(record.versionNumber, 2.5);
}

TEST_F(VersionFile, FailsWithoutAMatchingRecord)
{
    const std::string cases[] = {
        "",
        HttpHeader + "no tags at all",
        Record("Brightwater Labs", "1.6", "p", "d"),
        Tag('1', KEY) + Tag('2', "1.6"),          // no '0'
        Tag('1', KEY) + Tag('2', "1.6") + "\x16", // 0x16 as the last byte
        Tag('1', KEY) + Tag('2', std::string(80, '1')) + Tag('0'),
        Tag('1', std::string(320, 'n')) + Tag('0'),
        Tag('1', KEY) + Tag('4', std::string(320, 'u')) + Tag('0'),
        Tag('1', KEY) + Tag('x', std::string(320, 'u')) + Tag('0'),
    };
    for (const std::string &text : cases)
        EXPECT_EQ(Scan(text), 0) << text.substr(0, 60);
}

// "1." and 77 digits make 79 characters; with the ending zero that fills 80 bytes, and the 319
// characters fill 320. One more character in the version or download fails in the test above.
TEST_F(VersionFile, LongestFieldsFit)
{
    std::string text = Tag('1', KEY) + Tag('2', "1." + std::string(77, '5')) +
                       Tag('3', std::string(319, 'w')) + Tag('4', std::string(319, 'd')) + Tag('0');
    ASSERT_EQ(Scan(text), 1);
    EXPECT_EQ(std::strlen(record.newVersionText), 79u);
    EXPECT_EQ(std::strlen(record.webPageUrl), 319u);
    EXPECT_EQ(std::strlen(record.downloadUrl), 319u);
}

// An unknown tag is logged with its text and the record goes on, so a file with added fields can
// still be read.
TEST_F(VersionFile, UnknownTagsAreReadAndLogged)
{
    StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
    ASSERT_EQ(Scan(Tag('1', KEY) + Tag('9', "extra field") + Tag('2', "1.6") + Tag('0')), 1);
    EXPECT_DOUBLE_EQ(record.versionNumber, 1.6);
    EXPECT_EQ(LogContent(), LogLines("Unknown 'extra field'\n"));
}

TEST_F(VersionFile, TheInstallersSha256IsTheRecordsOwn)
{
    const std::string hex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    std::string upper = hex;
    for (char &c : upper)
        c = char(std::toupper((unsigned char)c));
    struct Case {
        const char *what;
        std::string text;
        const char *sha256;
    } cases[] = {
        {"given", Tag('1', KEY) + Tag('2', "1.6") + Tag('5', hex) + Tag('0'), hex.c_str()},
        {"in upper case", Tag('1', KEY) + Tag('5', upper) + Tag('0'), hex.c_str()},
        {"none", Tag('1', KEY) + Tag('2', "1.6") + Tag('0'), ""},
        {"another record's", Tag('1', "Other") + Tag('5', hex) + Tag('0') + Tag('1', KEY) + Tag('0'), ""},
        {"after the match", Tag('1', KEY) + Tag('0') + Tag('1', "Other") + Tag('5', hex) + Tag('0'), ""},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(Scan(c.text), 1) << c.what;
        EXPECT_STREQ(record.installerSha256, c.sha256) << c.what;
    }
}

TEST_F(VersionFile, ASha256ThatIsNoneMakesTheRecordUnusable)
{
    // A damaged or foreign value is never taken as "no value".
    const std::string cases[] = {
        std::string(63, 'a'),
        std::string(65, 'a'),
        std::string(63, 'a') + "g",
        std::string(63, 'a') + " ",
        "",
    };
    for (const std::string &field : cases)
        EXPECT_EQ(Scan(Tag('1', KEY) + Tag('5', field) + Tag('0')), 0) << field;
}

// Five bytes hold four characters and the zero. On success the position rests on the byte that
// ended the field; on failure it stays at the start and the buffer is emptied.
TEST(ReadVersionField, StopsAtTheFirstOtherByteAndKeepsTheLimit)
{
    char buffer[5];
    const char *text = "abcd\r\nrest";
    const char *position = text;
    EXPECT_EQ(ReadVersionField(&position, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(position, text + 4);
    text = "abcde";
    position = text;
    EXPECT_EQ(ReadVersionField(&position, buffer, sizeof buffer), 0);
    EXPECT_EQ(position, text);
    EXPECT_STREQ(buffer, "");
}

// The text is cut at the first byte that is neither digit nor dot, but the number ends before a
// second dot: "1.2.3 beta" leaves "1.2.3" and 1.2. Text without a leading number still returns 1,
// with 0.0.
TEST(ParseVersionNumber, LeadingDigitsAndDotsCutInPlace)
{
    struct Case {
        const char *text;
        double number;
        const char *cut;
    } cases[] = {
        {"1.53", 1.53, "1.53"}, {"1.53b", 1.53, "1.53"}, {"1.2.3 beta", 1.2, "1.2.3"},
        {"1.10", 1.1, "1.10"},  {"v1.6", 0.0, ""},       {"", 0.0, ""},
        {"..", 0.0, ".."},
    };
    for (const Case &c : cases) {
        // A writable copy, since the parser cuts its argument in place.
        char text[SCRIPT_FIELD_SIZE];
        std::strcpy(text, c.text);
        // Starts at -1 so that a result of 0.0 proves the parser wrote it.
        double number = -1;
        EXPECT_EQ(ParseVersionNumber(&number, text), 1);
        EXPECT_DOUBLE_EQ(number, c.number) << c.text;
        EXPECT_STREQ(text, c.cut) << c.text;
    }
}

// "1.10" is read as 1.1 and so counts as older than "1.9". Equal versions are not less, so neither
// is newer than the other.
TEST(ParseVersionNumber, VersionsCompareAsDecimalFractions)
{
    auto number = [](const char *text) {
        char copy[SCRIPT_FIELD_SIZE];
        std::strcpy(copy, text);
        double value;
        ParseVersionNumber(&value, copy);
        return value;
    };
    EXPECT_LT(number("1.53"), number("1.6"));
    EXPECT_LT(number("1.10"), number("1.9"));
    EXPECT_FALSE(number("1.53") < number("1.53"));
}

} // namespace

// The report's wire read back by its own module: a whole report from the
// program's builder, framed and read again field by field (its legacy code
// page's bytes kept); each fault of a frame or of its records found for what
// it is; the six-bit text's reading; the report id's text.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "iscript/program.h"
#include "iscript/uninstall/register/register.h"
#include "unit/portable/log_capture.h"
#include "wire/wire.h"
#ifndef _WIN32
#include "support/host/host_doubles.h"
#endif

namespace
{

std::string R(int code, const std::string &value)
{
    char head[8];
    std::snprintf(head, sizeof head, "\x02%.3d", code);
    return head + value;
}

// A body of the report's bytes as the program sends it: scrambled and framed.
std::string Frame(std::string report, const char *version = "1.53")
{
    ScrambleReport((unsigned char *)&report[0], (int)report.size());
    std::string frame(2 * report.size() + 64, '\0');
    int length = 0;
    EXPECT_EQ(BuildFrameBody((const unsigned char *)report.data(), (int)report.size(), version, &frame[0],
                             (int)frame.size(), &length),
              1);
    frame.resize((size_t)length);
    return frame;
}

// The records that every report carries, as a minimal report.
const std::string Always = R(0, "v1.53 (Release)") + R(1, "Installer") + R(300, "0.0.0.0") +
                           R(306, "640,480") + R(307, "8") + R(310, "Unknown") + R(311, "1k") + R(312, "1k") +
                           R(400, "No") + R(401, "0");

int Read(const std::string &body, std::string *report = nullptr, FrameContent *content = nullptr)
{
    FrameContent own;
    unsigned char buffer[REPORT_BUFFER_SIZE];
    int problem = -1;
    int read =
        ReadFrame(body.data(), (int)body.size(), content ? content : &own, buffer, sizeof buffer, &problem);
    EXPECT_EQ(read, problem == FRAME_GOOD);
    if (read && report)
        report->assign((const char *)buffer, (size_t)(content ? content : &own)->reportLength);
    return problem;
}

std::map<int, std::string> Records(const std::string &report)
{
    std::map<int, std::string> records;
    ReportRecord record;
    for (int at = 0;
         NextReportRecord((const unsigned char *)report.data(), (int)report.size(), &at, &record);)
        records[record.code] = std::string((const char *)record.value, (size_t)record.length);
    return records;
}

#ifndef _WIN32
TEST(Wire, TheProgramsReportReadsBackFieldByField)
{
    HostDoublesReset();
    InstallScript script = {};
    script.mode = MODE_REGISTER_APP;
    std::strcpy(script.text, "REG");
    std::strcpy(script.companyName, "Brightwater Labs");
    std::strcpy(script.productName, "Tidemark Notes");
    std::strcpy(script.productVersion, "2.1");
    std::strcpy(script.listServerText, "news");
    std::strcpy(script.listServerText2, "tips");
    script.listServerValue = 7;
    UserProfile profile;
    ProfileClear(&profile);
    profile.listServer = LIST_YES;
    struct Answer {
        int code;
        const char *typed;  // UTF-8, as the form keeps it
        const char *legacy; // Windows-1252, as the report carries it
    } answers[] = {
        {200, "Jos\xC3\xA9", "Jos\xE9"},
        {201, "M\xC3\xBCller", "M\xFCller"},
        {202, "1 Rue de l'\xC3\x89glise", "1 Rue de l'\xC9glise"},
        {203,
         "K\xC3\xB8"
         "benhavn",
         "K\xF8"
         "benhavn"},
        {204, "\xC3\x8Ele", "\xCEle"},
        {205,
         "Espa\xC3\xB1"
         "a",
         "Espa\xF1"
         "a"},
        {206, "28001", "28001"},
        {207, "jose@mail.example", "jose@mail.example"},
        {208, "+34 91 000", "+34 91 000"},
        {209, "Caf\xC3\xA9 \xE2\x82\xAC", "Caf\xE9 \x80"},
        {210, "30 to 34", "30 to 34"},
    };
    for (const Answer &answer : answers)
        for (const ProfileField &field : ProfileFields)
            if (field.reportCode == answer.code)
                std::strcpy(ProfileText(&profile, &field), answer.typed);
    HostMachine = {};
    std::strcpy(HostMachine.host.name, "harbour-pc");
    HostMachine.screenWidth = 800;
    HostMachine.screenHeight = 600;
    HostMachine.bitsPerPixel = 24;
    HostMachine.physicalMemory = 65536ul * 1024;
    HostMachine.pageFile = 32768ul * 1024;
    HostRegistrySetString(REG_ROOT_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                          "RegisteredOwner", "Jos\xC3\xA9");

    char buffer[REPORT_BUFFER_SIZE];
    int length = 0;
    const char id[] = "00112233445566778899AABBCCDDEEFF";
    BuildReport(&script, &profile, "Tidemark Notes 2.1", id, buffer, sizeof buffer, &length);
    std::string report;
    FrameContent content;
    ASSERT_EQ(Read(Frame(std::string(buffer, (size_t)length)), &report, &content), FRAME_GOOD);
    EXPECT_STREQ(content.version, "1.53");
    EXPECT_EQ(report, std::string(buffer, (size_t)length));

    std::map<int, std::string> expected = {
        {0, "v1.53 (Release)"},
        {1, "Application"},
        {2, "Tidemark Notes 2.1"},
        {100, "REG"},
        {101, "Brightwater Labs"},
        {102, "Tidemark Notes"},
        {103, "2.1"},
        {300, "0.0.0.0"},
        {301, "harbour-pc"},
        {306, "800,600"},
        {307, "24"},
        {308, "Jos\xE9"},
        {309, "Unknown"},
        {310, "Unknown"},
        {311, "65536k"},
        {312, "32768k"},
        {400, "Yes"},
        {401, "7"},
        {402, "news"},
        {403, "tips"},
        {500, id},
    };
    for (const Answer &answer : answers)
        expected[answer.code] = answer.legacy;
    EXPECT_EQ(Records(report), expected);
    for (const auto &record : expected)
        EXPECT_NE(FindReportRecord(record.first), nullptr) << record.first;
}
#endif

TEST(Wire, EachFaultOfAFrameIsFoundForWhatItIs)
{
    const std::string good = Frame(Always + R(500, "AB"));
    ASSERT_EQ(Read(good), FRAME_GOOD);
    // The header's start around a version text of the given length digits.
    auto Version = [](const std::string &digits, const std::string &version) {
        std::string rest = digits + version + std::string(24, '0');
        char total[9];
        std::snprintf(total, sizeof total, "%.8X", (unsigned int)(8 + rest.size()));
        return total + rest;
    };
    char frame[256];
    int length = -1;
    EXPECT_EQ(BuildFrameBody((const unsigned char *)Always.data(), (int)Always.size(),
                             std::string(64, 'v').c_str(), frame, sizeof frame, &length),
              0);
    EXPECT_EQ(length, -1) << "a version too long for the frame";
    const size_t encodedAt = 38;
    struct Case {
        const char *fault;
        std::string body;
        int problem;
    } cases[] = {
        {"empty", "", FRAME_SHORT},
        {"cut in its header", good.substr(0, 20), FRAME_TOTAL},
        {"lower-case total", "0000014e" + good.substr(8), FRAME_NOT_HEX},
        {"one byte more", good + "!", FRAME_TOTAL},
        {"CRC changed", good.substr(0, 30) + (good[30] == '0' ? "1" : "0") + good.substr(31), FRAME_CRC},
        {"encoded text changed", good.substr(0, good.size() - 1) + (good.back() == '!' ? "\"" : "!"),
         FRAME_CRC},
        {"version too long", Version("46", std::string(70, 'v')), FRAME_VERSION},
        {"version not printable",
         Version("04", "1\x01"
                       "53"),
         FRAME_VERSION},
        {"version longer than the body", Version("3F", "1.53"), FRAME_SHORT},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Read(c.body), c.problem) << c.fault;

    // Faults behind a right CRC: a frame built around a bad encoded text.
    auto reframe = [&](const std::string &encoded, unsigned int reportLength) {
        char header[64];
        unsigned int crc = Crc32Bytes(encoded.data(), (int)encoded.size());
        std::snprintf(header, sizeof header, "%.8X%.2X%s%.8X%.8X%.8X", (unsigned int)(38 + encoded.size()),
                      4u, "1.53", reportLength, (unsigned int)encoded.size(), crc);
        return header + encoded;
    };
    const std::string encoded = good.substr(encodedAt);
    unsigned int reportLength = (unsigned int)std::stoul(encoded.substr(0, 8), nullptr, 16);
    std::string badCharacter = encoded;
    badCharacter[9] = '~';
    std::string shortText = encoded.substr(0, encoded.size() - 4);
    struct Reframed {
        const char *fault;
        std::string body;
        int problem;
    } reframed[] = {
        {"as built", reframe(encoded, reportLength), FRAME_GOOD},
        {"a character above 0x60", reframe(badCharacter, reportLength), FRAME_SIXBIT},
        {"a group short", reframe(shortText, reportLength), FRAME_SIXBIT},
        {"header's report length", reframe(encoded, reportLength + 1), FRAME_REPORT_LENGTH},
        {"longer than the buffer", reframe(encoded, REPORT_BUFFER_SIZE + 1), FRAME_REPORT_LENGTH},
        {"no records", Frame("not a report"), FRAME_RECORDS},
    };
    for (const Reframed &c : reframed)
        EXPECT_EQ(Read(c.body), c.problem) << c.fault;
    EXPECT_STRNE(FrameProblemText(FRAME_CRC), FrameProblemText(FRAME_SIXBIT));
}

TEST(Wire, RecordsAreCheckedButLaterCodesPass)
{
    struct Case {
        const char *what;
        std::string report;
        int problem;
    } cases[] = {
        {"the records that are always written", Always, RECORDS_GOOD},
        {"a code this module does not know", Always + R(777, "later"), RECORDS_GOOD},
        {"empty", "", RECORDS_NO_MARK},
        {"text before the first record", "x" + Always, RECORDS_NO_MARK},
        {"a code of two digits",
         Always + "\x02"
                  "50",
         RECORDS_NO_CODE},
        {"a code with a letter", Always + R(0, "").replace(1, 3, "5x0"), RECORDS_NO_CODE},
        {"a value ending in a blank", Always + R(500, "AB "), RECORDS_BLANK_TAIL},
        {"a value ending in a control byte", Always + R(500, "AB\x01"), RECORDS_BLANK_TAIL},
        {"a code twice", Always + R(401, "1"), RECORDS_ORDER},
        {"a code out of order", R(1, "Installer") + R(0, "v1"), RECORDS_ORDER},
        {"record 310 missing",
         R(0, "v1.53 (Release)") + R(1, "Installer") + R(300, "0.0.0.0") + R(306, "640,480") + R(307, "8") +
             R(311, "1k") + R(312, "1k") + R(400, "No") + R(401, "0"),
         RECORDS_MISSING},
    };
    for (const Case &c : cases) {
        int problem = -1;
        int good = CheckReportRecords((const unsigned char *)c.report.data(), (int)c.report.size(), &problem);
        EXPECT_EQ(problem, c.problem) << c.what;
        EXPECT_EQ(good, c.problem == RECORDS_GOOD) << c.what;
    }
    // A value may hold any byte but the mark, and end in one above 0x7F.
    std::map<int, std::string> read = Records(Always + R(500, "a\tb\xE9"));
    EXPECT_EQ(read[500], "a\tb\xE9");
    EXPECT_EQ(read[0], "v1.53 (Release)");
}

TEST(Wire, SixBitTextReadsBackOnlyWhenWellFormed)
{
    struct Case {
        const char *what;
        std::string text;
        unsigned int capacity;
        int read;
        std::string bytes;
    } cases[] = {
        {"nothing", "00000000", 4, 1, ""},
        {"one byte",
         "00000001"
         "9!!!",
         4, 1, "\x60"},
        {"three bytes",
         "00000003"
         "9!!!",
         4, 1, std::string("\x60\0\0", 3)},
        {"four bytes",
         "00000004"
         "9!!!",
         4, 0, ""}, // a count the text does not hold
        {"a padding byte not zero",
         "00000001"
         "9!!\"",
         4, 0, ""},
        {"lower-case length",
         "0000000a"
         "!!!!!!!!!!!!!!!!",
         16, 0, ""},
        {"a character below 0x21",
         "00000002"
         "9! !",
         4, 0, ""},
        {"more than the room",
         "00000003"
         "9!!!",
         2, 0, ""},
        {"shorter than its length", "0000", 4, 0, ""},
    };
    for (const Case &c : cases) {
        unsigned char out[16];
        unsigned int written = 99;
        EXPECT_EQ(DecodeSixBitText(c.text.data(), (unsigned int)c.text.size(), out, c.capacity, &written),
                  c.read)
            << c.what;
        if (c.read)
            EXPECT_EQ(std::string((const char *)out, written), c.bytes) << c.what;
    }
    // Every byte value through the encoder and back.
    unsigned char all[256];
    for (int i = 0; i < 256; i++)
        all[i] = (unsigned char)(255 - i);
    char text[400];
    unsigned int length = sizeof text;
    ASSERT_EQ(EncodeSixBit(all, sizeof all, text, &length), 1);
    unsigned char back[256];
    unsigned int written = 0;
    ASSERT_EQ(DecodeSixBitText(text, length, back, sizeof back, &written), 1);
    EXPECT_EQ(written, 256u);
    EXPECT_EQ(std::memcmp(all, back, sizeof all), 0);
}

TEST(Wire, ReportIdIsItsBytesInUpperCaseHex)
{
    unsigned char bytes[REPORT_ID_BYTES];
    for (int i = 0; i < REPORT_ID_BYTES; i++)
        bytes[i] = (unsigned char)(i * 17 + 10);
    char text[REPORT_ID_TEXT_SIZE + 4];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(FormatReportId(bytes, text, REPORT_ID_TEXT_SIZE), 1);
    EXPECT_STREQ(text, "0A1B2C3D4E5F708192A3B4C5D6E7F809");
    EXPECT_EQ(FormatReportId(bytes, text, REPORT_ID_TEXT_SIZE - 1), 0);
}

} // namespace

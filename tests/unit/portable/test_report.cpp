// The registration report: a record's trimming and bounds, every record of a
// whole report in its order (natively, where the machine's facts are the
// test's own), the Windows version texts, the scramble, the frame of a
// 1000-byte report read back from its format, and the reply's marker.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>

#include "basalt/encode.h"
#include "basalt/registry.h"
#include "iscript/program.h"
#include "iscript/uninstall/register/register.h"
#include "support/sixbit_decode.h"
#include "unit/portable/log_capture.h"
#ifndef _WIN32
#include "support/host/host_doubles.h"
#endif

namespace
{

// A byte still holding this filler after a call shows that the call did not write there, so
// buffers are filled with it before the code under test runs.
const char UNTOUCHED = '#';

// One record as the server reads it: the mark, three digits, the value.
std::string R(int code, const std::string &value)
{
    // The mark, three digits and the terminator take 5 of the 8 bytes. The precision in "%.3d"
    // pads with zeros, so code 7 becomes the mark and "007".
    char head[8];
    std::snprintf(head, sizeof head, "\x02%.3d", code);
    return head + value;
}

TEST(Report, RecordsAreTrimmedAndEmptyOnesLeftOut)
{
    struct Case {
        const char *value;
        std::string written;
    } cases[] = {
        {"abc  ", R(7, "abc")},
        {"", ""},
        {"   ", R(7, "")}, // only blanks: the record stays, without a value
        {"a b\tc", R(7, "a b\tc")},
        {"x\t\r\n\x01\x1f ", R(7, "x")},
        {"caf\xC3\xA9", R(7, "caf\xE9")}, // a letter outside ASCII is no blank
    };
    for (const Case &c : cases) {
        char buffer[64];
        std::memset(buffer, UNTOUCHED, sizeof buffer);
        ReportBuilder builder;
        ReportStart(&builder, buffer, sizeof buffer);
        EXPECT_EQ(ReportAppend(&builder, 7, "%s", c.value), 1);
        EXPECT_EQ(std::string(buffer, builder.cursor - buffer), c.written) << '"' << c.value << '"';
        EXPECT_EQ(*builder.cursor, '\0');
    }

    char buffer[64];
    ReportBuilder builder;
    ReportStart(&builder, buffer, sizeof buffer);
    ReportAppend(&builder, 101, "%s", "Acme");
    ReportAppend(&builder, 102, "%s", "");
    ReportAppend(&builder, 103, "%d.%d", 2, 1);
    EXPECT_EQ(std::string(buffer, builder.cursor - buffer), R(101, "Acme") + R(103, "2.1"));
}

// The program's texts are UTF-8; the report carries them in the legacy code
// page (Windows-1252 here), as the makers' servers decode them.
TEST(Report, ValuesAreInTheLegacyCodePage)
{
    struct Case {
        const char *value;
        std::string written;
    } cases[] = {
        {"Jos\xC3\xA9", R(7, "Jos\xE9")},
        {"M\xC3\xBCller \xE2\x82\xAC", R(7, "M\xFCller \x80")}, // the euro sign is 0x80 there
        {"\xC5\x81ukasz", R(7, "?ukasz")},                      // a letter it lacks
        {"\xE7\x94\xB0\xE4\xB8\xAD  ", R(7, "??")},
        {"plain", R(7, "plain")},
    };
    for (const Case &c : cases) {
        char buffer[64];
        ReportBuilder builder;
        ReportStart(&builder, buffer, sizeof buffer);
        ReportAppend(&builder, 7, "%s", c.value);
        EXPECT_EQ(std::string(buffer, builder.cursor - buffer), c.written) << c.value;
    }
    // Cut to the buffer, a value ends on a whole character: "Jos" and no half of it.
    char buffer[16];
    ReportBuilder builder;
    ReportStart(&builder, buffer, 9);
    ReportAppend(&builder, 200, "%s", "Jos\xC3\xA9");
    EXPECT_EQ(std::string(buffer, builder.cursor - buffer), R(200, "Jos\xE9"));
    ReportStart(&builder, buffer, 8);
    ReportAppend(&builder, 200, "%s", "Jos\xC3\xA9");
    EXPECT_EQ(std::string(buffer, builder.cursor - buffer), R(200, "Jos"));
}

TEST(Report, ARecordNeverRunsPastTheBuffer)
{
    // The builder is told of 16 of these 32 bytes. The upper half is a guard that must still hold
    // the filler at the end.
    char buffer[32];
    std::memset(buffer, UNTOUCHED, sizeof buffer);
    ReportBuilder builder;
    ReportStart(&builder, buffer, 16);
    ReportAppend(&builder, 200, "%s", "Jane");
    ReportAppend(&builder, 201, "%s", "Doe-Smithson-Weatherby");
    // The first record takes 4 + 4 = 8 bytes. Of the 16, one is kept for the terminator, so 7 are
    // left: the head of record 201 and "Doe". A value that does not fit is cut, not dropped.
    EXPECT_EQ(std::string(buffer, builder.cursor - buffer), R(200, "Jane") + R(201, "Doe"));
    EXPECT_EQ(builder.cursor, buffer + 15);
    ReportAppend(&builder, 202, "%s", "more");
    // Once the buffer is full a further record changes nothing: the cursor stays on the terminator
    // at offset 15, and not even a part of the head of 202 is written.
    EXPECT_EQ(builder.cursor, buffer + 15);
    EXPECT_EQ(buffer[15], '\0');
    EXPECT_EQ(std::string(buffer + 16, 16), std::string(16, UNTOUCHED));
}

TEST(Report, WindowsVersionTexts)
{
    struct Case {
        int known;
        unsigned long platform, major, minor, build;
        const char *servicePack;
        const char *text;
    } cases[] = {
        {1, 0, 3, 10, 0x00010203, "", "Microsoft Windows 3.1 3.10.515 "},
        {1, 1, 4, 0, 0x040003B6, "B", "Microsoft Windows 95 4.0.950 B"},
        {1, 1, 4, 10, 0x040A07CE, " A ", "Microsoft Windows 98 4.10.1998  A "},
        {1, 2, 5, 1, 2600, "Service Pack 3", "Microsoft Windows NT 5.1.2600 Service Pack 3"},
        {1, 2, 10, 0, 0x00104A61, "", "Microsoft Windows NT 10.0.1067617 "},
        {1, 3, 6, 2, 9200, "x", "[3] 6.2.9200 x"},
        {0, 2, 5, 1, 2600, "", "Unknown"},
    };
    for (const Case &c : cases) {
        MachineFacts facts = {};
        facts.versionKnown = c.known;
        facts.platform = c.platform;
        facts.majorVersion = c.major;
        facts.minorVersion = c.minor;
        facts.buildNumber = c.build;
        std::strcpy(facts.servicePack, c.servicePack);
        char text[WINDOWS_VERSION_TEXT_SIZE];
        WindowsVersionText(&facts, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

#ifndef _WIN32
class WholeReport : public LoggedTest
{
  protected:
    void SetUp() override
    {
        HostDoublesReset();
        script = {};
        script.mode = MODE_REGISTER_INSTALLER;
        std::strcpy(script.text, "REG");
        std::strcpy(script.companyName, "Brightwater Labs");
        std::strcpy(script.productName, "Tidemark Notes");
        std::strcpy(script.productVersion, "2.1");
        script.listServerValue = 42;
        std::strcpy(script.listServerText, "news");
        ProfileClear(&profile);
        profile.listServer = LIST_YES;
        std::strcpy(profile.firstName, "Jane ");
        std::strcpy(profile.lastName, "Doe");
        std::strcpy(profile.age, "30 to 34");
        std::strcpy(profile.address, "12 Harbour Road");
        std::strcpy(profile.city, "Port Ellen");
        std::strcpy(profile.email, "jane@mail.example");
        std::strcpy(profile.howFound, "A friend\r\n");

        std::strcpy(HostMachine.host.name, "harbour-pc");
        const unsigned char address[] = {192, 0, 2, 17};
        std::memcpy(HostMachine.host.address, address, sizeof address);
        HostMachine.screenWidth = 1024;
        HostMachine.screenHeight = 768;
        HostMachine.bitsPerPixel = 16;
        HostMachine.versionKnown = 1;
        HostMachine.platform = 1;
        HostMachine.majorVersion = 4;
        HostMachine.minorVersion = 10;
        HostMachine.buildNumber = 0x040A0AE2;
        std::strcpy(HostMachine.servicePack, " A ");
        HostMachine.physicalMemory = 131072ul * 1024;
        HostMachine.pageFile = 262144ul * 1024 + 1023;

        const char *processor = "Hardware\\Description\\System\\CentralProcessor\\0";
        HostRegistrySetString(REG_ROOT_LOCAL_MACHINE, processor, "Identifier", "x86 Family 6 Model 8");
        HostRegistrySetString(REG_ROOT_LOCAL_MACHINE, processor, "VendorIdentifier", "GenuineIntel");
        RegKey key = 0;
        RegOpenToWrite(&key, REG_ROOT_LOCAL_MACHINE, processor);
        RegSetInt32(key, "~MHz", 500); // a number, not a text
        RegClose(&key);
    }
    void TearDown() override
    {
        EXPECT_EQ(HostRegistryOpenHandles(), 0);
        LoggedTest::TearDown();
    }

    std::string Build(const char *recordText, const char *reportId = "")
    {
        char buffer[REPORT_BUFFER_SIZE];
        int length = -1;
        EXPECT_EQ(BuildReport(&script, &profile, recordText, reportId, buffer, sizeof buffer, &length), 1);
        return std::string(buffer, (size_t)length);
    }

    InstallScript script;
    UserProfile profile;
};

TEST_F(WholeReport, EveryRecordInItsOrder)
{
    // With the key present but holding just this value, 308 carries the text and 309 reads
    // "Unknown". Without the key, as in the next test, both records are absent.
    HostRegistrySetString(REG_ROOT_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion",
                          "RegisteredOwner", "Jane Doe");
    std::string expected = R(0, "v1.53 (Release)") + R(1, "Installer") + R(2, "record") + R(100, "REG") +
                           R(101, "Brightwater Labs") + R(102, "Tidemark Notes") + R(103, "2.1") +
                           R(200, "Jane") + R(201, "Doe") + R(202, "12 Harbour Road") + R(203, "Port Ellen") +
                           R(207, "jane@mail.example") + R(209, "A friend") + R(210, "30 to 34") +
                           R(300, "192.0.2.17") + R(301, "harbour-pc") + R(302, "x86 Family 6 Model 8") +
                           R(303, "Unknown") + R(304, "Unknown") + R(305, "GenuineIntel") +
                           R(306, "1024,768") + R(307, "16") + R(308, "Jane Doe") + R(309, "Unknown") +
                           R(310, "Microsoft Windows 98 4.10.2786  A") + R(311, "131072k") +
                           R(312, "262144k") + R(400, "Yes") + R(401, "42") + R(402, "news");
    // Comparing the whole text catches a missing, an extra and a misplaced record alike.
    EXPECT_EQ(Build("record"), expected);
}

TEST_F(WholeReport, ModesAnswersAndMissingFacts)
{
    // The last row takes a mode and an answer that have no name of their own: both must come out
    // as "Unknown", and the records are still written.
    struct Case {
        int mode;
        const char *modeName;
        int answer;
        const char *answerName;
    } cases[] = {
        {MODE_REGISTER, "Standalone", LIST_NO_ANSWER, "No answer"},
        {MODE_REGISTER_APP, "Application", LIST_ALREADY, "Already"},
        {MODE_REGISTER_INSTALLER, "Installer", LIST_NO, "No"},
        {MODE_UPDATE, "Unknown", 9, "Unknown"},
    };
    HostRegistryClear(); // neither the processor key nor the Windows key
    HostMachine.host.name[0] = 0;
    std::memset(HostMachine.host.address, 0, sizeof HostMachine.host.address);
    HostMachine.versionKnown = 0;
    for (const Case &c : cases) {
        script.mode = c.mode;
        profile.listServer = c.answer;
        std::string report = Build("");
        std::string head = R(0, "v1.53 (Release)") + R(1, c.modeName);
        EXPECT_EQ(report.substr(0, head.size()), head) << c.mode;
        EXPECT_NE(report.find(R(103, "2.1") + R(200, "Jane")), std::string::npos) << "no record 2";
        // The records are searched for as one unbroken run. If any record stood between them, the
        // text would not be found, so a hit also proves the absences.
        EXPECT_NE(report.find(R(210, "30 to 34") + R(300, "0.0.0.0") + R(306, "1024,768") + R(307, "16") +
                              R(310, "Unknown")),
                  std::string::npos)
            << "no records 301 to 305, 308, 309";
        // Measured from the end of the report, so nothing may follow record 402.
        std::string tail =
            R(311, "131072k") + R(312, "262144k") + R(400, c.answerName) + R(401, "42") + R(402, "news");
        EXPECT_EQ(report.substr(report.size() - tail.size()), tail) << c.mode;
    }
}
#endif

TEST(Report, ScrambleIsItsOwnInverse)
{
    unsigned char report[1000], original[1000];
    for (int i = 0; i < 1000; i++)
        original[i] = report[i] = (unsigned char)(i * 7 + 3);
    EXPECT_EQ(ScrambleReport(report, 1000), 1);
    EXPECT_EQ(report[0], original[0]) << "byte 0 has the key byte 0";
    int changed = 0;
    for (int i = 0; i < 1000; i++)
        changed += report[i] != original[i];
    // A key byte of 0 leaves its report byte as it was, so not all 1000 need to differ. More than
    // 900 rules out a scramble that stops early.
    EXPECT_GT(changed, 900);
    ScrambleReport(report, 1000);
    // The pattern contains 0 bytes, so the comparison goes by size and not by terminator.
    EXPECT_EQ(std::memcmp(report, original, sizeof report), 0);
}

// Eight upper-case digits with leading zeros, the form of the number fields in a frame.
std::string Hex8(unsigned int value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%.8X", value);
    return text;
}

TEST(Report, FrameOfAThousandBytes)
{
    unsigned char report[1000];
    // 131 is odd, so every 256 bytes in a row take all 256 values, and the encoder has to carry
    // each of them.
    for (int i = 0; i < 1000; i++)
        report[i] = (unsigned char)(i * 131 + 7);
    // BuildFrame is told of 2000 bytes. The 16 behind them are the guard checked at the end.
    char frame[2 * 1000 + 16];
    std::memset(frame, UNTOUCHED, sizeof frame);
    int length = 0;
    EXPECT_EQ(BuildFrame(report, 1000, frame, 2 * 1000, &length), 1);
    // 38 bytes of head and 1344 of encoded text. The encoded part is 8 bytes of length prefix and
    // 334 groups of four characters, one for each three report bytes begun: 8 + 1336. An
    // assertion, because the cuts below rely on this length.
    ASSERT_EQ(length, 1382);
    std::string body(frame, (size_t)length);
    // The first number, 0x566 = 1382, counts the whole frame, itself included. 0x3E8 = 1000 is the
    // report before encoding and 0x540 = 1344 the encoded text with its prefix.
    EXPECT_EQ(body.substr(0, 30), "00000566"
                                  "04"
                                  "1.53"
                                  "000003E8"
                                  "00000540");
    std::string encoded = body.substr(38);
    EXPECT_EQ(encoded.size(), 1344u);
    EXPECT_EQ(body.substr(30, 8), Hex8(Crc32(encoded.data(), (int)encoded.size())))
        << "the CRC covers the encoded text with its own length prefix";
    std::string decoded;
    ASSERT_TRUE(DecodeSixBit(encoded, &decoded));
    EXPECT_EQ(decoded, std::string((const char *)report, sizeof report));
    // The terminator lies behind the frame and is not counted in its length, so the room must be
    // at least one byte more than the length.
    EXPECT_EQ(frame[length], '\0');
    EXPECT_EQ(std::string(frame + 2000, 16), std::string(16, UNTOUCHED));
}

class FrameRoom : public LoggedTest
{
};

TEST_F(FrameRoom, TwiceTheReportHoldsEveryReportOf74BytesOrMore)
{
    unsigned char report[74] = {};
    char frame[2 * 74];
    int length = 0;
    EXPECT_EQ(BuildFrame(report, 74, frame, 2 * 74, &length), 1);
    EXPECT_EQ(length, 38 + 8 + 100);

    StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
    EXPECT_EXIT_LOGGED(BuildFrame(report, 73, frame, 2 * 73, &length), ::testing::ExitedWithCode(1), "");
    std::string log = LogContent();
    EXPECT_NE(log.find(LogLines("ABORT: Encoder failed (73 / 108)!\n")), std::string::npos) << log;
}

TEST(Report, ReplyMarker)
{
    // The second pointer marks the bytes just received, the first the whole reply. A marker that
    // began in an earlier receive must be found ("RegSuc" ends at 19 + 6 = 25), and so must one
    // behind a NUL, where a string search from the start would stop. A NUL inside the marker
    // breaks it. Upper and lower case are equal.
    struct Case {
        std::string reply;
        size_t chunkAt; // where the bytes just received begin
        int shown;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\nRegSuccess", 0, 1},
        {"HTTP/1.0 200 OK\r\n\r\nRegSuc"
         "cess",
         25, 1}, // split across two receives
        {"HTTP/1.0 200 OK\r\n\r\nregsuccess", 19, 1},
        {"REGSUCCESS", 5, 1},
        {std::string("HTTP\0x", 6) + "RegSuccess", 6, 1}, // behind a NUL, inside the last receive
        {std::string("Reg\0", 4) + "Success", 4, 0},
        {"HTTP/1.0 200 OK\r\n\r\nRegFailed", 19, 0},
        {"Reg Success", 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ReplyShowsSuccess(c.reply.c_str(), c.reply.c_str() + c.chunkAt), c.shown) << c.reply;
}

// The verdict as the reply arrives in chunks of the given size.
int Verdict(const std::string &reply, size_t chunk)
{
    std::string buffer(reply.size() + 1, '\0');
    ResponseHeader header = {};
    for (size_t offset = 0; offset < reply.size(); offset += chunk) {
        size_t length = std::min(chunk, reply.size() - offset);
        reply.copy(&buffer[offset], length, offset);
        buffer[offset + length] = 0;
        int body, bodyLength;
        if (!header.complete)
            ResponseHeaderTake(&header, buffer.c_str(), (int)length, &body, &bodyLength);
        int verdict = ReplyVerdict(&header, buffer.c_str(), (int)(offset + length), buffer.c_str() + offset);
        if (verdict != REPLY_PENDING)
            return verdict;
    }
    return REPLY_PENDING;
}

TEST(Report, ReplyVerdictCountsOnlyA2xxReply)
{
    struct Case {
        const char *reply;
        int verdict;
    } cases[] = {
        {"HTTP/1.0 200 OK\r\n\r\nRegSuccess", REPLY_SUCCESS},
        {"HTTP/1.1 201 Created\r\nContent-Length: 10\r\n\r\nRegSuccess", REPLY_SUCCESS},
        {"HTTP/1.0 500 Internal Server Error\r\n\r\nRegSuccess", REPLY_FAILED},
        {"HTTP/1.0 403 Forbidden\r\nX-Note: RegSuccess\r\n\r\nno", REPLY_FAILED},
        {"HTTP/1.0 500 RegSuccess\r\n\r\n", REPLY_FAILED},
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nRegFa", REPLY_FAILED}, // the whole body, no marker
        {"HTTP/1.0 200 OK\r\nContent-Length: 2x\r\n\r\nRegSuccess", REPLY_FAILED},
        {"HTTP/1.0 200 OK\r\n\r\nRegFailed", REPLY_PENDING}, // read on until the server closes
        // A marker in the header is no answer of the receiver's.
        {"HTTP/1.0 200 OK\r\nX-Note: RegSuccess\r\n\r\nno", REPLY_PENDING},
        {"HTTP/1.0 200 OK\r\nX-Note: RegSuccess\r\nContent-Length: 2\r\n\r\nno", REPLY_FAILED},
        {"HTTP/1.0 500 RegSuccess", REPLY_PENDING}, // the header never ends
        // Without a status line the marker counts wherever it is.
        {"RegSuccess", REPLY_SUCCESS},
        {"Server: old\r\n\r\nRegSuccess", REPLY_SUCCESS},
        {"HTTP", REPLY_PENDING},
    };
    for (const Case &c : cases)
        for (size_t chunk : {1, 3, 7, 1000})
            EXPECT_EQ(Verdict(c.reply, chunk), c.verdict) << c.reply << " in chunks of " << chunk;
}

} // namespace

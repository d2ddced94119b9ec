// The checksum, the six-bit encoder and the e-mail address check: CRC-32
// against the standard check value (and natively against zlib itself) and
// its end on a null pointer, the encoder against hand-worked groups, a
// decoder written from the format and the capacity edge, and the address
// rules in one table.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "basalt/encode.h"
#include "support/sixbit_decode.h"
#include "unit/portable/log_capture.h"
#ifndef _WIN32
#include <zlib.h>
#endif

namespace
{

const char UNTOUCHED = '#';

TEST(Crc32, StandardValues)
{
    struct Case {
        const char *data;
        unsigned int crc;
    } cases[] = {
        {"", 0},
        {"123456789", 0xCBF43926u}, // the check value of CRC-32/ISO-HDLC
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Crc32(c.data, (int)std::strlen(c.data)), c.crc) << c.data;
    EXPECT_EQ(Crc32("123456789", -1), 0u);
}

class Crc32Pointer : public LoggedTest
{
};

TEST_F(Crc32Pointer, NullDataEndsWithTheAssertionReport)
{
    for (int length : {0, 9}) {
        StartLog(DIAG_LOGFILE | DIAG_NO_MESSAGE_BOX);
        EXPECT_EXIT_LOGGED(Crc32(nullptr, length), ::testing::ExitedWithCode(1), "") << length;
        std::string log = LogContent();
        EXPECT_EQ(log.find(LogLines("\n\nASSERT:Pointer is NULL...\n       (crc32/")), 0u) << log;
    }
}

#ifndef _WIN32
TEST(Crc32, EqualsZlibOnEveryByteValueAndLength)
{
    std::mt19937 random(53);
    std::vector<unsigned char> data(4099);
    for (unsigned char &byte : data)
        byte = (unsigned char)random();
    for (size_t length : {1u, 2u, 3u, 255u, 256u, 1000u, 4099u}) {
        uLong expected = crc32(crc32(0L, Z_NULL, 0), data.data(), (uInt)length);
        EXPECT_EQ(Crc32(data.data(), (int)length), (unsigned int)expected) << length;
    }
}
#endif

std::string Encode(const std::string &input, unsigned int room = 4096)
{
    std::vector<char> out(room, UNTOUCHED);
    unsigned int capacity = room;
    if (!EncodeSixBit((const unsigned char *)input.data(), (unsigned int)input.size(), out.data(), &capacity))
        return "<failed>";
    EXPECT_EQ(out[capacity], '\0');
    return std::string(out.data(), capacity);
}

std::string Decode(const std::string &text)
{
    std::string bytes;
    EXPECT_TRUE(DecodeSixBit(text, &bytes)) << text;
    return bytes;
}

TEST(SixBit, HandWorkedGroups)
{
    struct Case {
        std::string input;
        std::string text;
    } cases[] = {
        {"", "00000000"},
        {"abc", "0000000397*D"},
        {"abcd", "0000000497*D:!!!"},
        {std::string(3, '\xFF'), "00000003````"},
        {std::string(3, '\0'), "00000003!!!!"},
        {std::string(300, '\0'), "0000012C" + std::string(400, '!')},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Encode(c.input), c.text) << c.input.size() << " bytes";

    char group[5] = {UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED, UNTOUCHED};
    const unsigned char in[3] = {0x12, 0x34, 0x56};
    EXPECT_EQ(EncodeGroup(in, group), 1);
    EXPECT_EQ(std::string(group, 4), "%D27"); // 000100 100011 010001 010110, each plus 0x21
    EXPECT_EQ(group[4], UNTOUCHED);
}

TEST(SixBit, EveryByteValueComesBack)
{
    std::string all;
    for (int i = 0; i < 256; i++)
        all += (char)i;
    for (size_t length : {1u, 2u, 3u, 4u, 5u, 256u}) {
        std::string input = all.substr(0, length);
        EXPECT_EQ(Decode(Encode(input)), input) << length;
    }
}

TEST(SixBit, CapacityEdge)
{
    for (size_t length : {0u, 1u, 3u, 4u, 1000u}) {
        const unsigned int needed = 8 + 4 * (unsigned int)((length + 2) / 3) + 1;
        std::string input(length, 'x');
        EXPECT_EQ(SixBitLength((unsigned int)length), needed - 1);
        EXPECT_EQ(Encode(input, needed - 1), "<failed>") << length;
        EXPECT_NE(Encode(input, needed), "<failed>") << length;

        std::vector<char> out(needed + 4, UNTOUCHED);
        unsigned int capacity = needed - 1;
        EXPECT_EQ(
            EncodeSixBit((const unsigned char *)input.data(), (unsigned int)length, out.data(), &capacity),
            0);
        EXPECT_EQ(capacity, needed - 1) << "capacity changed by a failure";
        EXPECT_EQ(std::string(out.data(), out.size()), std::string(out.size(), UNTOUCHED))
            << "written on failure";
    }
}

TEST(EmailAddress, AcceptedAndRejected)
{
    struct Case {
        const char *text;
        int accepted;
    } cases[] = {
        {"jane.doe-smith@mail-host.example.co", 1},
        {"a+b_c@host.example", 1},
        {"jane@host1.example", 1}, // a digit before the last dot
        {"jane@host.example.", 1}, // a final dot: no digit can follow it
        {".jane.@host.ex", 1},     // dots may begin the text and stand before the at sign
        {"-@--.-", 1},
        {"jane@h.xy", 1}, // four characters after the at sign
        {"", 0},
        {"jane.host.example", 0},      // no at sign
        {"@host.example", 0},          // at sign first
        {"jane@host@example.com", 0},  // two at signs
        {"jane@host_name.example", 0}, // underscore after the at sign
        {"jane@host+name.example", 0}, // plus after the at sign
        {"jane@.host.example", 0},     // dot right after the at sign
        {"jane..doe@host.example", 0}, // two dots in a row
        {"jane@host..example", 0},     // two dots in a row after the at sign
        {"jane@hostexample", 0},       // no dot after the at sign
        {"jane.doe@hostexample", 0},   // a dot, but only before the at sign
        {"jane@h.x", 0},               // three characters after the at sign
        {"jane@host.ex4mple", 0},      // a digit after the last dot
        {"jane@host.example4", 0},
        {"jane doe@host.example", 0}, // a blank
        {"jane@host.exam\xE9ple", 0}, // a byte above 0x7F
        {"jane!@host.example", 0},    // a character outside the set
        {"jane@host.example\t", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsEmailAddress(c.text), c.accepted) << '"' << c.text << '"';
}

} // namespace

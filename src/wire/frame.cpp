// The frame of the POST body: "%.8X%.2X%s%.8X%.8X%.8X" with the body's total
// length, the version text's length and the text, the report's length, the
// encoded text's length and its CRC-32; then the encoded text. Written and
// read here, digit by digit.
#include "wire/wire.h"

enum {
    NUMBER_DIGITS = 8,
    VERSION_LENGTH_DIGITS = 2,
    FIRST_PRINTABLE = 0x20,
    LAST_PRINTABLE = 0x7E,
    // Everything but the version text.
    HEADER_NUMBERS_SIZE = NUMBER_DIGITS + VERSION_LENGTH_DIGITS + 3 * NUMBER_DIGITS
};

static_assert(FRAME_VERSION_SIZE - 1 <= 0xFF, "a version's length fits its two digits");
static_assert(HEADER_NUMBERS_SIZE + FRAME_VERSION_SIZE <= FRAME_HEADER_SIZE, "the header fits its buffer");

static int TextLengthBounded(const char *text, int limit)
{
    int length = 0;
    while (length < limit && text[length])
        length++;
    return length;
}

int FrameHeaderLength(const char *version)
{
    int length = TextLengthBounded(version, FRAME_VERSION_SIZE);
    return length < FRAME_VERSION_SIZE ? HEADER_NUMBERS_SIZE + length : 0;
}

int BuildFrameBody(const unsigned char *report, int length, const char *version, char *frame, int capacity,
                   int *frameLength)
{
    int headerLength = FrameHeaderLength(version);
    if (!headerLength || length < 0 || capacity < headerLength)
        return 0;
    unsigned int encoded = (unsigned int)(capacity - headerLength);
    if (!EncodeSixBit(report, (unsigned int)length, frame + headerLength, &encoded))
        return 0;
    unsigned int crc = Crc32Bytes(frame + headerLength, (int)encoded);
    int versionLength = headerLength - HEADER_NUMBERS_SIZE;
    char *out = PutHexDigits(frame, (unsigned int)headerLength + encoded, NUMBER_DIGITS);
    out = PutHexDigits(out, (unsigned int)versionLength, VERSION_LENGTH_DIGITS);
    for (int i = 0; i < versionLength; i++)
        *out++ = version[i];
    out = PutHexDigits(out, (unsigned int)length, NUMBER_DIGITS);
    out = PutHexDigits(out, encoded, NUMBER_DIGITS);
    PutHexDigits(out, crc, NUMBER_DIGITS);
    *frameLength = headerLength + (int)encoded;
    return 1;
}

static int Fail(int *problem, int what)
{
    *problem = what;
    return 0;
}

int ReadFrame(const char *body, int length, FrameContent *content, unsigned char *report, int capacity,
              int *problem)
{
    unsigned int total, versionLength, reportLength, encodedLength, crc;
    if (length < NUMBER_DIGITS + VERSION_LENGTH_DIGITS)
        return Fail(problem, FRAME_SHORT);
    if (!TakeHexDigits(body, NUMBER_DIGITS, &total) ||
        !TakeHexDigits(body + NUMBER_DIGITS, VERSION_LENGTH_DIGITS, &versionLength))
        return Fail(problem, FRAME_NOT_HEX);
    if (total != (unsigned int)length)
        return Fail(problem, FRAME_TOTAL);
    if (versionLength >= FRAME_VERSION_SIZE)
        return Fail(problem, FRAME_VERSION);
    int headerLength = HEADER_NUMBERS_SIZE + (int)versionLength;
    if (length < headerLength)
        return Fail(problem, FRAME_SHORT);
    const char *version = body + NUMBER_DIGITS + VERSION_LENGTH_DIGITS;
    for (unsigned int i = 0; i < versionLength; i++) {
        if (version[i] < FIRST_PRINTABLE || version[i] > LAST_PRINTABLE)
            return Fail(problem, FRAME_VERSION);
        content->version[i] = version[i];
    }
    content->version[versionLength] = 0;
    const char *numbers = version + versionLength;
    if (!TakeHexDigits(numbers, NUMBER_DIGITS, &reportLength) ||
        !TakeHexDigits(numbers + NUMBER_DIGITS, NUMBER_DIGITS, &encodedLength) ||
        !TakeHexDigits(numbers + 2 * NUMBER_DIGITS, NUMBER_DIGITS, &crc))
        return Fail(problem, FRAME_NOT_HEX);
    const char *encoded = body + headerLength;
    if (encodedLength != (unsigned int)(length - headerLength))
        return Fail(problem, FRAME_ENCODED_LENGTH);
    content->crc = crc;
    if (Crc32Bytes(encoded, (int)encodedLength) != crc)
        return Fail(problem, FRAME_CRC);
    if (reportLength > (unsigned int)capacity)
        return Fail(problem, FRAME_REPORT_LENGTH);
    unsigned int decoded = 0;
    if (!DecodeSixBitText(encoded, encodedLength, report, reportLength, &decoded))
        return Fail(problem, FRAME_SIXBIT);
    if (decoded != reportLength)
        return Fail(problem, FRAME_REPORT_LENGTH);
    content->reportLength = (int)decoded;
    ScrambleReport(report, (int)decoded);
    int records;
    if (!CheckReportRecords(report, (int)decoded, &records))
        return Fail(problem, FRAME_RECORDS);
    *problem = FRAME_GOOD;
    return 1;
}

const char *FrameProblemText(int problem)
{
    static const char *const Texts[] = {
        "good",
        "shorter than its header",
        "a header number that is not upper-case hex",
        "a total length that is not the body's",
        "a version text too long or not printable",
        "an encoded text not as long as the header says",
        "a CRC-32 that is not the encoded text's",
        "an encoded text that is not six-bit text",
        "a report not as long as the header says, or too long",
        "a report that is no run of well-formed records",
    };
    static_assert(sizeof Texts / sizeof Texts[0] == FRAME_RECORDS + 1, "a text for every problem");
    return problem >= 0 && problem <= FRAME_RECORDS ? Texts[problem] : "unknown";
}

// The registration report on the wire, as the program writes it and the
// makers' receiver reads it: the record codes with the names a receiver
// stores them under, the CRC-32, the six-bit text, the scramble and the frame
// of the POST body. Plain computation on the caller's buffers: no system
// calls, no state, nothing below it.
#pragma once

enum {
    REPORT_RECORD_MARK = 0x02,
    REPORT_CODE_DIGITS = 3,
    REPORT_BUFFER_SIZE = 20480, // the program's report buffer; no report is longer
    REPORT_ID_BYTES = 16,
    REPORT_ID_TEXT_SIZE = 2 * REPORT_ID_BYTES + 1, // upper-case hex digits and a NUL
    REPORT_RECORD_COUNT = 36,
    FRAME_HEADER_SIZE = 128,
    FRAME_VERSION_SIZE = 64,  // the version text a frame carries, with its NUL
    SIXBIT_LENGTH_DIGITS = 8, // the "%.8X" prefix of the input length
    SIXBIT_GROUP_BYTES = 3,
    SIXBIT_GROUP_CHARACTERS = 4,
    SIXBIT_OFFSET = 0x21 // the character of the six-bit value 0
};

// The codes of the records, in the order a report carries them.
enum {
    CODE_PROGRAM = 0,
    CODE_MODE = 1,
    CODE_RECORD_TEXT = 2,
    CODE_SCRIPT_TEXT = 100,
    CODE_COMPANY = 101,
    CODE_PRODUCT = 102,
    CODE_PRODUCT_VERSION = 103,
    CODE_FIRST_NAME = 200,
    CODE_AGE = 210,
    CODE_HOST_ADDRESS = 300,
    CODE_HOST_NAME = 301,
    CODE_PROCESSOR = 302, // the first of the processor key's four values
    CODE_SCREEN = 306,
    CODE_COLOUR_BITS = 307,
    CODE_OWNER = 308, // the first of the Windows key's two values
    CODE_WINDOWS_VERSION = 310,
    CODE_PHYSICAL_MEMORY = 311,
    CODE_PAGE_FILE = 312,
    CODE_LIST_ANSWER = 400,
    CODE_LIST_VALUE = 401,
    CODE_LIST_TEXT = 402,
    CODE_LIST_TEXT2 = 403,
    // Random per submission and the same in its retries, so that a receiver
    // can drop a report it has stored already. Written last: a receiver that
    // reads the records it knows by their codes passes over it.
    CODE_REPORT_ID = 500
};

// One record a report may carry: its code, the name a receiver stores it
// under, and whether every report carries it.
struct ReportRecordInfo {
    int code;
    const char *name;
    int always;
};

/* records.cpp */

// In the order of their codes.
extern const ReportRecordInfo ReportRecords[REPORT_RECORD_COUNT];

enum {
    RECORDS_GOOD = 0,
    RECORDS_NO_MARK,    // the report does not begin with a record, or is empty
    RECORDS_NO_CODE,    // a record without its three digits
    RECORDS_BLANK_TAIL, // a value ends in a blank or control byte
    RECORDS_ORDER,      // a code not above the one before it
    RECORDS_MISSING     // a record that every report carries is absent
};

struct ReportRecord {
    int code;
    const unsigned char *value;
    int length;
};

// The table's entry of a code, or null for a code the table lacks (a later
// program's record, which a receiver keeps in the raw report only).
const ReportRecordInfo *FindReportRecord(int code);
// The record that begins at *at, with *at moved to the next one: 1, or 0 at
// the report's end or where no record begins.
int NextReportRecord(const unsigned char *report, int length, int *at, ReportRecord *record);
// 1 when the report is a run of well-formed records in rising order of code,
// with every record that is always written; else 0 with the RECORDS_ problem.
int CheckReportRecords(const unsigned char *report, int length, int *problem);

/* crc32.cpp */

// The standard CRC-32 (the one of zlib and IEEE 802.3); 0 for a length of 0 or less.
unsigned int Crc32Bytes(const void *data, int length);

/* sixbit.cpp */

// The value as digits upper-case hex digits, no NUL; returns the end.
char *PutHexDigits(char *out, unsigned int value, int digits);
// 0 when one of the digits characters is not an upper-case hex digit.
int TakeHexDigits(const char *in, int digits, unsigned int *value);

// Three bytes into four characters 0x21..0x60.
int EncodeGroup(const unsigned char *in, char *out);
// The characters that EncodeSixBit writes for length bytes, without the
// terminating NUL.
unsigned long long SixBitLength(unsigned int length);
// Writes the length as eight hex digits, the groups and a NUL. capacity is
// the room at out; on success it becomes the characters written (without the
// NUL). 0, with nothing written and the capacity unchanged, when it does not fit.
int EncodeSixBit(const unsigned char *data, unsigned int length, char *out, unsigned int *capacity);
// The bytes of length characters of six-bit text into out (capacity bytes),
// their count in *written: 0 when the text is not that of EncodeSixBit (a bad
// digit or character, a count that does not match its length prefix, a last
// group not filled up with zero bytes) or does not fit.
int DecodeSixBitText(const char *text, unsigned int length, unsigned char *out, unsigned int capacity,
                     unsigned int *written);

/* scramble.cpp */

// Its own inverse: byte i is XORed with the low byte of i * M / D, the two
// numbers of the build's settings.
int ScrambleReport(unsigned char *report, int length);

/* frame.cpp */

// The header's length for a version text; 0 when a frame cannot carry it.
int FrameHeaderLength(const char *version);
// The POST body of a scrambled report: the header with the lengths and the
// CRC-32 of the encoded text, then the report in six-bit text and a NUL. 0,
// with *frameLength unchanged, when the version or the text does not fit.
int BuildFrameBody(const unsigned char *report, int length, const char *version, char *frame, int capacity,
                   int *frameLength);

enum {
    FRAME_GOOD = 0,
    FRAME_SHORT,          // shorter than its header
    FRAME_NOT_HEX,        // a number of the header that is not upper-case hex
    FRAME_TOTAL,          // the total length is not the body's
    FRAME_VERSION,        // the version text is too long or not printable
    FRAME_ENCODED_LENGTH, // the encoded text is not as long as the header says
    FRAME_CRC,            // the CRC-32 of the encoded text is not the header's
    FRAME_SIXBIT,         // the encoded text is not six-bit text
    FRAME_REPORT_LENGTH,  // the report is not as long as the header says, or too long
    FRAME_RECORDS         // the report is no run of records (see CheckReportRecords)
};

struct FrameContent {
    char version[FRAME_VERSION_SIZE];
    unsigned int crc;
    int reportLength;
};

// Reads a POST body: checks the header's numbers and the CRC-32, decodes the
// six-bit text, undoes the scramble into report (capacity bytes) and checks
// its records. 1 when all is well; else 0 with the FRAME_ problem.
int ReadFrame(const char *body, int length, FrameContent *content, unsigned char *report, int capacity,
              int *problem);
// A short English text of a FRAME_ problem, for a receiver's log.
const char *FrameProblemText(int problem);

// A POST body into the registration that is stored: the wire module reads and
// checks the frame and the records; here they become UTF-8 columns.
#include "regserver/registration.h"

#include <string.h>
#include <time.h>

enum {
    UTF8_TWO_BYTES_FROM = 0x80,
    UTF8_THREE_BYTES_FROM = 0x800,
    UTF8_LEAD_TWO = 0xC0,
    UTF8_LEAD_THREE = 0xE0,
    UTF8_FOLLOWING = 0x80,
    UTF8_SIX_BITS = 0x3F,
    WINDOWS_1252_TABLE_FROM = 0x80,
    WINDOWS_1252_TABLE_SIZE = 32
};

// 0x80..0x9F of Windows-1252; the undefined bytes keep their own numbers.
static const unsigned short Windows1252High[WINDOWS_1252_TABLE_SIZE] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

static const char *const ExtraColumns[] = {"id", "received_at", "sender"};

const char *ColumnName(int column)
{
    if (column < COLUMN_FIRST_RECORD)
        return ExtraColumns[column];
    if (column < COLUMN_RAW_REPORT)
        return ReportRecords[column - COLUMN_FIRST_RECORD].name;
    return "raw_report";
}

int ColumnOfName(const char *name)
{
    for (int column = 0; column < COLUMN_COUNT; column++)
        if (strcmp(ColumnName(column), name) == 0)
            return column;
    return -1;
}

std::string Windows1252ToUtf8(const unsigned char *bytes, int length)
{
    std::string text;
    for (int i = 0; i < length; i++) {
        unsigned int c = bytes[i];
        if (c >= WINDOWS_1252_TABLE_FROM && c < WINDOWS_1252_TABLE_FROM + WINDOWS_1252_TABLE_SIZE)
            c = Windows1252High[c - WINDOWS_1252_TABLE_FROM];
        if (c < UTF8_TWO_BYTES_FROM) {
            text += (char)c;
        } else if (c < UTF8_THREE_BYTES_FROM) {
            text += (char)(UTF8_LEAD_TWO | c >> 6);
            text += (char)(UTF8_FOLLOWING | (c & UTF8_SIX_BITS));
        } else {
            text += (char)(UTF8_LEAD_THREE | c >> 12);
            text += (char)(UTF8_FOLLOWING | (c >> 6 & UTF8_SIX_BITS));
            text += (char)(UTF8_FOLLOWING | (c & UTF8_SIX_BITS));
        }
    }
    return text;
}

int DecodeRegistration(const std::string &body, const std::string &receivedAt, const std::string &sender,
                       Registration *registration, int *problem)
{
    static thread_local unsigned char report[REPORT_BUFFER_SIZE];
    FrameContent content;
    if (!ReadFrame(body.data(), (int)body.size(), &content, report, sizeof report, problem))
        return 0;
    for (ColumnValue &value : registration->columns)
        value = {false, std::string()};
    registration->columns[COLUMN_RECEIVED_AT] = {true, receivedAt};
    registration->columns[COLUMN_SENDER] = {true, sender};
    registration->columns[COLUMN_RAW_REPORT] = {true, body};
    ReportRecord record;
    for (int at = 0; NextReportRecord(report, content.reportLength, &at, &record);) {
        const ReportRecordInfo *info = FindReportRecord(record.code);
        if (info)
            registration->columns[COLUMN_FIRST_RECORD + (info - ReportRecords)] = {
                true, Windows1252ToUtf8(record.value, record.length)};
    }
    return 1;
}

std::string UtcNow()
{
    time_t now = time(nullptr);
    struct tm parts;
    gmtime_r(&now, &parts);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// The records of a report: the table of codes with the names a receiver
// stores them under, and the reading of a report record by record.
#include "wire/wire.h"

enum { DECIMAL_BASE = 10, LAST_BLANK_BYTE = 0x20 };

// Unsized here: a table of another length than the header says does not compile.
const ReportRecordInfo ReportRecords[] = {
    {CODE_PROGRAM, "program", 1},
    {CODE_MODE, "mode", 1},
    {CODE_RECORD_TEXT, "record_text", 0},
    {CODE_SCRIPT_TEXT, "script_text", 0},
    {CODE_COMPANY, "company", 0},
    {CODE_PRODUCT, "product", 0},
    {CODE_PRODUCT_VERSION, "product_version", 0},
    {CODE_FIRST_NAME, "first_name", 0},
    {201, "last_name", 0},
    {202, "address", 0},
    {203, "city", 0},
    {204, "state", 0},
    {205, "country", 0},
    {206, "zip", 0},
    {207, "email", 0},
    {208, "phone", 0},
    {209, "how_found", 0},
    {CODE_AGE, "age", 0},
    {CODE_HOST_ADDRESS, "host_address", 1},
    {CODE_HOST_NAME, "host_name", 0},
    {CODE_PROCESSOR, "processor", 0},
    {303, "processor_mhz", 0},
    {304, "processor_mmx", 0},
    {305, "processor_vendor", 0},
    {CODE_SCREEN, "screen", 1},
    {CODE_COLOUR_BITS, "colour_bits", 1},
    {CODE_OWNER, "registered_owner", 0},
    {309, "registered_organization", 0},
    {CODE_WINDOWS_VERSION, "windows_version", 1},
    {CODE_PHYSICAL_MEMORY, "physical_memory", 1},
    {CODE_PAGE_FILE, "page_file", 1},
    {CODE_LIST_ANSWER, "news_answer", 1},
    {CODE_LIST_VALUE, "news_list", 1},
    {CODE_LIST_TEXT, "news_text", 0},
    {CODE_LIST_TEXT2, "news_text2", 0},
    {CODE_REPORT_ID, "report_id", 0},
};

const ReportRecordInfo *FindReportRecord(int code)
{
    for (const ReportRecordInfo &info : ReportRecords)
        if (info.code == code)
            return &info;
    return 0;
}

static int IsDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

int NextReportRecord(const unsigned char *report, int length, int *at, ReportRecord *record)
{
    int start = *at;
    if (start < 0 || length - start < 1 + REPORT_CODE_DIGITS || report[start] != REPORT_RECORD_MARK)
        return 0;
    int code = 0;
    for (int i = 1; i <= REPORT_CODE_DIGITS; i++) {
        if (!IsDigit(report[start + i]))
            return 0;
        code = code * DECIMAL_BASE + (report[start + i] - '0');
    }
    int end = start + 1 + REPORT_CODE_DIGITS;
    while (end < length && report[end] != REPORT_RECORD_MARK)
        end++;
    record->code = code;
    record->value = report + start + 1 + REPORT_CODE_DIGITS;
    record->length = end - (start + 1 + REPORT_CODE_DIGITS);
    *at = end;
    return 1;
}

int CheckReportRecords(const unsigned char *report, int length, int *problem)
{
    *problem = RECORDS_NO_MARK;
    if (length < 1 || report[0] != REPORT_RECORD_MARK)
        return 0;
    int found[REPORT_RECORD_COUNT] = {};
    int at = 0, previous = -1;
    ReportRecord record;
    while (at < length) {
        if (!NextReportRecord(report, length, &at, &record)) {
            *problem = RECORDS_NO_CODE;
            return 0;
        }
        if (record.length > 0 && record.value[record.length - 1] <= LAST_BLANK_BYTE) {
            *problem = RECORDS_BLANK_TAIL;
            return 0;
        }
        if (record.code <= previous) {
            *problem = RECORDS_ORDER;
            return 0;
        }
        previous = record.code;
        const ReportRecordInfo *info = FindReportRecord(record.code);
        if (info)
            found[info - ReportRecords] = 1;
    }
    for (int i = 0; i < REPORT_RECORD_COUNT; i++)
        if (ReportRecords[i].always && !found[i]) {
            *problem = RECORDS_MISSING;
            return 0;
        }
    *problem = RECORDS_GOOD;
    return 1;
}

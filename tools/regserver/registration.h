// The makers' registration receiver: a registration as it is stored, decoded
// from a POST body by the wire module, its texts turned from the program's
// legacy code page (Windows-1252) into UTF-8.
#pragma once
#include <string>

#include "wire/wire.h"

enum {
    // The stored columns besides the records: the row's number, when and
    // from where the report came, and the POST body as received.
    COLUMN_ROW = 0,
    COLUMN_RECEIVED_AT,
    COLUMN_SENDER,
    COLUMN_FIRST_RECORD,
    COLUMN_RAW_REPORT = COLUMN_FIRST_RECORD + REPORT_RECORD_COUNT,
    COLUMN_COUNT
};

// A column's value: absent (NULL) or a UTF-8 text.
struct ColumnValue {
    bool present;
    std::string text;
};

struct Registration {
    ColumnValue columns[COLUMN_COUNT]; // COLUMN_ROW is the store's to give
};

// The column's name as the table and the export show it.
const char *ColumnName(int column);
// The column of a record's name (e.g. "product_version"), or -1.
int ColumnOfName(const char *name);
// Windows-1252 bytes as UTF-8 (the five bytes it leaves undefined as the
// control characters of the same number, as Windows reads them).
std::string Windows1252ToUtf8(const unsigned char *bytes, int length);
// Reads the body into a registration with its records, the time and the
// sender: 1, or 0 with the wire's FRAME_ problem.
int DecodeRegistration(const std::string &body, const std::string &receivedAt, const std::string &sender,
                       Registration *registration, int *problem);
// The time now, UTC, as "YYYY-MM-DDTHH:MM:SSZ".
std::string UtcNow();

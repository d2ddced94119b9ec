// The rows as they are read, written at once, so that an export of any size
// holds one row at a time.
#include "regserver/export.h"

std::string CsvField(const std::string &text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text)
        quoted += c == '"' ? "\"\"" : std::string(1, c);
    return quoted + "\"";
}

std::string JsonString(const std::string &text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}

int ExportRegistrations(Store *store, const std::string &since, int format, FILE *out)
{
    if (format == EXPORT_CSV) {
        for (int column = 0; column < COLUMN_RAW_REPORT; column++)
            fprintf(out, "%s%s", column ? "," : "", ColumnName(column));
        fprintf(out, "\r\n");
    } else {
        fprintf(out, "[");
    }
    bool first = true;
    RowVisitor write = [&](const Registration &registration) {
        std::string line;
        for (int column = 0; column < COLUMN_RAW_REPORT; column++) {
            const ColumnValue &value = registration.columns[column];
            if (format == EXPORT_CSV)
                line += (column ? "," : "") + CsvField(value.text);
            else
                line += std::string(column ? ", " : "{") + JsonString(ColumnName(column)) + ": " +
                        (value.present ? JsonString(value.text) : "null");
        }
        if (format == EXPORT_CSV)
            fprintf(out, "%s\r\n", line.c_str());
        else
            fprintf(out, "%s\n%s}", first ? "" : ",", line.c_str());
        first = false;
    };
    int good = StoreRead(store, since, 0, write);
    if (format == EXPORT_JSON)
        fprintf(out, "%s]\n", first ? "" : "\n");
    return good;
}

// libFuzzer target for the receiver's reading of a POST body: any bytes. A
// body that reads must be the very frame the wire builds again from its
// version and report, and its records must walk the report to its end; the
// first byte of the input picks a report buffer too small now and then, so
// that a write past it is caught.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "wire/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4 * REPORT_BUFFER_SIZE)
        return 0;
    int capacity = data[0] % 8 == 0 ? data[0] : REPORT_BUFFER_SIZE;
    const char *body = (const char *)data + 1;
    int length = (int)(size - 1);
    unsigned char *report = (unsigned char *)malloc((size_t)capacity + 1);
    FrameContent content;
    int problem = -1;
    int read = ReadFrame(body, length, &content, report, capacity, &problem);
    if (read != (problem == FRAME_GOOD) || !FrameProblemText(problem))
        abort();
    if (read) {
        if (content.reportLength > capacity)
            abort();
        int at = 0, records = 0;
        ReportRecord record;
        while (NextReportRecord(report, content.reportLength, &at, &record))
            records++;
        if (at != content.reportLength || records == 0)
            abort();
        ScrambleReport(report, content.reportLength);
        char *again = (char *)malloc((size_t)length + 1);
        int againLength = 0;
        if (!BuildFrameBody(report, content.reportLength, content.version, again, length + 1, &againLength) ||
            againLength != length || memcmp(again, body, (size_t)length) != 0)
            abort();
        free(again);
    }
    free(report);
    return 0;
}

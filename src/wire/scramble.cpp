// The report's scramble, shared by the program and the makers' receiver
// through the build's two settings.
#include "wire/wire.h"

static_assert(REPORT_SCRAMBLE_MULTIPLIER > 0 && REPORT_SCRAMBLE_DIVISOR > 0,
              "the scramble's multiplier and divisor are positive");

// i * M / D in 64 bits: exact for every index and setting.
int ScrambleReport(unsigned char *report, int length)
{
    for (int i = 0; i < length; i++) {
        unsigned long long key = (unsigned long long)i * REPORT_SCRAMBLE_MULTIPLIER / REPORT_SCRAMBLE_DIVISOR;
        report[i] ^= (unsigned char)key;
    }
    return 1;
}

// libFuzzer target for the six-bit encoder: any bytes, encoded into a heap
// block of a capacity chosen by the input's first byte (from well short of
// the need to a little over it), so that a write past the capacity is caught.
// What fitted must decode back to the input; what did not must leave the
// capacity and the block untouched.
#include <stdlib.h>
#include <string.h>
#include <string>

#include "basalt/encode.h"
#include "support/sixbit_decode.h"

enum { UNTOUCHED = '#' };

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int slack = (int)data[0] % 16 - 12; // room less or more than the need
    const unsigned char *input = data + 1;
    unsigned int length = (unsigned int)(size - 1);
    long long need = (long long)SixBitLength(length) + 1;
    long long room = need + slack;
    if (room < 0)
        room = 0;

    // Exactly the room, so that the sanitizer sees a write past it.
    char *out = (char *)malloc((size_t)room);
    if (room)
        memset(out, UNTOUCHED, (size_t)room);
    unsigned int capacity = (unsigned int)room;
    int encoded = EncodeSixBit(input, length, out, &capacity);
    if (encoded != (room >= need))
        abort();
    if (!encoded) {
        if (capacity != (unsigned int)room)
            abort();
        for (long long i = 0; i < room; i++)
            if (out[i] != UNTOUCHED)
                abort();
        free(out);
        return 0;
    }
    if ((long long)capacity != need - 1 || out[capacity] != '\0')
        abort();
    std::string bytes;
    if (!DecodeSixBit(std::string(out, capacity), &bytes) ||
        bytes != std::string((const char *)input, length))
        abort();
    free(out);
    return 0;
}

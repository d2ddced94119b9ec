// The six-bit text encoding: the input length as eight upper-case hex digits,
// then four printable characters (six bits each, plus 0x21) for every three
// input bytes, the last group filled up with zero bytes.
#include "basalt/encode.h"

enum { SIXBIT_MASK = 0x3F, BITS_PER_CHARACTER = 6, HEX_DIGIT_BITS = 4 };

static const char HexDigits[] = "0123456789ABCDEF";

int EncodeGroup(const unsigned char *in, char *out)
{
    unsigned long value = ((unsigned long)in[0] << 16) | ((unsigned long)in[1] << 8) | in[2];
    for (int i = 0; i < SIXBIT_GROUP_CHARACTERS; i++) {
        int shift = BITS_PER_CHARACTER * (SIXBIT_GROUP_CHARACTERS - 1 - i);
        out[i] = (char)(((value >> shift) & SIXBIT_MASK) + SIXBIT_OFFSET);
    }
    return 1;
}

unsigned long long SixBitLength(unsigned int length)
{
    unsigned long long groups = ((unsigned long long)length + SIXBIT_GROUP_BYTES - 1) / SIXBIT_GROUP_BYTES;
    return SIXBIT_LENGTH_DIGITS + SIXBIT_GROUP_CHARACTERS * groups;
}

int EncodeSixBit(const unsigned char *data, unsigned int length, char *out, unsigned int *capacity)
{
    unsigned long long written = SixBitLength(length);
    if (written + 1 > *capacity)
        return 0;
    char *cursor = out + SIXBIT_LENGTH_DIGITS;
    unsigned int whole = length - length % SIXBIT_GROUP_BYTES;
    for (unsigned int i = 0; i < whole; i += SIXBIT_GROUP_BYTES, cursor += SIXBIT_GROUP_CHARACTERS)
        EncodeGroup(data + i, cursor);
    if (whole < length) {
        unsigned char last[SIXBIT_GROUP_BYTES] = {0, 0, 0};
        for (unsigned int i = whole; i < length; i++)
            last[i - whole] = data[i];
        EncodeGroup(last, cursor);
        cursor += SIXBIT_GROUP_CHARACTERS;
    }
    *cursor = 0;
    *capacity = (unsigned int)written;
    for (int i = 0; i < SIXBIT_LENGTH_DIGITS; i++)
        out[i] = HexDigits[(length >> (HEX_DIGIT_BITS * (SIXBIT_LENGTH_DIGITS - 1 - i))) & 0xF];
    return 1;
}

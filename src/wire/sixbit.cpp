// The six-bit text encoding: the input length as eight upper-case hex digits,
// then four printable characters (six bits each, plus 0x21) for every three
// input bytes, the last group filled up with zero bytes; and its reading.
#include "wire/wire.h"

enum {
    SIXBIT_MASK = 0x3F,
    BITS_PER_CHARACTER = 6,
    BITS_PER_BYTE = 8,
    HEX_DIGIT_BITS = 4,
    SIXBIT_LAST = SIXBIT_OFFSET + SIXBIT_MASK
};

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
    PutHexDigits(out, length, SIXBIT_LENGTH_DIGITS);
    return 1;
}

char *PutHexDigits(char *out, unsigned int value, int digits)
{
    for (int i = 0; i < digits; i++)
        out[i] = HexDigits[(value >> (HEX_DIGIT_BITS * (digits - 1 - i))) & 0xF];
    return out + digits;
}

int TakeHexDigits(const char *in, int digits, unsigned int *value)
{
    unsigned int result = 0;
    for (int i = 0; i < digits; i++) {
        char c = in[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0)
            return 0;
        result = result << HEX_DIGIT_BITS | (unsigned int)digit;
    }
    *value = result;
    return 1;
}

int DecodeSixBitText(const char *text, unsigned int length, unsigned char *out, unsigned int capacity,
                     unsigned int *written)
{
    if (length < SIXBIT_LENGTH_DIGITS)
        return 0;
    unsigned int bytes = 0;
    if (!TakeHexDigits(text, SIXBIT_LENGTH_DIGITS, &bytes))
        return 0;
    if (SixBitLength(bytes) != length || bytes > capacity)
        return 0;
    unsigned int at = 0;
    for (unsigned int i = SIXBIT_LENGTH_DIGITS; i < length; i += SIXBIT_GROUP_CHARACTERS) {
        unsigned long value = 0;
        for (int j = 0; j < SIXBIT_GROUP_CHARACTERS; j++) {
            unsigned char c = (unsigned char)text[i + j];
            if (c < SIXBIT_OFFSET || c > SIXBIT_LAST)
                return 0;
            value = value << BITS_PER_CHARACTER | (unsigned long)(c - SIXBIT_OFFSET);
        }
        for (int j = 0; j < SIXBIT_GROUP_BYTES; j++, at++) {
            unsigned char byte = (unsigned char)(value >> (BITS_PER_BYTE * (SIXBIT_GROUP_BYTES - 1 - j)));
            if (at < bytes)
                out[at] = byte;
            else if (byte)
                return 0; // the last group is filled up with zero bytes
        }
    }
    *written = bytes;
    return 1;
}

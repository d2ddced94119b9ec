// The checksum, the six-bit text encoder and the e-mail address check that
// the product registration uses: the CRC-32 of the registration frame, the
// printable encoding of the scrambled report, and the syntax check of the
// address typed into the form. None of them keeps state.
#pragma once

enum {
    SIXBIT_LENGTH_DIGITS = 8, // the "%.8X" prefix of the input length
    SIXBIT_GROUP_BYTES = 3,
    SIXBIT_GROUP_CHARACTERS = 4,
    SIXBIT_OFFSET = 0x21 // the character of the six-bit value 0
};

/* crc32.cpp */

// The standard CRC-32 (the one of zlib and IEEE 802.3); 0 for a length of 0 or less.
unsigned int Crc32(const void *data, int length);

/* sixbit.cpp */

// Three bytes into four characters 0x21..0x60.
int EncodeGroup(const unsigned char *in, char *out);
// The characters that EncodeSixBit writes for length bytes, without the
// terminating NUL.
unsigned long long SixBitLength(unsigned int length);
// Writes the length as eight hex digits, the groups and a NUL. capacity is
// the room at out; on success it becomes the characters written (without the
// NUL). 0, with nothing written and the capacity unchanged, when it does not fit.
int EncodeSixBit(const unsigned char *data, unsigned int length, char *out, unsigned int *capacity);

/* email.cpp */

int IsEmailAddress(const char *text);

// The container's scrambling: each byte is XORed with the key character at
// its key position, that position itself, and the low byte of its offset.
// Applying it twice restores the buffer. Pure code: shared with the packing
// tool, so it depends on nothing else of the program.
#include "iscript/format/scramble.h"

int FfsScramble(unsigned char *buffer, unsigned int length, const char *key, int keyLength)
{
    int k = 0;
    for (unsigned int i = 0; i < length; ++i) {
        buffer[i] ^= (unsigned char)key[k] ^ (unsigned char)k ^ (unsigned char)(i & 0xFF);
        if (++k == keyLength)
            k = 0;
    }
    return 1;
}

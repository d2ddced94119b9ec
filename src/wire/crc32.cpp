// CRC-32 as zlib computes it: polynomial 0x04C11DB7 processed bit-reflected,
// register starting at all ones and inverted at the end. The table entry of
// each byte is derived on the spot, one bit at a time.
#include "wire/wire.h"

enum : unsigned int { CRC32_REFLECTED_POLYNOMIAL = 0xEDB88320u, CRC32_INITIAL = 0xFFFFFFFFu };
enum { BITS_PER_BYTE = 8 };

unsigned int Crc32Bytes(const void *data, int length)
{
    if (length <= 0)
        return 0;
    const unsigned char *bytes = (const unsigned char *)data;
    unsigned int crc = CRC32_INITIAL;
    for (int i = 0; i < length; i++) {
        crc ^= bytes[i];
        for (int bit = 0; bit < BITS_PER_BYTE; bit++)
            crc = (crc >> 1) ^ ((crc & 1u) ? CRC32_REFLECTED_POLYNOMIAL : 0u);
    }
    return crc ^ CRC32_INITIAL;
}

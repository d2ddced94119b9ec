// The CRC-32 of the core library: the wire's computation behind the check
// that the caller passed a block at all.
#include "basalt/encode.h"
#include "basalt/diag.h"

unsigned int Crc32(const void *data, int length)
{
    CHECK_POINTER(data);
    return Crc32Bytes(data, length);
}

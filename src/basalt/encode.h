// The checksum, the six-bit text encoder and the e-mail address check that
// the product registration uses: the CRC-32 of the registration frame, the
// printable encoding of the scrambled report (both computed by the wire
// module, which the makers' receiver shares), and the syntax check of the
// address typed into the form. None of them keeps state.
#pragma once
#include "wire/wire.h"

/* crc32.cpp */

// Crc32Bytes of a block that must exist: fatal for a null pointer.
unsigned int Crc32(const void *data, int length);

/* email.cpp */

int IsEmailAddress(const char *text);

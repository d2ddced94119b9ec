// The container's scrambling: a position-dependent XOR that is its own
// inverse. FFS_KEY, the 14-character key, is a setting of the build that the
// program and the packing tool share.
#pragma once

enum { FFS_KEY_LENGTH = 14 };
static_assert(sizeof(FFS_KEY) - 1 == FFS_KEY_LENGTH, "FFS_KEY must be 14 characters long");

/* scramble.cpp */

int FfsScramble(unsigned char *buffer, unsigned int length, const char *key, int keyLength);

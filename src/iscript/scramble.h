// The container's scrambling: a position-dependent XOR that is its own inverse.
#pragma once

#ifndef FFS_KEY
#define FFS_KEY "FlatFileSystem"
#endif
enum { FFS_KEY_LENGTH = 14 };
static_assert(sizeof(FFS_KEY) - 1 == FFS_KEY_LENGTH, "FFS_KEY must be 14 characters long");

int FfsScramble(unsigned char *buffer, unsigned int length, const char *key, int keyLength);

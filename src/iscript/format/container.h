// The container that the packing tool appends to the program's file and the
// program's loader reads back. S is the size of the file, T the tag's offset:
//
//   offset   length   content
//   0        T        the program's executable image
//   T        4        the tag 'F' 'F' 'S' '?' (46 46 53 3F), stored plain
//   T+4      S-T-4    the block: the script, scrambled from its first byte
//   S-4      4        the trailer: T as an unsigned 32-bit little-endian
//                     number, stored plain
//
// The trailer is the block's last four bytes: the loader unscrambles it with
// the rest, so the script it sees ends in four bytes that are not script.
#pragma once

enum { FFS_TAG_SIZE = 4, FFS_TRAILER_SIZE = 4 };

const unsigned char FfsTag[FFS_TAG_SIZE] = {'F', 'F', 'S', '?'};

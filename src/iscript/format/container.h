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
//
// A container may carry the publisher record just before its tag, at the
// end of what the table calls the image (a loader that does not know it
// reads the container all the same):
//
//   T-68     4        the record's tag 'F' 'F' 'S' 'P' (46 46 53 50)
//   T-64     64       the publisher pin: the SHA-256 of the publisher's
//                     certificate (its DER bytes) in hex digits
#pragma once

enum {
    FFS_TAG_SIZE = 4,
    FFS_TRAILER_SIZE = 4,
    FFS_PIN_LENGTH = 64,
    FFS_PUBLISHER_RECORD_SIZE = FFS_TAG_SIZE + FFS_PIN_LENGTH
};

const unsigned char FfsTag[FFS_TAG_SIZE] = {'F', 'F', 'S', '?'};
const unsigned char FfsPublisherTag[FFS_TAG_SIZE] = {'F', 'F', 'S', 'P'};

// 1 when the bytes are a publisher record: its tag and 64 hex digits.
inline int IsFfsPublisherRecord(const unsigned char record[FFS_PUBLISHER_RECORD_SIZE])
{
    for (int i = 0; i < FFS_TAG_SIZE; i++)
        if (record[i] != FfsPublisherTag[i])
            return 0;
    for (int i = FFS_TAG_SIZE; i < FFS_PUBLISHER_RECORD_SIZE; i++) {
        unsigned char c = record[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return 0;
    }
    return 1;
}

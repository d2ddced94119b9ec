// The flat file system: finds the scrambled container behind the program's
// image through the four-byte trailer, loads and unscrambles it in place, and
// serves the script loader's size and read requests from it; the publisher
// record before the tag gives the update its pin. Without a
// loaded container the same requests read real files.
#include "iscript/uninstall/ffs.h"
#include "basalt/diag.h"
#include "basalt/memory.h"
#include "iscript/format/container.h"
#include "iscript/format/scramble.h"
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

static unsigned char *FfsBlock;
static unsigned int FfsBlockLength;
static char FfsPin[FFS_PIN_LENGTH + 1]; // empty when the container carries no publisher record

static void FfsRelease(void)
{
    if (FfsBlock)
        MemFree(&FfsBlock, (int)FfsBlockLength, __FILE__, __LINE__);
    FfsBlockLength = 0;
    FfsPin[0] = 0;
}

// The trailer: the tag's position as an unsigned little-endian 32-bit value.
// 0 when the file is too short to hold one.
static unsigned int ReadTrailer(FILE *file, unsigned int fileSize)
{
    unsigned char bytes[FFS_TRAILER_SIZE];
    if (fileSize < FFS_TRAILER_SIZE || fseek(file, (long)(fileSize - FFS_TRAILER_SIZE), SEEK_SET) != 0 ||
        fread(bytes, 1, sizeof(bytes), file) != sizeof(bytes))
        return 0;
    return (unsigned int)bytes[0] | (unsigned int)bytes[1] << 8 | (unsigned int)bytes[2] << 16 |
           (unsigned int)bytes[3] << 24;
}

static int HasTagAt(FILE *file, unsigned int position)
{
    unsigned char bytes[FFS_TAG_SIZE];
    return fseek(file, (long)position, SEEK_SET) == 0 &&
           fread(bytes, 1, sizeof(bytes), file) == sizeof(bytes) && memcmp(bytes, FfsTag, FFS_TAG_SIZE) == 0;
}

// The publisher record just before the tag, when there is one.
static void ReadPublisherRecord(FILE *file, unsigned int tagPosition)
{
    unsigned char record[FFS_PUBLISHER_RECORD_SIZE];
    if (tagPosition < FFS_PUBLISHER_RECORD_SIZE ||
        fseek(file, (long)(tagPosition - FFS_PUBLISHER_RECORD_SIZE), SEEK_SET) != 0 ||
        fread(record, 1, sizeof record, file) != sizeof record || !IsFfsPublisherRecord(record))
        return;
    memcpy(FfsPin, record + FFS_TAG_SIZE, FFS_PIN_LENGTH);
    FfsPin[FFS_PIN_LENGTH] = 0;
}

// Checks the trailer and the tag of an open file and loads the block behind
// the tag; the file position is left just behind the tag.
static int FfsLoad(FILE *file, const char *path)
{
    if (fseek(file, 0, SEEK_END) != 0)
        return 0;
    long end = ftell(file);
    unsigned int fileSize = end > 0 ? (unsigned int)end : 0;
    unsigned int tagPosition = ReadTrailer(file, fileSize);
    if (tagPosition == 0 || tagPosition >= fileSize) {
        LogPrint("File '%s' doesn't contain FFS data!\n", path);
        return 0;
    }
    // A tag from S-4 on leaves no room for a tag and a block of at least one byte.
    if (tagPosition >= fileSize - FFS_TRAILER_SIZE || !HasTagAt(file, tagPosition)) {
        LogPrint("FFS Does not contain proper tag (Read %d from %d)!!!\n", (int)tagPosition,
                 (int)(fileSize - FFS_TRAILER_SIZE));
        return 0;
    }
    ReadPublisherRecord(file, tagPosition);
    if (fseek(file, (long)(tagPosition + FFS_TAG_SIZE), SEEK_SET) != 0)
        return 0;
    FfsBlockLength = fileSize - tagPosition - FFS_TAG_SIZE;
    FfsBlock = (unsigned char *)MemAlloc((int)FfsBlockLength, __FILE__, __LINE__);
    if (fread(FfsBlock, 1, FfsBlockLength, file) != FfsBlockLength) {
        FfsRelease();
        return 0;
    }
    FfsScramble(FfsBlock, FfsBlockLength, FFS_KEY, FFS_KEY_LENGTH);
    LogPrint("Flat/Fast File System Initialized...\n");
    return 1;
}

int FfsOpen(const char *path)
{
    CHECK_POINTER(path);
    FfsRelease();
    FILE *file = fopen(path, "rb");
    if (!file) {
        LogPrint("Couldn't open flat file '%s'!\n", path);
        return 0;
    }
    int loaded = FfsLoad(file, path);
    fclose(file);
    return loaded;
}

void FfsClose(void)
{
    FfsRelease();
    LogPrint("Flat/Fast File System Removed...\n");
}

int FfsPublisherPin(char pin[FFS_PIN_LENGTH + 1])
{
    if (!FfsBlock || !FfsPin[0])
        return 0;
    memcpy(pin, FfsPin, sizeof FfsPin);
    return 1;
}

int FfsFileSize(const char *name, unsigned int *size)
{
    CHECK_POINTER(name);
    CHECK_POINTER(size);
    if (FfsBlock) {
        *size = FfsBlockLength;
        return 1;
    }
    struct stat status;
    if (stat(name, &status) != 0)
        return 0;
    *size = (unsigned int)status.st_size;
    return 1;
}

int FfsReadFile(const char *name, void *buffer, unsigned int length)
{
    CHECK_POINTER(name);
    CHECK_POINTER(buffer);
    if (FfsBlock) {
        // Whatever the name, the block is the content; more than it holds is refused.
        if (length > FfsBlockLength) {
            LogPrint("Unable to read from file '%s'\n", name);
            return 0;
        }
        memcpy(buffer, FfsBlock, length);
        return 1;
    }
    FILE *file = fopen(name, "rb");
    if (!file)
        return 0;
    size_t got = fread(buffer, 1, length, file);
    fclose(file);
    if (got != length) {
        LogPrint("Unable to read from file '%s'\n", name);
        return 0;
    }
    return 1;
}

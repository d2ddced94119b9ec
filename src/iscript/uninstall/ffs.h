// The flat file system: the scrambled container appended to the program's
// own file, and the two file operations that the script loader uses.
#pragma once

// The layout is shared with the packing tool, which reads this header only
// for these constants.
enum { FFS_TAG_SIZE = 4, FFS_TRAILER_SIZE = 4 };
const unsigned char FfsTag[FFS_TAG_SIZE] = {'F', 'F', 'S', '?'};

int FfsOpen(const char *path);
int FfsClose(void);
int FfsFileSize(const char *name, unsigned int *size);
int FfsReadFile(const char *name, void *buffer, unsigned int length);

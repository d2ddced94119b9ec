// libFuzzer target for the container reader: any bytes as a program file are
// opened, the block (if one was found) is read back, and after closing no
// block of the memory manager may be left in use.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "basalt/diag.h"
#include "basalt/memory.h"
#include "iscript/uninstall/ffs.h"

static std::string imagePath;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Log lines are formatted (and their length checked) but written nowhere.
    DiagInit("debug.log", DIAG_APPEND | DIAG_NO_MESSAGE_BOX);
    MemInit(MEM_LIMIT_MAXIMUM);
    const char *folder = getenv("TMPDIR");
    imagePath = std::string(folder && *folder ? folder : "/tmp") + "/fuzz_container-" +
                std::to_string((long)getpid()) + ".exe";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FILE *file = fopen(imagePath.c_str(), "wb");
    if (!file)
        abort();
    if (size && fwrite(data, 1, size, file) != size)
        abort();
    fclose(file);

    if (FfsOpen(imagePath.c_str())) {
        unsigned int length = 0;
        if (!FfsFileSize("install.dat", &length) || length == 0 || length > size)
            abort();
        std::vector<unsigned char> block(length);
        if (!FfsReadFile("install.dat", block.data(), length) ||
            FfsReadFile("install.dat", block.data(), length + 1))
            abort();
    }
    FfsClose();

    MemStats stats;
    MemGetStats(&stats);
    if (stats.blockCount != 0 || stats.bytesInUse != 0)
        abort();
    remove(imagePath.c_str());
    return 0;
}

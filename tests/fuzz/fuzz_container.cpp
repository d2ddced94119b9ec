// libFuzzer target for the container reader: any bytes as a program file are
// opened, the block (if one was found) is read back, and after closing no
// block of the memory manager may be left in use.
#include <vector>

#include "fuzz/fuzz_input.h"
#include "iscript/uninstall/ffs.h"

static std::string ImagePath;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ImagePath = FuzzStart("fuzz_container", ".exe");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzWriteInput(ImagePath, data, size);

    if (FfsOpen(ImagePath.c_str())) {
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
    remove(ImagePath.c_str());
    return 0;
}

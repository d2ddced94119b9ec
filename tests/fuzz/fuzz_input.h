// What the fuzz targets of the program's file readers share: diagnostics that
// format their lines (and check their length) but write them nowhere, the
// memory manager at its maximum, and a scratch file of this process into which
// each input is written before the module under test reads it.
#pragma once
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

#include "basalt/diag.h"
#include "basalt/memory.h"

// Starts diagnostics and the memory manager; returns the scratch file's path,
// NAME-PID.EXTENSION in $TMPDIR (else /tmp).
inline std::string FuzzStart(const char *name, const char *extension)
{
    DiagInit("", DIAG_APPEND | DIAG_NO_MESSAGE_BOX);
    MemInit(MEM_LIMIT_MAXIMUM);
    const char *folder = getenv("TMPDIR");
    return std::string(folder && *folder ? folder : "/tmp") + "/" + name + "-" +
           std::to_string((long)getpid()) + extension;
}

// Replaces the scratch file's content with the input; aborts when it cannot.
inline void FuzzWriteInput(const std::string &path, const uint8_t *data, size_t size)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        abort();
    if (size && fwrite(data, 1, size, file) != size)
        abort();
    if (fclose(file) != 0)
        abort();
}

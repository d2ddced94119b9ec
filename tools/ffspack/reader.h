// Reading a compiled script the way the program's runner does, and the
// readable listing of what it finds.
#pragma once
#include <string>
#include <vector>

#include "ffspack/container.h"

namespace ffspack
{

struct ScriptItem {
    enum Kind {
        COMMAND,     // a known keyword and the fields its handler reads
        UNKNOWN,     // a keyword the program does not know: its run stops here
        LOST_MARKER, // a marker in the byte the runner steps over after a command
        STRAY        // bytes between commands other than CR and LF
    };
    Kind kind = COMMAND;
    size_t offset = 0;
    std::string keyword;             // COMMAND, UNKNOWN: as written
    std::vector<std::string> fields; // COMMAND: fields, or a skipped line's rest
    bool skipped = false;
    size_t arguments = 0; // COMMAND: offset of the byte behind the keyword's ':'
    size_t consumed = 0;  // COMMAND: bytes of the arguments its handler takes
    std::string bytes;    // STRAY
};

// The runner's reading, through the program's own grammar: a marker 0x16,
// the keyword up to ':' (at most 39 bytes), then the fields its handler
// takes, each a run of bytes 0x20..0x7F ended by one other byte; the byte
// after the command is stepped over. Fields are read as in uninstall mode
// (DONE reads one; in the other modes it reads none). A field that would
// begin at the end of the text is not listed. Reading stops at an unknown
// keyword, as the run does.
std::vector<ScriptItem> ReadScript(const Bytes &script);

// True when the runner finds at least one command of a known keyword.
bool HoldsCommand(const Bytes &script);

// One line per item. trailerOffset: where the container's trailer begins in
// script, or script.size() when there is none.
std::string DumpScript(const Bytes &script, size_t trailerOffset);

} // namespace ffspack

// The installation script's text as the program reads it and the packing
// tool writes it: a command is the marker, a keyword of at most 39 bytes up
// to ':', and argument fields; a field is a run of bytes 0x20..0x7F ended by
// one byte outside that range (the file list excepted, see below). How a
// reader walks it is in grammar.h. The widths are the program's buffers for
// the fields, terminator included.
#pragma once

enum { SCRIPT_MARKER = 0x16, KEYWORD_SIZE = 40 };

enum {
    SCRIPT_FIELD_SIZE = 160, // settings and most texts
    NUMBER_FIELD_SIZE = 20,
    WINDOW_TEXT_SIZE = 120,
    OLE_ACTION_SIZE = 40,
    OLE_PATH_SIZE = 260,
    LONG_FIELD_SIZE = 320, // run-after command, registration server URL
    FIELD_UNLIMITED = 0,   // FILE LIST
    FIELD_SKIPPED = -1     // a skipped keyword's rest of the line
};

inline int IsFieldByte(unsigned char c)
{
    return c >= 0x20 && c <= 0x7F;
}

// FILE LIST's one field runs to the first control byte: a byte 0x80..0xFF
// inside it spoils the name that holds it, not the names after it.
inline int IsListByte(unsigned char c)
{
    return c >= 0x20;
}

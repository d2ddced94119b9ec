// How a compiled installation script is read, shared by the program's runner
// and command handlers and by the packing tool's reader: a cursor that finds
// each command (the marker, its keyword up to ':' or 39 bytes) and resumes
// behind it, and the lengths of the three kinds of argument field.
//
// The text is the script's bytes from text to end, followed by a 0 at end
// that belongs to no field: readers never consume it. Quotes mean nothing
// here: the packing tool resolves them, and a '"' is a field byte like any
// other. Nor does a field continue on the next line: the packing tool joins
// continuation lines, and a CR or LF ends every kind of field.
#pragma once
#include "iscript/format/script.h"

struct ScriptCursor {
    const char *at;  // the next byte the runner looks at
    const char *end; // the terminating 0
};

// A command's head as the runner reads it.
struct ScriptCommandHead {
    const char *marker;         // the marker byte 0x16
    char keyword[KEYWORD_SIZE]; // the bytes taken, terminated; a 0 among them ends it as a text
    int keywordLength;          // bytes taken, at most 39
    const char *arguments;      // behind the byte that stopped the keyword, never beyond end
};

/* grammar.cpp */

// Passes over everything up to the next marker and reads the command's head
// there. 0 when the text ends first, with the cursor left at the end.
int CursorNextCommand(ScriptCursor *cursor, ScriptCommandHead *command);
// Moves the cursor behind a command whose handler consumed that many bytes
// from its arguments: the byte behind them is stepped over unseen. Returns
// that byte (end when the command took the rest of the text).
const char *CursorResume(ScriptCursor *cursor, const ScriptCommandHead *command, int consumed);

// A text field: bytes 0x20..0x7F up to the first other byte or end. Its
// reader consumes it with the byte that ends it, unless that is end.
int TextFieldLength(const char *field, const char *end);
int TextFieldConsumed(const char *field, int length, const char *end);
// Copies a field of that length into destination (size bytes), terminated;
// 1 when it fitted, 0 when it was cut to size - 1 bytes.
int CopyField(char *destination, int size, const char *field, int length);
// FILE LIST's field: every byte up to the first control byte, which is not
// consumed; bytes 0x80..0xFF spoil only the name that holds them.
int ListFieldLength(const char *field);
// One name of the file list: up to the next ',' or the list's end.
int ListNameLength(const char *name);
// A skipped command's rest of the line: every byte up to CR, LF or 0, which
// is not consumed.
int LineRestLength(const char *line);

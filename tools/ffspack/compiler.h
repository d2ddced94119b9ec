// The compiler of installation script sources.
//
// Source format: one command per line, "KEYWORD: field | field | field".
// The keyword is matched ignoring case and kept as written. Blanks (spaces
// and tabs) around the keyword and each field are trimmed. A line whose
// first non-blank is '#' is a comment; blank lines are ignored. A field that
// begins with '"' is quoted: inside, \" is a quote and \\ a backslash and
// everything else is literal; only blanks may follow the closing quote.
// Outside quotes a backslash is an ordinary character. A line that begins
// with a blank continues the last field of the previous command (trimmed and
// appended directly; a '|' there must be quoted). Skipped keywords take the
// rest of the line unparsed. An empty argument part gives no field when the
// keyword may take none, else one empty field.
//
// Compiled form of a command: 0x16, the keyword, ':', the fields separated by
// one tab, then CR LF.
#pragma once
#include <string>
#include <vector>

#include "ffspack/container.h"

namespace ffspack
{

struct ScriptCommand {
    std::string keyword;             // as written in the source
    std::vector<std::string> fields; // a skipped keyword's rest of line is its one field
    bool skipped = false;
    int line = 0;
};

struct ScriptWarning {
    int line;
    std::string text; // "FILE:LINE: warning: message"
};

struct CompileResult {
    bool ok = false;
    std::string error; // "FILE:LINE: message"
    std::vector<ScriptCommand> commands;
    std::vector<ScriptWarning> warnings;
};

// "FILE:LINE: ", how every error and warning about a source line begins.
std::string SourcePlace(const std::string &fileName, int line);

CompileResult CompileSource(const std::string &source, const std::string &fileName);
Bytes EncodeScript(const std::vector<ScriptCommand> &commands);

// A compiled script holds the command marker 0x16 or another control byte
// (other than tab, CR and LF) or DEL; a source holds none of them. Bytes
// 0x80..0xFF alone do not make a compiled script: such a text goes to the
// compiler, which names the line that holds them. So does a text that
// begins with a UTF-16 byte-order mark.
bool IsCompiledScript(const Bytes &data);

} // namespace ffspack

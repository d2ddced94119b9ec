// The runner's view of a script, and its listing.
#include "ffspack/reader.h"

#include <algorithm>
#include <cstdio>

#include "ffspack/keywordinfo.h"
#include "iscript/format/grammar.h"

namespace ffspack
{

namespace
{

bool IsLineEnd(uint8_t c)
{
    return c == '\r' || c == '\n';
}

std::string Text(const Bytes &script, size_t begin, size_t end)
{
    return std::string(script.begin() + begin, script.begin() + end);
}

// Reads the fields of a known keyword at arguments, as its handler does;
// returns the bytes consumed.
int ReadArguments(const char *arguments, const char *end, const KeywordInfo &keyword, ScriptItem &item)
{
    if (IsSkipped(keyword)) {
        int length = LineRestLength(arguments);
        if (length > 0)
            item.fields.push_back(std::string(arguments, length));
        return length;
    }
    if (IsFileList(keyword)) {
        if (arguments == end)
            return 0;
        int length = ListFieldLength(arguments);
        item.fields.push_back(std::string(arguments, length));
        return length;
    }
    // A field that would begin at the end of the text is not there (the
    // handler reads it as empty).
    int consumed = 0;
    for (int i = 0; i < keyword.maximumFields && arguments + consumed < end; ++i) {
        const char *field = arguments + consumed;
        int length = TextFieldLength(field, end);
        item.fields.push_back(std::string(field, length));
        consumed += TextFieldConsumed(field, length, end);
    }
    return consumed;
}

void AddStray(std::vector<ScriptItem> &items, const Bytes &script, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i) {
        // Line ends alone are normal between commands and give no item. The first other byte
        // reports the whole range once, line ends included.
        if (IsLineEnd(script[i]))
            continue;
        ScriptItem item;
        item.kind = ScriptItem::STRAY;
        item.offset = begin;
        item.bytes = Text(script, begin, end);
        items.push_back(item);
        return;
    }
}

void Escape(std::string &out, const std::string &text, bool quoted)
{
    for (unsigned char c : text) {
        // These are the two escapes the compiler resolves inside quotes, so a field of printable
        // characters can be copied from the listing into a source unchanged.
        if (quoted && (c == '"' || c == '\\')) {
            out += '\\';
            out += char(c);
        } else if (c >= 0x20 && c <= 0x7E) {
            out += char(c);
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
}

std::string Quoted(const std::string &text)
{
    std::string out = "\"";
    Escape(out, text, true);
    return out + "\"";
}

// Stray bytes up to the trailer; the trailer has a line of its own.
void DumpStray(std::string &out, const std::string &bytes, size_t offset, size_t trailerOffset)
{
    // The offsets are unsigned, so they are compared before subtracting. Eight bytes at offset 10
    // with the trailer at 14 keep their first four.
    size_t cut = trailerOffset > offset ? std::min(bytes.size(), trailerOffset - offset) : 0;
    std::string before = bytes.substr(0, cut);
    if (before.find_first_not_of("\r\n") != std::string::npos)
        out += "! stray bytes at offset " + std::to_string(offset) + ": " + Quoted(before) + "\n";
}

} // namespace

std::vector<ScriptItem> ReadScript(const Bytes &script)
{
    std::vector<ScriptItem> items;
    // The program's copy of the script ends in a 0 that no field takes.
    std::string copy(script.begin(), script.end());
    const char *text = copy.c_str();
    ScriptCursor cursor = {text, text + copy.size()};
    ScriptCommandHead head;
    size_t gap = 0;
    while (CursorNextCommand(&cursor, &head)) {
        size_t offset = size_t(head.marker - text);
        AddStray(items, script, gap, offset);
        ScriptItem item;
        item.offset = offset;
        item.keyword = std::string(head.keyword, size_t(head.keywordLength));
        // The program takes the keyword as a C string: a NUL ends it.
        const KeywordInfo *keyword = FindKeyword(head.keyword);
        if (!keyword) {
            item.kind = ScriptItem::UNKNOWN;
            items.push_back(item);
            return items;
        }
        item.skipped = IsSkipped(*keyword);
        item.arguments = size_t(head.arguments - text);
        item.consumed = size_t(ReadArguments(head.arguments, cursor.end, *keyword, item));
        items.push_back(item);
        const char *stepped = CursorResume(&cursor, &head, int(item.consumed));
        gap = size_t(stepped - text); // the stepped-over byte shows if it is not a line end
        if (stepped < cursor.end && (unsigned char)*stepped == SCRIPT_MARKER) {
            ScriptItem lost;
            lost.kind = ScriptItem::LOST_MARKER;
            lost.offset = gap;
            items.push_back(lost);
            gap++;
        }
    }
    if (gap < script.size())
        AddStray(items, script, gap, script.size());
    return items;
}

bool HoldsCommand(const Bytes &script)
{
    std::vector<ScriptItem> items = ReadScript(script);
    return std::any_of(items.begin(), items.end(),
                       [](const ScriptItem &item) { return item.kind == ScriptItem::COMMAND; });
}

std::string DumpScript(const Bytes &script, size_t trailerOffset)
{
    std::string out;
    for (const ScriptItem &item : ReadScript(script)) {
        switch (item.kind) {
        case ScriptItem::COMMAND:
            Escape(out, item.keyword, false);
            out += ":";
            for (size_t i = 0; i < item.fields.size(); ++i) {
                out += i == 0 ? " " : " | ";
                // The compiler takes these lines unparsed, so added quotes would become part of
                // the text.
                if (item.skipped)
                    Escape(out, item.fields[i], false);
                else
                    out += Quoted(item.fields[i]);
            }
            out += "\n";
            break;
        case ScriptItem::UNKNOWN:
            out += "! unknown keyword " + Quoted(item.keyword) + " at offset " + std::to_string(item.offset) +
                   ": the program stops the run here\n";
            break;
        case ScriptItem::LOST_MARKER:
            out += "! the marker at offset " + std::to_string(item.offset) +
                   " is stepped over: the command behind it is lost\n";
            break;
        case ScriptItem::STRAY: DumpStray(out, item.bytes, item.offset, trailerOffset); break;
        }
    }
    // An offset equal to the script size means there is no trailer to show.
    if (trailerOffset < script.size())
        out += "(container trailer at offset " + std::to_string(trailerOffset) + ": " +
               Quoted(Text(script, trailerOffset, script.size())) + ")\n";
    return out;
}

} // namespace ffspack

// The runner's view of a script, and its listing.
#include "ffspack/reader.h"

#include <algorithm>
#include <cstdio>

#include "ffspack/keywordinfo.h"
#include "iscript/format/script.h"

namespace ffspack
{

namespace
{

enum { KEYWORD_LENGTH_LIMIT = KEYWORD_SIZE - 1 };

bool IsLineEnd(uint8_t c)
{
    return c == '\r' || c == '\n';
}

std::string Text(const Bytes &script, size_t begin, size_t end)
{
    return std::string(script.begin() + begin, script.begin() + end);
}

// Reads the fields of a known keyword from pos; returns the bytes consumed.
size_t ReadArguments(const Bytes &script, size_t pos, const KeywordInfo &keyword, ScriptItem &item)
{
    size_t start = pos, n = script.size();
    if (IsSkipped(keyword)) {
        while (pos < n && !IsLineEnd(script[pos]) && script[pos] != 0)
            ++pos;
        if (pos > start)
            item.fields.push_back(Text(script, start, pos));
        return pos - start;
    }
    int (*belongs)(unsigned char) = IsFileList(keyword) ? IsListByte : IsFieldByte;
    for (int i = 0; i < keyword.maximumFields && pos < n; ++i) {
        size_t end = pos;
        while (end < n && belongs(script[end]))
            ++end;
        item.fields.push_back(Text(script, pos, end));
        pos = end;
        if (IsFileList(keyword))
            break; // its terminator is not consumed
        ++pos;
    }
    return pos - start;
}

void AddStray(std::vector<ScriptItem> &items, const Bytes &script, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i) {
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
    size_t cut = trailerOffset > offset ? std::min(bytes.size(), trailerOffset - offset) : 0;
    std::string before = bytes.substr(0, cut);
    if (before.find_first_not_of("\r\n") != std::string::npos)
        out += "! stray bytes at offset " + std::to_string(offset) + ": " + Quoted(before) + "\n";
}

} // namespace

std::vector<ScriptItem> ReadScript(const Bytes &script)
{
    std::vector<ScriptItem> items;
    size_t n = script.size(), gap = 0, p = 0;
    while (p < n) {
        if (script[p] != SCRIPT_MARKER) {
            ++p;
            continue;
        }
        AddStray(items, script, gap, p);
        ScriptItem item;
        item.offset = p;
        size_t stop = p + 1;
        while (stop < n && script[stop] != ':' && stop - (p + 1) < KEYWORD_LENGTH_LIMIT)
            ++stop;
        item.keyword = Text(script, p + 1, stop);
        // The program copies the keyword into a C string: a NUL ends it.
        const KeywordInfo *keyword = FindKeyword(item.keyword.substr(0, item.keyword.find('\0')));
        if (!keyword) {
            item.kind = ScriptItem::UNKNOWN;
            items.push_back(item);
            return items;
        }
        size_t arguments = stop + 1;
        item.skipped = IsSkipped(*keyword);
        p = arguments + ReadArguments(script, arguments, *keyword, item);
        items.push_back(item);
        gap = p; // the stepped-over byte shows if it is not a line end
        if (p < n && script[p] == SCRIPT_MARKER) {
            ScriptItem lost;
            lost.kind = ScriptItem::LOST_MARKER;
            lost.offset = p;
            items.push_back(lost);
            gap = p + 1;
        }
        ++p;
    }
    if (gap < n)
        AddStray(items, script, gap, n);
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
    if (trailerOffset < script.size())
        out += "(container trailer at offset " + std::to_string(trailerOffset) + ": " +
               Quoted(Text(script, trailerOffset, script.size())) + ")\n";
    return out;
}

} // namespace ffspack

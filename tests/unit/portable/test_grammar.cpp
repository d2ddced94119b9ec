// The reading of a compiled script shared by the program and the packing
// tool: where commands and their keywords are found, what the runner steps
// over behind a command, and where each kind of field ends, on small byte
// fixtures whose end is the end of the string (its 0 terminates them), and
// the bounded copy of a field.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "iscript/format/grammar.h"

namespace
{

TEST(ScriptGrammar, FindsTheCommandHead)
{
    struct Case {
        const char *name;
        std::string script;
        int found;
        int marker;
        std::string keyword; // the bytes taken
        int arguments;       // offset
    } const cases[] = {
        {"text before the marker is passed over", "junk\r\n\x16TEXT:a", 1, 6, "TEXT", 12},
        {"the keyword is kept as written", "\x16text:a", 1, 0, "text", 6},
        {"an empty keyword", "\x16:a", 1, 0, "", 2},
        {"no marker at all", "TEXT:a\r\n", 0, 0, "", 0},
        {"0x96 is no marker", "\x96TEXT:a", 0, 0, "", 0},
        {"a marker as the last byte", "ab\x16", 1, 2, "", 3},
        {"a keyword cut by the end of the text", "\x16TEX", 1, 0, "TEX", 4},
        {"a 0 is taken into the keyword", std::string("\x16TE\0XT:a", 9), 1, 0, std::string("TE\0XT", 5), 7},
        {"39 bytes and then ':'", "\x16" + std::string(39, 'K') + ":a", 1, 0, std::string(39, 'K'), 41},
        // The 40th byte stops the copy and is passed over: the ':' behind it
        // is the first byte of the arguments.
        {"40 bytes and then ':'", "\x16" + std::string(40, 'K') + ":a", 1, 0, std::string(39, 'K'), 41},
        {"a 39-byte keyword at the end", "\x16" + std::string(39, 'K'), 1, 0, std::string(39, 'K'), 40},
        {"a ':' ends it before the room does", "\x16" + std::string(10, 'K') + ":" + std::string(40, 'x'), 1,
         0, std::string(10, 'K'), 12},
    };
    for (const Case &c : cases) {
        const char *text = c.script.c_str();
        ScriptCursor cursor = {text, text + c.script.size()};
        ScriptCommandHead head;
        ASSERT_EQ(CursorNextCommand(&cursor, &head), c.found) << c.name;
        if (!c.found) {
            EXPECT_EQ(cursor.at, cursor.end) << c.name;
            continue;
        }
        EXPECT_EQ(head.marker - text, c.marker) << c.name;
        EXPECT_EQ(cursor.at, head.marker) << c.name;
        EXPECT_EQ(std::string(head.keyword, head.keywordLength), c.keyword) << c.name;
        EXPECT_EQ(head.keyword[head.keywordLength], 0) << c.name;
        EXPECT_EQ(head.arguments - text, c.arguments) << c.name;
    }
}

TEST(ScriptGrammar, ResumesBehindTheByteAfterACommand)
{
    struct Case {
        const char *name;
        std::string script;
        int consumed;
        int stepped; // offset of the byte stepped over
        int next;    // offset of the next command's marker, -1 for none
    } const cases[] = {
        {"CR LF after the field", "\x16TEXT:a\r\n\x16TEXT:b", 2, 8, 9},
        {"a marker right behind the terminator is lost", "\x16TEXT:a\r\x16TEXT:b\r\n\x16X:", 2, 8, 17},
        {"nothing consumed: the first argument byte is stepped over", "\x16INSTALL:\x16TEXT:b", 0, 9, -1},
        {"consumed up to the end", "\x16TEXT:abc", 3, 9, -1},
        {"consumed beyond the end", "\x16TEXT:abc", 20, 9, -1},
        {"a keyword cut by the end", "\x16TEXT", 0, 5, -1},
    };
    for (const Case &c : cases) {
        const char *text = c.script.c_str();
        ScriptCursor cursor = {text, text + c.script.size()};
        ScriptCommandHead head;
        ASSERT_EQ(CursorNextCommand(&cursor, &head), 1) << c.name;
        const char *stepped = CursorResume(&cursor, &head, c.consumed);
        EXPECT_EQ(stepped - text, c.stepped) << c.name;
        EXPECT_LE(cursor.at, cursor.end) << c.name;
        ScriptCommandHead next;
        int found = CursorNextCommand(&cursor, &next);
        EXPECT_EQ(found ? int(next.marker - text) : -1, c.next) << c.name;
    }
}

enum FieldKind { TEXT_FIELD, LIST_FIELD, LIST_NAME, LINE_REST };

// Length and bytes consumed of the field of that kind at the start of text.
void MeasureField(FieldKind kind, const std::string &text, int *length, int *consumed)
{
    const char *field = text.c_str();
    const char *end = field + text.size();
    switch (kind) {
    case TEXT_FIELD:
        *length = TextFieldLength(field, end);
        *consumed = TextFieldConsumed(field, *length, end);
        return;
    case LIST_FIELD: *length = ListFieldLength(field); break;
    case LIST_NAME: *length = ListNameLength(field); break;
    case LINE_REST: *length = LineRestLength(field); break;
    }
    *consumed = *length;
}

TEST(ScriptGrammar, WhereEachKindOfFieldEnds)
{
    struct Case {
        const char *name;
        FieldKind kind;
        std::string text;
        int length;
        int consumed;
    } const cases[] = {
        {"CR ends a field and is consumed", TEXT_FIELD, "Acme\r\n", 4, 5},
        {"a tab separates fields", TEXT_FIELD, "Acme\tTool", 4, 5},
        {"quotes are field bytes", TEXT_FIELD, "\"a b\"\tc", 5, 6},
        {"an unbalanced quote is too", TEXT_FIELD, "say \"hi\r\n", 7, 8},
        {"blank, '~' and 0x7F belong", TEXT_FIELD, " ~\x7F\x1F", 3, 4},
        {"0x80 ends it", TEXT_FIELD,
         "ab\x80"
         "cd",
         2, 3},
        {"0xE9 ends it", TEXT_FIELD, "Caf\xE9", 3, 4},
        {"0xFF ends it", TEXT_FIELD, "x\xFF", 1, 2},
        {"a 0 inside the text ends it and is consumed", TEXT_FIELD, std::string("ab\0cd", 5), 2, 3},
        {"unterminated: the text's end is not consumed", TEXT_FIELD, "abc", 3, 3},
        {"an empty field at the end", TEXT_FIELD, "", 0, 0},
        {"an empty field before a terminator", TEXT_FIELD, "\rx", 0, 1},
        {"the list runs over 0x80..0xFF", LIST_FIELD, "a,b\xE9,c\r\n", 6, 6},
        {"a CR ends the list: a next line does not continue it", LIST_FIELD, "a,\r\n b", 2, 2},
        {"a tab ends the list", LIST_FIELD, "a\tb", 1, 1},
        {"0x7F is in the list", LIST_FIELD, "a\x7F", 2, 2},
        {"the list up to the end", LIST_FIELD, "a,b", 3, 3},
        {"a name ends at ','", LIST_NAME, "ab,cd", 2, 2},
        {"an empty name", LIST_NAME, ",x", 0, 0},
        {"a name holds 0xE9", LIST_NAME,
         "a\xE9"
         "b,c",
         3, 3},
        {"the last name ends at the list's end", LIST_NAME, "abc\r\n", 3, 3},
        {"a skipped line passes control bytes and 0x80..0xFF", LINE_REST, "x\t\x01\xE9y\rz", 5, 5},
        {"a skipped line ends at LF", LINE_REST, "ab\ncd", 2, 2},
        {"a skipped line ends at a 0", LINE_REST, std::string("ab\0cd", 5), 2, 2},
        {"an empty rest", LINE_REST, "\r\n", 0, 0},
    };
    for (const Case &c : cases) {
        int length = -1, consumed = -1;
        MeasureField(c.kind, c.text, &length, &consumed);
        EXPECT_EQ(length, c.length) << c.name;
        EXPECT_EQ(consumed, c.consumed) << c.name;
    }
}

TEST(ScriptGrammar, CopiesAFieldWithinItsBuffer)
{
    struct Case {
        const char *name;
        int size;
        std::string field;
        std::string copied;
        int whole;
    } const cases[] = {
        {"room to spare", 8, "abc", "abc", 1},   {"exactly fits with its terminator", 4, "abc", "abc", 1},
        {"one too long", 3, "abc", "ab", 0},     {"an empty field", 1, "", "", 1},
        {"no room for any byte", 1, "a", "", 0},
    };
    for (const Case &c : cases) {
        char buffer[16];
        memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(CopyField(buffer, c.size, c.field.data(), int(c.field.size())), c.whole) << c.name;
        EXPECT_EQ(std::string(buffer), c.copied) << c.name;
        EXPECT_EQ(buffer[c.size], '#') << c.name;
    }
}

} // namespace

// The facts the packing tool needs about each script keyword: how many fields
// it takes and how wide each one may be, taken from the program's own table.
#pragma once
#include <string>

namespace ffspack
{

enum { MAX_KEYWORD_FIELDS = 6 };

struct KeywordInfo {
    const char *name;
    int minimumFields;
    int maximumFields;
    int widths[MAX_KEYWORD_FIELDS]; // 0 = no limit, -1 = the line is skipped
};

// The keyword of the table that equals text ignoring ASCII case, or null.
const KeywordInfo *FindKeyword(const std::string &text);
int KeywordCount();
const KeywordInfo &KeywordAt(int index);

// Skipped keywords take the rest of their line unparsed.
bool IsSkipped(const KeywordInfo &keyword);
// FILE LIST's handler counts its field and does not consume the terminator.
bool IsFileList(const KeywordInfo &keyword);
// The handler reads this field (0-based) as a whole number; the example
// names a sensible value, or null when the field is not a number.
const char *NumberFieldExample(const KeywordInfo &keyword, int field);
// The longest text that field (0-based) can take, or -1 for no limit.
// INSTALL DIR has a backslash appended when it does not end in one.
long MaximumFieldLength(const KeywordInfo &keyword, int field, const std::string &value);

} // namespace ffspack

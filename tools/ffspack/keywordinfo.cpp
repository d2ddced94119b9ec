// The keyword table of the program, seen from the packing tool.
#include "ffspack/keywordinfo.h"

#include <cstring>

#include "iscript/format/keywords.h"

namespace ffspack
{

namespace
{

#define FFSPACK_KEYWORD_ROW(keyword, handler, minimum, maximum, ...)                                         \
    {keyword, minimum, maximum, {__VA_ARGS__}},
const KeywordInfo KeywordTable[] = {SCRIPT_KEYWORDS(FFSPACK_KEYWORD_ROW)};
#undef FFSPACK_KEYWORD_ROW

// The fields whose handlers convert them as decimal numbers.
struct NumberField {
    const char *keyword;
    int field;
    const char *example;
};
const NumberField NumberFields[] = {
    {"INSTALL SIZE", 0, "1024"}, {"ADD ITEM", 0, "0"},   {"WINDOW", 0, "0, 1 or 2"},
    {"WINDOW", 1, "3000"},       {"LISTSERVER", 0, "1"},
};

char FoldCase(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool EqualNoCase(const std::string &text, const char *keyword)
{
    size_t i = 0;
    for (; i < text.size() && keyword[i] != '\0'; ++i)
        if (FoldCase(text[i]) != FoldCase(keyword[i]))
            return false;
    // Both must end together, so a mere prefix does not match.
    return i == text.size() && keyword[i] == '\0';
}

} // namespace

const KeywordInfo *FindKeyword(const std::string &text)
{
    for (const KeywordInfo &keyword : KeywordTable)
        if (EqualNoCase(text, keyword.name))
            return &keyword;
    return nullptr;
}

int KeywordCount()
{
    return int(sizeof KeywordTable / sizeof KeywordTable[0]);
}

const KeywordInfo &KeywordAt(int index)
{
    return KeywordTable[index];
}

bool IsSkipped(const KeywordInfo &keyword)
{
    return keyword.widths[0] == FIELD_SKIPPED;
}

bool IsFileList(const KeywordInfo &keyword)
{
    return EqualNoCase("FILE LIST", keyword.name);
}

const char *NumberFieldExample(const KeywordInfo &keyword, int field)
{
    for (const NumberField &number : NumberFields)
        if (number.field == field && std::strcmp(number.keyword, keyword.name) == 0)
            return number.example;
    return nullptr;
}

long MaximumFieldLength(const KeywordInfo &keyword, int field, const std::string &value)
{
    int width = field < MAX_KEYWORD_FIELDS ? keyword.widths[field] : 0;
    if (width == FIELD_UNLIMITED || width == FIELD_SKIPPED)
        return -1;
    // For a width of 100, "C:\X" may have 98 characters and "C:\X\" 99, leaving room for the
    // backslash to be added.
    if (EqualNoCase("INSTALL DIR", keyword.name) && !value.empty() && value.back() != '\\')
        return width - 2;
    return width - 1;
}

} // namespace ffspack

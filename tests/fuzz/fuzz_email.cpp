// libFuzzer target for the e-mail address check: any text (up to its first
// NUL) is judged by the program's one-pass scan and by the rules taken one at
// a time; the two must agree.
#include <stdlib.h>
#include <string>

#include "basalt/encode.h"

static bool AllowedCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string("-+._@").find(c) != std::string::npos;
}

static bool RulesHold(const std::string &text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (!AllowedCharacter(c))
            return false;
    size_t at = text.find('@');
    if (at == std::string::npos || at == 0 || text.find('@', at + 1) != std::string::npos)
        return false;
    std::string after = text.substr(at + 1);
    if (after.find_first_of("+_") != std::string::npos || (!after.empty() && after[0] == '.'))
        return false;
    if (text.find("..") != std::string::npos || after.find('.') == std::string::npos || after.size() < 4)
        return false;
    return text.find_first_of("0123456789", text.rfind('.')) == std::string::npos;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text((const char *)data, size);
    text = text.substr(0, text.find('\0'));
    if (IsEmailAddress(text.c_str()) != (RulesHold(text) ? 1 : 0))
        abort();
    return 0;
}

// The syntax check of an e-mail address typed into the registration form:
// one left-to-right scan that stops at the first character breaking the
// character rules, then the rules about what follows the at sign.
#include "basalt/encode.h"

enum { MINIMUM_AFTER_AT = 4 };

static int IsLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

int IsEmailAddress(const char *text)
{
    int atSeen = 0, afterAt = 0, dotAfterAt = 0, digitAfterDot = 0;
    char previous = 0;
    for (const char *c = text; *c; previous = *c, c++) {
        char ch = *c;
        if (!IsLetterOrDigit(ch) && ch != '-' && ch != '+' && ch != '.' && ch != '_' && ch != '@')
            return 0;
        if (ch == '@') {
            if (atSeen || c == text)
                return 0;
            atSeen = 1;
            continue;
        }
        if (ch == '.' && previous == '.')
            return 0;
        if (atSeen) {
            if (ch == '+' || ch == '_' || (ch == '.' && previous == '@'))
                return 0;
            afterAt++;
            if (ch == '.')
                dotAfterAt = 1;
        }
        if (ch == '.')
            digitAfterDot = 0;
        else if (ch >= '0' && ch <= '9')
            digitAfterDot = 1;
    }
    return text[0] && atSeen && dotAfterAt && afterAt >= MINIMUM_AFTER_AT && !digitAfterDot;
}

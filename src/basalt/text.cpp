// Text utilities of the core library on 8-bit NUL-terminated texts. Bytes
// are compared as signed values, so 0x80-0xFF fall below every ASCII
// threshold; the NoCase rule folds ASCII letters only, the AnyCase rule
// whole characters of every script. Texts are UTF-8 under the program's
// manifest: a text cut to a buffer ends on a whole character. Every pointer
// argument that the operation relies on is checked through the diagnostics.
#include "basalt/text.h"
#include "basalt/diag.h"
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

enum { NUMBER_BUFFER_SIZE = 80, FOLDED_TEXT_SIZE = 1024, UTF8_LONGEST = 4, OPTION_WORD_SIZE = 64 };

static int IsLowerLetter(signed char c)
{
    return c >= 'a' && c <= 'z';
}

static int LettersMatch(signed char a, signed char b)
{
    return a == b || (IsLowerLetter(a) && a - 0x20 == b) || (IsLowerLetter(b) && b - 0x20 == a);
}

static int IsBlank(signed char c)
{
    return c != 0 && c <= 0x20;
}

int TextLength(const char *text)
{
    CHECK_POINTER(text);
    int length = 0;
    while (text[length] != 0)
        length++;
    return length;
}

int TextCopy(char *destination, const char *source)
{
    CHECK_POINTER(destination);
    CHECK_POINTER(source);
    while ((*destination++ = *source++) != 0)
        ;
    return 1;
}

int TextAppend(char *destination, const char *source)
{
    CHECK_POINTER(destination);
    CHECK_POINTER(source);
    return TextCopy(destination + TextLength(destination), source);
}

static int IsContinuation(char c)
{
    return ((unsigned char)c & 0xC0) == 0x80;
}

// The bytes of the UTF-8 sequence that a lead byte begins; 1 for any other byte.
static int SequenceLength(char c)
{
    unsigned char lead = (unsigned char)c;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    return lead >= 0xC2 ? 2 : 1;
}

// Where a text of length bytes ends when it is cut there: before the
// character that the cut would split. Bytes that are no whole UTF-8
// sequence (text of another code page) are kept as they are.
static int WholeCharacters(const char *text, int length, int cutByteIsContinuation)
{
    if (!cutByteIsContinuation)
        return length;
    int lead = length - 1;
    while (lead > 0 && length - lead < UTF8_LONGEST && IsContinuation(text[lead]))
        lead--;
    if (lead >= 0 && SequenceLength(text[lead]) > length - lead)
        return lead;
    return length;
}

// A size below 1 leaves no room even for the terminator: nothing is written
// and the result is 0.
int TextCopyBounded(char *destination, const char *source, int size)
{
    CHECK_POINTER(destination);
    CHECK_POINTER(source);
    if (size < 1)
        return 0;
    int copied = 0;
    while (copied < size - 1 && source[copied] != 0) {
        destination[copied] = source[copied];
        copied++;
    }
    if (source[copied] == 0) {
        destination[copied] = 0;
        return 1;
    }
    destination[WholeCharacters(source, copied, IsContinuation(source[copied]))] = 0;
    return 0;
}

int TextAppendBounded(char *destination, const char *source, int size)
{
    CHECK_POINTER(destination);
    CHECK_POINTER(source);
    int used = 0;
    while (used < size && destination[used] != 0)
        used++;
    if (used >= size)
        return source[0] == 0;
    return TextCopyBounded(destination + used, source, size - used);
}

// On Windows the runtime's own _vsnprintf keeps the program small; it may
// leave a full buffer unterminated and return -1 when cut, which the forced
// terminator and the result test both cover.
#ifdef _WIN32
#define FORMAT_LIST _vsnprintf
#else
#define FORMAT_LIST vsnprintf
#endif

int TextFormatList(char *destination, int size, const char *format, va_list arguments)
{
    CHECK_POINTER(destination);
    CHECK_POINTER(format);
    if (size < 1)
        return 0;
    int wanted = FORMAT_LIST(destination, (size_t)size, format, arguments);
    destination[size - 1] = 0;
    if (wanted >= 0 && wanted < size)
        return 1;
    // What followed the cut is gone: a sequence open at the end was split.
    int length = TextLength(destination);
    destination[WholeCharacters(destination, length, 1)] = 0;
    return 0;
}

int TextFormat(char *destination, int size, const char *format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    int whole = TextFormatList(destination, size, format, arguments);
    va_end(arguments);
    return whole;
}

typedef int (*CharMatch)(signed char a, signed char b);

static int BytesMatch(signed char a, signed char b)
{
    return a == b;
}

static int EqualWith(const char *a, const char *b, CharMatch match)
{
    for (;; a++, b++) {
        if (!match(*a, *b))
            return 0;
        if (*a == 0)
            return 1;
    }
}

// Exactly count positions are compared, up to the first mismatch; a NUL does
// not end the comparison (the searches pass patterns without one).
static int EqualNWith(const char *a, const char *b, int count, CharMatch match)
{
    for (int i = 0; i < count; i++)
        if (!match(a[i], b[i]))
            return 0;
    return 1;
}

int TextEqual(const char *a, const char *b)
{
    CHECK_POINTER(a);
    CHECK_POINTER(b);
    return EqualWith(a, b, BytesMatch);
}

int TextEqualNoCase(const char *a, const char *b)
{
    CHECK_POINTER(a);
    CHECK_POINTER(b);
    return EqualWith(a, b, LettersMatch);
}

int TextEqualN(const char *a, const char *b, int count)
{
    CHECK_POINTER(a);
    CHECK_POINTER(b);
    return EqualNWith(a, b, count, BytesMatch);
}

int TextEqualNNoCase(const char *a, const char *b, int count)
{
    CHECK_POINTER(a);
    CHECK_POINTER(b);
    return EqualNWith(a, b, count, LettersMatch);
}

// Both texts folded (TextFoldCase) into the buffers; 0 when either cannot be.
static int FoldBoth(const char *a, const char *b, char *foldedA, char *foldedB)
{
    return TextFoldCase(a, foldedA, FOLDED_TEXT_SIZE) && TextFoldCase(b, foldedB, FOLDED_TEXT_SIZE);
}

// The comparison of a and b (with prefix, of a's start and the whole of b)
// as far as both are ASCII, which folds byte for byte under the NoCase
// rule: 1 alike, 0 different, ASCII_UNDECIDED when a byte beyond ASCII
// comes first. Paths are compared for every file removed, and nearly all
// of them are ASCII.
enum { ASCII_UNDECIDED = -1 };

static int AsciiMatch(const char *a, const char *b, int prefix)
{
    for (;; a++, b++) {
        if (prefix && *b == 0)
            return 1;
        if ((unsigned char)*a >= 0x80 || (unsigned char)*b >= 0x80)
            return ASCII_UNDECIDED;
        if (!LettersMatch(*a, *b))
            return 0;
        if (*a == 0)
            return 1;
    }
}

// ASCII texts, and texts the system cannot fold, compare under the NoCase
// rule, which for ASCII is the same.
int TextEqualAnyCase(const char *a, const char *b)
{
    CHECK_POINTER(a);
    CHECK_POINTER(b);
    int ascii = AsciiMatch(a, b, 0);
    if (ascii != ASCII_UNDECIDED)
        return ascii;
    char foldedA[FOLDED_TEXT_SIZE], foldedB[FOLDED_TEXT_SIZE];
    if (!FoldBoth(a, b, foldedA, foldedB))
        return EqualWith(a, b, LettersMatch);
    return TextEqual(foldedA, foldedB);
}

// Folded, the prefix ends on a whole character, so a match of its bytes is
// a match of its characters.
int TextStartsAnyCase(const char *text, const char *prefix)
{
    CHECK_POINTER(text);
    CHECK_POINTER(prefix);
    int ascii = AsciiMatch(text, prefix, 1);
    if (ascii != ASCII_UNDECIDED)
        return ascii;
    char foldedText[FOLDED_TEXT_SIZE], foldedPrefix[FOLDED_TEXT_SIZE];
    if (!FoldBoth(text, prefix, foldedText, foldedPrefix)) {
        int length = TextLength(prefix);
        return TextLength(text) >= length && EqualNWith(text, prefix, length, LettersMatch);
    }
    int length = TextLength(foldedPrefix);
    return TextLength(foldedText) >= length && TextEqualN(foldedText, foldedPrefix, length);
}

int FindChar(const char *text, int character, const char **position)
{
    CHECK_POINTER(text);
    for (; *text != 0; text++) {
        if (*text == (char)character) {
            if (position)
                *position = text;
            return 1;
        }
    }
    if (position)
        *position = NULL;
    return 0;
}

// Each position is compared like TextEqualN over the pattern's length, with
// the pointers checked once for the whole search.
static int FindWith(const char *text, const char *pattern, const char **position, CharMatch match)
{
    CHECK_POINTER(text);
    CHECK_POINTER(pattern);
    CHECK_POINTER(position);
    int length = TextLength(pattern);
    for (; *text != 0; text++) {
        if (EqualNWith(text, pattern, length, match)) {
            *position = text;
            return 1;
        }
    }
    *position = NULL;
    return 0;
}

int FindText(const char *text, const char *pattern, const char **position)
{
    return FindWith(text, pattern, position, BytesMatch);
}

int FindTextNoCase(const char *text, const char *pattern, const char **position)
{
    return FindWith(text, pattern, position, LettersMatch);
}

int QuickHash(const char *text, unsigned int *hash)
{
    static const int Shifts[5] = {0, 7, 13, 20, 27};
    CHECK_POINTER(text);
    CHECK_POINTER(hash);
    unsigned int value = 0;
    int cycle = 0;
    for (; *text != 0; text++) {
        int c = (signed char)*text;
        if (IsLowerLetter((signed char)c))
            c -= 0x20;
        value ^= (unsigned int)c << Shifts[cycle];
        cycle = cycle == 4 ? 0 : cycle + 1;
    }
    *hash = value;
    return 1;
}

const char *SkipArguments(const char *text, int number, int *count)
{
    CHECK_POINTER(text);
    while (IsBlank(*text))
        text++;
    int quoted = 0;
    int i = 0;
    while (*text != 0) {
        if (*text == '"')
            quoted = !quoted;
        if (quoted || !IsBlank(*text)) {
            if (i == number)
                break;
            text++;
        } else {
            while (IsBlank(*text))
                text++;
            if (*text == 0)
                break;
            i++;
        }
    }
    if (count != NULL)
        *count = i;
    return i == number ? text : NULL;
}

// The blanks between arguments as the system's command-line rules know them.
static int IsArgumentBlank(char c)
{
    return c == ' ' || c == '\t';
}

const char *NextArgument(const char *text, const char **start, char *word, int size, int *fits)
{
    CHECK_POINTER(text);
    CHECK_POINTER(word);
    while (IsArgumentBlank(*text))
        text++;
    if (start != NULL)
        *start = text;
    int length = 0;
    int whole = 1;
    int quoted = 0;
    const char *begin = text;
    for (; *text != 0 && (quoted || !IsArgumentBlank(*text)); text++) {
        if (*text == '"')
            quoted = !quoted;
        else if (length < size - 1)
            word[length++] = *text;
        else
            whole = 0;
    }
    if (size > 0)
        word[length] = 0;
    if (fits != NULL)
        *fits = whole;
    return text == begin ? NULL : text;
}

int IsOptionWord(const char *argument, const char *name)
{
    CHECK_POINTER(argument);
    CHECK_POINTER(name);
    return (argument[0] == '-' || argument[0] == '/') && TextEqualNoCase(argument + 1, name);
}

// A digit run longer than the buffer is cut to its first 79 digits; the value
// is then what atoi gives for them.
int LeadingNumber(const char *text)
{
    if (text == NULL)
        return 0;
    char digits[NUMBER_BUFFER_SIZE];
    int length = 0;
    while (length < NUMBER_BUFFER_SIZE - 1 && text[length] >= '0' && text[length] <= '9') {
        digits[length] = text[length];
        length++;
    }
    digits[length] = 0;
    return length == 0 ? 0 : atoi(digits);
}

// Text utilities of the core library: 8-bit NUL-terminated texts (UTF-8
// under the program's manifest), ASCII-only and whole-character case
// folding, the keyword hash, the command-line argument skipper, and what
// needs the system's knowledge of characters: the case of every script and
// the legacy code page.
#pragma once
#include <stdarg.h>

/* text.cpp */

int TextLength(const char *text);
int TextCopy(char *destination, const char *source);
int TextAppend(char *destination, const char *source);
// Copies within a destination of size bytes; 1 when all of source fitted.
// A cut never splits a UTF-8 character, nor does that of the two below.
int TextCopyBounded(char *destination, const char *source, int size);
// Appends within a destination of size bytes; 1 when all of source fitted.
int TextAppendBounded(char *destination, const char *source, int size);
// printf into a buffer of size bytes, always terminated; 1 when nothing was cut.
int TextFormat(char *destination, int size, const char *format, ...);
int TextFormatList(char *destination, int size, const char *format, va_list arguments);
int TextEqual(const char *a, const char *b);
int TextEqualNoCase(const char *a, const char *b);
int TextEqualN(const char *a, const char *b, int count);
int TextEqualNNoCase(const char *a, const char *b, int count);
// Names as Windows compares them (paths, window titles and classes): whole
// characters of every script, in any letter case. Keywords, options and
// header names keep the ASCII NoCase rule.
int TextEqualAnyCase(const char *a, const char *b);
int TextStartsAnyCase(const char *text, const char *prefix);
int FindChar(const char *text, int character, const char **position);
int FindText(const char *text, const char *pattern, const char **position);
int FindTextNoCase(const char *text, const char *pattern, const char **position);
int QuickHash(const char *text, unsigned int *hash);
const char *SkipArguments(const char *text, int number, int *count);
// Takes the argument that text begins with, after the blanks (spaces and
// tabs) before it, into word: double quotes group blanks into it and are
// left out. Returns the position right after the argument, or null when
// none is left; *start (may be null) is where it begins, *fits is 0 when it
// was cut to the word's size.
const char *NextArgument(const char *text, const char **start, char *word, int size, int *fits);
// 1 when the argument is "-NAME" or "/NAME", letter case ignored.
int IsOptionWord(const char *argument, const char *name);
int LeadingNumber(const char *text);

/* text_win32.cpp */

// Every character of the text in upper case, written as UTF-8 whatever the
// code page: a key for comparisons. 0 when the text is no text of the
// program's code page or the key does not fit.
int TextFoldCase(const char *text, char *folded, int size);
// The text in the system's legacy ANSI code page, the one that programs
// without the UTF-8 setting use (the text is at most 1023 bytes); '?' for a
// character that code page lacks. A result that does not fit ends on a
// whole character. 1 when every character had its own counterpart and the
// result fitted.
int TextToLegacyCodePage(const char *text, char *buffer, int size);

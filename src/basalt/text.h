// Text utilities of the core library: 8-bit NUL-terminated texts, ASCII-only
// case folding, the keyword hash and the command-line argument skipper.
#pragma once
#include <stdarg.h>

/* text.cpp */

int TextLength(const char *text);
int TextCopy(char *destination, const char *source);
int TextAppend(char *destination, const char *source);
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
int FindChar(const char *text, int character, const char **position);
int FindText(const char *text, const char *pattern, const char **position);
int FindTextNoCase(const char *text, const char *pattern, const char **position);
int QuickHash(const char *text, unsigned int *hash);
const char *SkipArguments(const char *text, int number, int *count);
int LeadingNumber(const char *text);

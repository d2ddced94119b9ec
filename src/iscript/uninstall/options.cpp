// The program's own options. Its older options are words found anywhere in
// the command line; these count as whole arguments only, so that a path such
// as C:\Sources\x never holds /S and a folder "my-log" never asks for a log.
#include "iscript/uninstall/options.h"
#include "basalt/diag.h"
#include "basalt/text.h"
#include "iscript/program.h"
#include <stddef.h>

enum { ARGUMENT_WORD_SIZE = 64, LOG_ARGUMENT_SIZE = LOG_PATH_SIZE + 8 };

static const char *const QuietSwitches[] = {"S", "SILENT", "VERYSILENT", "qn", "passive"};
static const char *const HelpSwitches[] = {"?", "help"};

static int IsPrefixed(const char *word)
{
    return word[0] == '-' || word[0] == '/';
}

// 1 when word is "-" or "/" followed by the name, letter case ignored.
static int IsSwitch(const char *word, const char *name)
{
    return IsPrefixed(word) && TextEqualNoCase(word + 1, name);
}

static int HasSwitch(const char *arguments, const char *const *names, int count)
{
    char word[ARGUMENT_WORD_SIZE];
    int fits;
    while ((arguments = NextArgument(arguments, NULL, word, sizeof word, &fits)) != NULL)
        for (int i = 0; fits && i < count; i++)
            if (IsSwitch(word, names[i]))
                return 1;
    return 0;
}

int WantsQuiet(const char *commandLine, const char *arguments)
{
    return HasOption(commandLine, "Quiet") ||
           HasSwitch(arguments, QuietSwitches, sizeof QuietSwitches / sizeof QuietSwitches[0]);
}

int WantsHelp(const char *arguments)
{
    return HasSwitch(arguments, HelpSwitches, sizeof HelpSwitches / sizeof HelpSwitches[0]);
}

// Finds the next log option from text on: "-log PATH" (two arguments) or
// "-log=PATH" (one), either with "/". Returns where it ends, or null when
// there is none; *start (may be null) is where it begins, and value its
// path, empty when the path is missing, empty or cut to the size (a path cut
// short would name another file). A next argument that is itself an option
// is no path.
static const char *NextLogOption(const char *text, const char **start, char *value, int size)
{
    char word[LOG_ARGUMENT_SIZE];
    int fits;
    const char *end;
    while ((end = NextArgument(text, start, word, sizeof word, &fits)) != NULL) {
        text = end;
        if (IsSwitch(word, "log")) {
            const char *next = NextArgument(end, NULL, word, sizeof word, &fits);
            if (next != NULL && !IsPrefixed(word))
                end = next;
            else
                word[0] = 0;
        } else if (IsPrefixed(word) && TextEqualNNoCase(word + 1, "log=", 4)) {
            TextCopy(word, word + 5);
        } else {
            continue;
        }
        if (!fits || !TextCopyBounded(value, word, size))
            value[0] = 0;
        return end;
    }
    return NULL;
}

int FindLogOption(const char *arguments, char *path, int size)
{
    char value[LOG_ARGUMENT_SIZE];
    path[0] = 0;
    while ((arguments = NextLogOption(arguments, NULL, value, sizeof value)) != NULL)
        if (!TextCopyBounded(path, value, size))
            path[0] = 0;
    return path[0] != 0;
}

// Cuts the blanks that end the text, where an option was taken out.
static void TrimEnd(char *text)
{
    int length = TextLength(text);
    while (length > 0 && (text[length - 1] == ' ' || text[length - 1] == '\t'))
        text[--length] = 0;
}

int ReplaceLogOption(const char *arguments, const char *path, char *out, int size)
{
    char value[LOG_ARGUMENT_SIZE];
    const char *start;
    const char *end;
    int whole = 1;
    out[0] = 0;
    while ((end = NextLogOption(arguments, &start, value, sizeof value)) != NULL) {
        int used = TextLength(out);
        int length = (int)(start - arguments);
        if (used + length < size)
            TextCopyBounded(out + used, arguments, length + 1);
        else
            whole = 0;
        TrimEnd(out);
        arguments = end;
    }
    whole &= TextAppendBounded(out, arguments, size);
    TrimEnd(out);
    // Behind a quote left open, the option would become part of the last
    // argument.
    int quotes = 0;
    for (const char *c = out; *c; c++)
        quotes += *c == '"';
    int used = TextLength(out);
    return whole && quotes % 2 == 0 &&
           TextFormat(out + used, size - used, "%s-log \"%s\"", used > 0 ? " " : "", path);
}

// Short lines, each option above what it does: a message box is as wide as
// its longest line, within a part of the screen, and wraps what is longer.
int FormatOptionsHelp(char *out, int size)
{
    return TextFormat(out, size,
                      "%s %s removes the product it belongs to.\n\n"
                      "Options, with \"-\" or \"/\" and in any letter case:\n\n"
                      "-Quiet, /S, /SILENT, /VERYSILENT, /qn, /passive\n"
                      "      remove without questions or windows\n"
                      "-log PATH, -log=PATH\n"
                      "      write a diagnostic log to PATH\n"
                      "-append\n"
                      "      add to the log instead of starting it anew\n"
                      "-debug\n"
                      "      write the log beside the program\n"
                      "-window\n"
                      "      show the log in a console window\n"
                      "-Register\n"
                      "      register the product with its maker\n"
                      "-Update\n"
                      "      look for a newer version of the product\n"
                      "/?, /help\n"
                      "      show these options\n\n"
                      "Exit codes:\n"
                      "0      removed\n"
                      "1602  the user answered No\n"
                      "1603  not everything could be removed\n"
                      "1605  the product is not installed\n"
                      "1618  another uninstall of the product is running\n"
                      "3010  removed; files in use go at the next restart",
                      AppIdentity.programName, AppIdentity.version);
}

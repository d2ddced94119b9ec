// The program's options, read from its arguments once, each a whole
// argument: a word inside a path (C:\Sources\x, a folder "My-Update", a log
// "pre-update.log") is never an option, and an argument the program does not
// know makes the command line one it cannot act on.
#include "iscript/uninstall/options.h"
#include "basalt/text.h"
#include "iscript/iscript.h"
#include "iscript/program.h"
#include <stddef.h>

enum { ARGUMENT_SIZE = LOG_PATH_SIZE + 8, QUOTED_ARGUMENT_SIZE = 41 };

struct ModeOption {
    const char *name;
    int mode;
};

// In rising precedence: "-Update" wins over "-InstReg", which wins over
// "-Register".
static const ModeOption ModeOptions[] = {
    {"Register", MODE_REGISTER},
    {"InstReg", MODE_REGISTER_INSTALLER},
    {"Update", MODE_UPDATE},
};

static const char *const QuietSwitches[] = {"Quiet", "S", "SILENT", "VERYSILENT", "qn", "passive"};
static const char *const HelpSwitches[] = {"?", "help"};

static int IsAnyOf(const char *word, const char *const *names, int count)
{
    for (int i = 0; i < count; i++)
        if (IsOptionWord(word, names[i]))
            return 1;
    return 0;
}

int RefuseOptions(ProgramOptions *options, const char *format, const char *argument)
{
    if (options->problem[0] == 0)
        TextFormat(options->problem, sizeof options->problem, format, argument);
    return 0;
}

static void TakeLogPath(ProgramOptions *options, const char *path, int fits)
{
    if (path[0] == 0)
        RefuseOptions(options, "-log needs the path of a log file after it", "");
    else if (!fits || !TextCopyBounded(options->logPath, path, sizeof options->logPath)) {
        // A path cut short would name another file.
        options->logPath[0] = 0;
        RefuseOptions(options, "the path after -log is too long", "");
    }
}

// 1 when the word is one of the switches, which it sets in the record.
static int TakeSwitch(ProgramOptions *options, const char *word, int *modeRank)
{
    for (int rank = 0; rank < (int)(sizeof ModeOptions / sizeof ModeOptions[0]); rank++)
        if (IsOptionWord(word, ModeOptions[rank].name)) {
            if (rank > *modeRank) {
                *modeRank = rank;
                options->mode = ModeOptions[rank].mode;
            }
            return 1;
        }
    if (IsOptionWord(word, "Spawn"))
        return options->spawn = 1;
    if (IsAnyOf(word, QuietSwitches, sizeof QuietSwitches / sizeof QuietSwitches[0]))
        return options->quiet = 1;
    if (IsAnyOf(word, HelpSwitches, sizeof HelpSwitches / sizeof HelpSwitches[0]))
        return options->help = 1;
    // Deployment tools pass it out of habit; the uninstaller never restarts
    // the machine itself, so it is honoured already.
    if (IsOptionWord(word, "norestart"))
        return 1;
    return DiagOptionFlags(word, &options->diagFlags);
}

static int IsPrefixed(const char *word)
{
    return word[0] == '-' || word[0] == '/';
}

int ParseOptions(const char *arguments, ProgramOptions *options)
{
    options->mode = MODE_UNINSTALL;
    options->spawn = options->quiet = options->help = 0;
    options->diagFlags = 0;
    options->logPath[0] = options->problem[0] = 0;
    // Behind a quote left open, every blank is part of the last argument.
    int quotes = 0;
    for (const char *c = arguments; *c; c++)
        quotes += *c == '"';
    if (quotes % 2)
        RefuseOptions(options, "a quote is left open", "");

    int modeRank = -1;
    char word[ARGUMENT_SIZE];
    int fits;
    const char *rest = arguments;
    while ((rest = NextArgument(rest, NULL, word, sizeof word, &fits)) != NULL) {
        if (IsOptionWord(word, "log")) {
            // The next argument is the path, unless it is an option itself.
            const char *next = NextArgument(rest, NULL, word, sizeof word, &fits);
            if (next != NULL && !IsPrefixed(word))
                rest = next;
            else
                word[0] = 0;
            TakeLogPath(options, word, fits);
        } else if (IsPrefixed(word) && TextEqualNNoCase(word + 1, "log=", 4)) {
            TakeLogPath(options, word + 5, fits);
        } else if (word[0] != 0 && (!fits || !TakeSwitch(options, word, &modeRank))) {
            // An empty argument ("") asks for nothing; an unknown one is
            // told by its beginning.
            char quoted[QUOTED_ARGUMENT_SIZE];
            TextCopyBounded(quoted, word, sizeof quoted);
            RefuseOptions(options, "\"%s\" is not an option of the uninstaller", quoted);
        }
    }
    return options->problem[0] == 0;
}

int FormatCopyArguments(const ProgramOptions *options, const char *fullLogPath, char *out, int size)
{
    const char *mode = "";
    for (const ModeOption &known : ModeOptions)
        if (known.mode == options->mode)
            mode = known.name;
    unsigned int flags = options->diagFlags;
    int fits = TextFormat(out, size, "-Spawn%s%s%s%s%s%s", mode[0] ? " -" : "", mode,
                          options->quiet ? " -Quiet" : "", (flags & DIAG_VERBOSE) ? " -debug" : "",
                          (flags & DIAG_CONSOLE) ? " -window" : "", (flags & DIAG_APPEND) ? " -append" : "");
    if (fits && fullLogPath[0]) {
        int used = TextLength(out);
        fits = TextFormat(out + used, size - used, " -log \"%s\"", fullLogPath);
    }
    return fits;
}

// Short lines, each option above what it does: a message box is as wide as
// its longest line, within a part of the screen, and wraps what is longer.
int FormatOptionsHelp(char *out, int size)
{
    return TextFormat(out, size,
                      "%s %s removes the product it belongs to.\n\n"
                      "Options, each a whole argument, with \"-\" or \"/\" and in any letter case:\n\n"
                      "-Quiet, /S, /SILENT, /VERYSILENT, /quiet, /qn, /passive\n"
                      "      remove without questions or windows\n"
                      "/norestart\n"
                      "      accepted; the uninstaller never restarts the machine\n"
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
                      "-InstReg\n"
                      "      register, started by the product's installer\n"
                      "-Update\n"
                      "      look for a newer version of the product\n"
                      "/?, -?, /help\n"
                      "      show these options\n\n"
                      "Exit codes:\n"
                      "0      removed\n"
                      "1      a fatal error\n"
                      "1602  the user answered No\n"
                      "1603  not everything could be removed\n"
                      "1605  the product is not installed\n"
                      "1618  another uninstall of the product is running\n"
                      "1639  the command line is invalid, nothing was removed\n"
                      "3010  removed; files in use go at the next restart",
                      AppIdentity.programName, AppIdentity.version);
}

// The log's last line: how the run ended, so that a log read after a failed
// deployment says why without the exit code at hand.
#include "iscript/uninstall/exitcode.h"
#include "basalt/text.h"

struct ExitMeaning {
    unsigned int code;
    const char *meaning;
};

static const ExitMeaning ExitMeanings[] = {
    {EXIT_DECLINED, "the user answered No, nothing was removed"},
    {EXIT_NOT_REMOVED, "something could not be removed, or nothing was"},
    {EXIT_NOT_INSTALLED, "the product is not installed"},
    {EXIT_ALREADY_RUNNING, "another uninstall of the product is running"},
    {EXIT_INVALID_COMMAND_LINE, "the command line is invalid, nothing was removed"},
    {EXIT_RESTART_NEEDED, "removed; files in use go when Windows restarts"},
};

int FormatExitLine(unsigned int exitCode, char *line, int size)
{
    if (exitCode == EXIT_REMOVED)
        return TextCopyBounded(line, "Successful Exit...", size);
    for (const ExitMeaning &known : ExitMeanings)
        if (known.code == exitCode)
            return TextFormat(line, size, "Ended with %u: %s", exitCode, known.meaning);
    return TextFormat(line, size, "Ended with %u", exitCode);
}

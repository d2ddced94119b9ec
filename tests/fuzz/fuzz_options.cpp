// libFuzzer target for the program's own options: any arguments are read
// into the options record, and the relocated copy's arguments are built from
// it (into a buffer of a size taken from the input). Every text must end
// inside its buffer; a refused command line must say why and a usable one
// must not; and the copy must read back the same options with the full log
// path, never asking for help.
#include <string.h>
#include <string>

#include "basalt/text.h"
#include "fuzz_input.h"
#include "iscript/uninstall/options.h"

static const char FullPath[] = "C:\\Logs\\uninstall.log";

static int Bounded(const char *text, size_t size)
{
    return strnlen(text, size) < size;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzStart("fuzz_options", ".txt");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    int copySize = 1 + data[0];
    std::string arguments((const char *)data + 1, size - 1);
    arguments = arguments.c_str(); // a text ends at its first NUL

    ProgramOptions options;
    int usable = ParseOptions(arguments.c_str(), &options);
    if (!Bounded(options.logPath, sizeof options.logPath) ||
        !Bounded(options.problem, sizeof options.problem))
        abort();
    if (usable != (options.problem[0] == 0) || strchr(options.logPath, '"'))
        abort();
    if (!usable)
        return 0;

    char *copy = new char[copySize];
    const char *logPath = options.logPath[0] ? FullPath : "";
    if (FormatCopyArguments(&options, logPath, copy, copySize)) {
        ProgramOptions reread;
        if (!ParseOptions(copy, &reread) || !reread.spawn || reread.help || reread.mode != options.mode ||
            reread.quiet != options.quiet || reread.diagFlags != options.diagFlags ||
            strcmp(reread.logPath, logPath) != 0)
            abort();
    }
    if (!Bounded(copy, copySize))
        abort();
    delete[] copy;
    return 0;
}

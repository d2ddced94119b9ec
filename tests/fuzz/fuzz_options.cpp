// libFuzzer target for the program's own options: any command line is read
// for the silent switches, the help and the log option (with a path buffer
// of a size taken from the input), and handed on as the relocated copy gets
// it (into a buffer of a size taken from the input). Every text must end
// inside its buffer, and the copy must find the full log path again and ask
// for help exactly when the original did.
#include <string.h>
#include <string>

#include "basalt/text.h"
#include "fuzz_input.h"
#include "iscript/uninstall/options.h"

static const char FullPath[] = "C:\\Logs\\uninstall.log";

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzStart("fuzz_options", ".txt");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    int pathSize = 1 + data[0] % 64, copySize = 1 + data[1];
    std::string arguments((const char *)data + 2, size - 2);
    arguments = arguments.c_str(); // a text ends at its first NUL

    WantsQuiet(arguments.c_str(), arguments.c_str());
    HasOption(arguments.c_str(), "Spawn");
    char *path = new char[pathSize];
    if (FindLogOption(arguments.c_str(), path, pathSize) && (path[0] == 0 || strchr(path, '"')))
        abort();
    if (strnlen(path, pathSize) >= (size_t)pathSize)
        abort();
    delete[] path;

    char *copy = new char[copySize];
    if (ReplaceLogOption(arguments.c_str(), FullPath, copy, copySize)) {
        char found[LOG_PATH_SIZE];
        if (!FindLogOption(copy, found, sizeof found) || strcmp(found, FullPath) != 0)
            abort();
        if (WantsHelp(copy) != WantsHelp(arguments.c_str()))
            abort();
    }
    if (strnlen(copy, copySize) >= (size_t)copySize)
        abort();
    delete[] copy;
    return 0;
}

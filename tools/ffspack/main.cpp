// ffspack: the packing tool of the uninstaller's installer family.
#include <iostream>

#include "ffspack/cli.h"

int main(int argc, char **argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return ffspack::RunCommandLine(arguments, std::cout, std::cerr);
}

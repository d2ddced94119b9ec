// The command line of ffspack: pack, unpack, compile, dump, --help,
// --version. Exit codes: 0 success, 1 a failure, 2 wrong usage.
#pragma once
#include <ostream>
#include <string>
#include <vector>

namespace ffspack
{

int RunCommandLine(const std::vector<std::string> &arguments, std::ostream &out, std::ostream &err);

} // namespace ffspack

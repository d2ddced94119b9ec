// Whole-file reading and writing for the packing tool, and the file
// identity check that keeps it from overwriting its input.
#pragma once
#include <string>

#include "ffspack/container.h"

namespace ffspack
{

bool ReadWholeFile(const std::string &path, Bytes &data, std::string &problem);
bool WriteWholeFile(const std::string &path, const Bytes &data, std::string &problem);
bool FileExists(const std::string &path);
// True when both names lead to one existing file, however they are spelled.
bool IsSameFile(const std::string &a, const std::string &b);

} // namespace ffspack

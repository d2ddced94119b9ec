// The folder of the test program, where the fixtures are built beside it,
// with a trailing backslash.
#pragma once
#include <windows.h>

#include <string>

inline std::string BinFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(NULL, path, MAX_PATH);
    std::string text = path;
    return text.substr(0, text.find_last_of('\\') + 1);
}

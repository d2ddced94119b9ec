// Files as byte vectors.
#include "ffspack/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace ffspack
{

// Moves whole files between disk and byte vectors in binary mode, so line ends stay as they are.
// Reading and writing return false on failure and then set problem, which is left alone on
// success.
bool ReadWholeFile(const std::string &path, Bytes &data, std::string &problem)
{
    std::FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) {
        problem = std::strerror(errno);
        return false;
    }
    data.clear();
    uint8_t chunk[65536];
    size_t got;
    // Zero means either the end or an error; ferror below tells them apart.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        data.insert(data.end(), chunk, chunk + got);
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed)
        problem = "read error";
    return !failed;
}

bool WriteWholeFile(const std::string &path, const Bytes &data, std::string &problem)
{
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) {
        problem = std::strerror(errno);
        return false;
    }
    bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // Closing flushes buffered bytes, so a full disk may show up only here.
    if (std::fclose(file) != 0)
        written = false;
    if (!written)
        problem = "write error";
    return written;
}

bool FileExists(const std::string &path)
{
    std::error_code error;
    return std::filesystem::exists(path, error) && !error;
}

bool IsSameFile(const std::string &a, const std::string &b)
{
    std::error_code error;
    // The error_code form does not throw; a path that does not exist gives false.
    return std::filesystem::equivalent(a, b, error) && !error;
}

} // namespace ffspack

// Writing the version file's records and putting one into an existing file.
#include "ffspack/versionfile.h"

#include <algorithm>
#include <cctype>

#include "basalt/sha256.h"
#include "iscript/format/names.h"

namespace ffspack
{

namespace
{

const char Marker = 0x16;
// The program's field buffers less their NUL.
enum {
    NAME_LIMIT = VERSION_NAME_SIZE - 1,
    VERSION_LIMIT = VERSION_TEXT_SIZE - 1,
    URL_LIMIT = VERSION_URL_SIZE - 1,
    SHA256_LENGTH = SHA256_HEX_SIZE - 1
};

bool IsFieldText(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7E)
            return false;
    return true;
}

bool EqualNoCase(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i]))
            return false;
    return true;
}

bool StartsWithNoCase(const std::string &text, const std::string &start)
{
    return EqualNoCase(text.substr(0, start.size()), start);
}

bool IsWebUrl(const std::string &url)
{
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

// The download's file name as the program's URL record holds it: the
// path's text after its last '/', never the query or fragment; empty when
// the URL (an http or https one) names no host.
std::string DownloadName(const std::string &url)
{
    size_t start = url.find("://") + 3;
    size_t authorityEnd = std::min(url.find_first_of("/?#", start), url.size());
    std::string authority = url.substr(start, authorityEnd - start);
    std::string host = authority.substr(authority.rfind('@') + 1);
    if (host.empty() || host[0] == ':')
        return "";
    std::string path = url.substr(authorityEnd, url.find_first_of("?#", authorityEnd) - authorityEnd);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(slash + 1);
}

// The program saves the download under its plain file name.
bool IsDownloadUrl(const std::string &url)
{
    char name[VERSION_URL_SIZE];
    return DownloadNameUsable(DownloadName(url).c_str(), name, sizeof name);
}

std::string Field(char tag, const std::string &text)
{
    return std::string(1, Marker) + tag + text + "\r\n";
}

} // namespace

bool CheckVersionEntry(const VersionEntry &entry, std::string &problem)
{
    struct Check {
        const char *name;
        const std::string &text;
        size_t limit;
    } checks[] = {
        {"--product", entry.product, NAME_LIMIT},
        {"--version", entry.version, VERSION_LIMIT},
        {"--page", entry.page, URL_LIMIT},
        {"--download", entry.download, URL_LIMIT},
    };
    for (const Check &check : checks) {
        if (check.text.empty() || !IsFieldText(check.text)) {
            problem = std::string(check.name) + " must be printable ASCII text (blank included), not empty";
            return false;
        }
        if (check.text.size() > check.limit) {
            problem = std::string(check.name) + " is " + std::to_string(check.text.size()) +
                      " characters long; the program reads at most " + std::to_string(check.limit);
            return false;
        }
    }
    if (!std::isdigit((unsigned char)entry.version[0])) {
        problem = "--version must start with its number (digits and dots, as in 1.6): the program compares "
                  "that number with its own";
        return false;
    }
    if (!IsWebUrl(entry.page) || !IsWebUrl(entry.download)) {
        problem = "--page and --download must be http:// or https:// URLs";
        return false;
    }
    if (!IsWebPageUrl(entry.page.c_str())) {
        problem = "--page must have no blank or quote in it (the program hands it to the browser)";
        return false;
    }
    if (!IsDownloadUrl(entry.download)) {
        problem = "--download must name a host and a plain .exe file (the program saves the download under "
                  "that name)";
        return false;
    }
    if (entry.sha256.size() != SHA256_LENGTH) {
        problem = "the installer's SHA-256 is missing";
        return false;
    }
    return true;
}

std::string VersionRecordText(const VersionEntry &entry)
{
    return Field('1', entry.product) + Field('2', entry.version) + Field('3', entry.page) +
           Field('4', entry.download) + Field('5', entry.sha256) + Field('0', "");
}

std::string PlaceVersionRecord(const std::string &file, const VersionEntry &entry, bool *replaced)
{
    const std::string start = std::string(1, Marker) + '1', end = std::string(1, Marker) + '0';
    *replaced = false;
    for (size_t at = file.find(start); at != std::string::npos; at = file.find(start, at + 2)) {
        size_t nameEnd = at + 2;
        while (nameEnd < file.size() && (unsigned char)file[nameEnd] >= 0x20 &&
               (unsigned char)file[nameEnd] <= 0x7F)
            ++nameEnd;
        if (!EqualNoCase(file.substr(at + 2, nameEnd - at - 2), entry.product))
            continue;
        // The record ends at its end mark; one that lacks it, at the next
        // record, which stays.
        size_t close = file.find(end, nameEnd);
        size_t next = file.find(start, nameEnd);
        size_t after = close != std::string::npos && (next == std::string::npos || close < next)
                           ? close + end.size()
                           : (next == std::string::npos ? file.size() : next);
        while (after < file.size() && (file[after] == '\r' || file[after] == '\n'))
            ++after;
        *replaced = true;
        return file.substr(0, at) + VersionRecordText(entry) + file.substr(after);
    }
    std::string placed = file;
    if (!placed.empty() && placed.back() != '\n')
        placed += "\r\n";
    return placed + VersionRecordText(entry);
}

} // namespace ffspack

// The version file that the update reads: one record per product, tagged
// fields each behind the byte 0x16 and a tag character: '1' the product
// ("COMPANY PRODUCT"), '2' the version, '3' the web page, '4' the download,
// '5' the installer's SHA-256, '0' the record's end.
#pragma once
#include <string>

namespace ffspack
{

struct VersionEntry {
    std::string product, version, page, download, sha256;
};

// False with problem when a field cannot be read back by the program as
// given: a byte outside 0x20..0x7E, a field over its limit, a version that
// does not start with its number, a URL that is not http(s), a download
// that is not a ".exe".
bool CheckVersionEntry(const VersionEntry &entry, std::string &problem);

// The record's text, each tag on a line of its own.
std::string VersionRecordText(const VersionEntry &entry);

// The file with the product's first record replaced by the entry's (other
// bytes kept as they were), or the entry appended when it has none.
std::string PlaceVersionRecord(const std::string &file, const VersionEntry &entry, bool *replaced);

} // namespace ffspack

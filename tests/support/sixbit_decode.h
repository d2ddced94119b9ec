// The six-bit text read back, written from the format alone for the tests:
// eight hex digits of length, then 24 bits from every four characters
// 0x21..0x60. false when the text is not of that form.
#pragma once
#include <string>

inline bool DecodeSixBit(const std::string &text, std::string *bytes)
{
    if (text.size() < 8 || text.find_first_not_of("0123456789ABCDEF") < 8)
        return false;
    unsigned long length = std::stoul(text.substr(0, 8), nullptr, 16);
    if (text.size() != 8 + 4 * ((length + 2) / 3))
        return false;
    bytes->clear();
    for (size_t at = 8; at < text.size(); at += 4) {
        unsigned long value = 0;
        for (size_t i = 0; i < 4; i++) {
            unsigned char c = (unsigned char)text[at + i];
            if (c < 0x21 || c > 0x60)
                return false;
            value = value << 6 | (c - 0x21u);
        }
        *bytes += (char)(value >> 16);
        *bytes += (char)(value >> 8);
        *bytes += (char)value;
    }
    if (bytes->find_first_not_of('\0', length) != std::string::npos)
        return false; // the last group is filled up with zero bytes
    bytes->resize(length);
    return true;
}

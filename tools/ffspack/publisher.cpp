// The publisher pin from a certificate file or a signed program.
#include "ffspack/publisher.h"

#include <cstring>

#include "basalt/sha256.h"

namespace ffspack
{

namespace
{

const char PemBegin[] = "-----BEGIN CERTIFICATE-----";
const char PemEnd[] = "-----END CERTIFICATE-----";
// A DER certificate is a SEQUENCE whose length takes more than one byte.
enum { DER_SEQUENCE = 0x30, DER_LONG_LENGTH = 0x80 };

int Base64Value(char c)
{
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const char *at = c ? std::strchr(Alphabet, c) : nullptr;
    return at ? int(at - Alphabet) : -1;
}

// The bytes of the first certificate of a PEM text; false when it has none
// or its base64 is damaged.
bool DecodePem(const std::string &text, Bytes &der, std::string &problem)
{
    size_t begin = text.find(PemBegin), end = text.find(PemEnd);
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        problem = "no \"" + std::string(PemBegin) + "\" block";
        return false;
    }
    der.clear();
    unsigned int bits = 0, count = 0;
    bool padded = false;
    for (size_t i = begin + sizeof PemBegin - 1; i < end; ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t')
            continue;
        if (c == '=') {
            padded = true;
            continue;
        }
        int value = Base64Value(c);
        if (value < 0 || padded) {
            problem = "damaged base64 in the certificate block";
            return false;
        }
        bits = bits << 6 | unsigned(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            der.push_back(uint8_t(bits >> count));
        }
    }
    if (der.empty()) {
        problem = "an empty certificate block";
        return false;
    }
    return true;
}

} // namespace

std::string Sha256Text(const Bytes &data)
{
    char hex[SHA256_HEX_SIZE];
    Sha256Hex(data.data(), unsigned(data.size()), hex);
    return hex;
}

bool PublisherPinOf(const Bytes &file, std::string &pin, std::string &problem)
{
    std::string text(file.begin(), file.end());
    Bytes der;
    std::string peProblem;
    if (text.find(PemBegin) != std::string::npos) {
        if (!DecodePem(text, der, problem))
            return false;
    } else if (IsPeProgram(file, peProblem)) {
        if (!ReadSigner(file, der, problem))
            return false;
    } else if (file.size() > 4 && file[0] == DER_SEQUENCE && (file[1] & DER_LONG_LENGTH)) {
        der = file;
    } else {
        problem = "is neither a certificate (PEM or DER) nor a signed Windows program";
        return false;
    }
    pin = Sha256Text(der);
    return true;
}

} // namespace ffspack

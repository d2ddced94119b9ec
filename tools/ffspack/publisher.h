// The publisher pin: the hex SHA-256 of the publisher's code-signing
// certificate (its DER bytes), the value that the update compares with the
// signer of a downloaded installer. Taken from a certificate file (PEM or
// DER) or from a signed installer's signature.
#pragma once
#include <string>

#include "ffspack/container.h"

namespace ffspack
{

// True when this build reads Authenticode signatures (through libcrypto).
bool CanReadSignatures();

// The DER certificate of the signer of a signed Windows program; false with
// problem when the program carries no valid signature that names one.
bool ReadSigner(const Bytes &program, Bytes &certificate, std::string &problem);

// The pin of a file given as the publisher: a PEM certificate, a DER
// certificate, or a signed Windows program (its signer).
bool PublisherPinOf(const Bytes &file, std::string &pin, std::string &problem);

// Lower-case hex SHA-256 of the bytes.
std::string Sha256Text(const Bytes &data);

} // namespace ffspack

// SHA-256 of a block of bytes, as raw digest or as lower-case hex text; the
// update's signature check compares a signer's certificate with it.
#pragma once

enum { SHA256_DIGEST_SIZE = 32, SHA256_HEX_SIZE = 2 * SHA256_DIGEST_SIZE + 1 };

/* sha256.cpp */

void Sha256(const void *data, unsigned int length, unsigned char digest[SHA256_DIGEST_SIZE]);
void Sha256Hex(const void *data, unsigned int length, char hex[SHA256_HEX_SIZE]);

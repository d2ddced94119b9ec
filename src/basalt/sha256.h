// SHA-256 of a block of bytes, or of bytes added piece by piece, as raw
// digest or as lower-case hex text; the update's signature check compares a
// signer's certificate with it, the download its body.
#pragma once

enum {
    SHA256_DIGEST_SIZE = 32,
    SHA256_HEX_SIZE = 2 * SHA256_DIGEST_SIZE + 1,
    SHA256_BLOCK_SIZE = 64,
    SHA256_STATE_WORDS = 8
};

struct Sha256State {
    unsigned int state[SHA256_STATE_WORDS];
    unsigned char block[SHA256_BLOCK_SIZE]; // bytes not yet compressed
    unsigned int filled;
    unsigned long long length; // bytes added in all
};

/* sha256.cpp */

void Sha256Start(Sha256State *hash);
void Sha256Add(Sha256State *hash, const void *data, unsigned int length);
// The digest of what was added; the state must be started again to be reused.
void Sha256End(Sha256State *hash, unsigned char digest[SHA256_DIGEST_SIZE]);
void Sha256EndHex(Sha256State *hash, char hex[SHA256_HEX_SIZE]);
void Sha256(const void *data, unsigned int length, unsigned char digest[SHA256_DIGEST_SIZE]);
void Sha256Hex(const void *data, unsigned int length, char hex[SHA256_HEX_SIZE]);

// SHA-256 (FIPS 180-4) over bytes in memory, in one block or added piece by
// piece.
#include "basalt/sha256.h"

enum { SHA256_LENGTH_SIZE = 8, SHA256_ROUNDS = 64 };

static const unsigned int RoundConstants[SHA256_ROUNDS] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

static unsigned int Rotate(unsigned int x, int n)
{
    // n must lie between 1 and 31: with 0 the left shift would be by 32, which is undefined for a
    // 32-bit word. The calls here use 2 to 25.
    return (x >> n) | (x << (32 - n));
}

static void Compress(unsigned int state[SHA256_STATE_WORDS], const unsigned char *block)
{
    unsigned int w[SHA256_ROUNDS];
    // Bytes are joined high byte first whatever the machine's own order: 61 62 63 80 gives
    // 0x61626380.
    for (int i = 0; i < 16; i++)
        w[i] = (unsigned int)block[4 * i] << 24 | (unsigned int)block[4 * i + 1] << 16 |
               (unsigned int)block[4 * i + 2] << 8 | block[4 * i + 3];
    for (int i = 16; i < SHA256_ROUNDS; i++) {
        unsigned int s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
        unsigned int s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    unsigned int v[SHA256_STATE_WORDS];
    for (int i = 0; i < SHA256_STATE_WORDS; i++)
        v[i] = state[i];
    for (int i = 0; i < SHA256_ROUNDS; i++) {
        unsigned int s1 = Rotate(v[4], 6) ^ Rotate(v[4], 11) ^ Rotate(v[4], 25);
        unsigned int choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
        unsigned int t1 = v[7] + s1 + choice + RoundConstants[i] + w[i];
        unsigned int s0 = Rotate(v[0], 2) ^ Rotate(v[0], 13) ^ Rotate(v[0], 22);
        unsigned int majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        // The words move up one place, so t1, s0 and majority must be computed before this loop.
        // Afterwards v[4] holds the old v[3], to which t1 is added.
        for (int j = SHA256_STATE_WORDS - 1; j > 0; j--)
            v[j] = v[j - 1];
        v[4] += t1;
        v[0] = t1 + s0 + majority;
    }
    // Added to the old state, not assigned, so that each block's result depends on the blocks
    // before it.
    for (int i = 0; i < SHA256_STATE_WORDS; i++)
        state[i] += v[i];
}

static const unsigned int InitialState[SHA256_STATE_WORDS] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

void Sha256Start(Sha256State *hash)
{
    for (int i = 0; i < SHA256_STATE_WORDS; i++)
        hash->state[i] = InitialState[i];
    hash->filled = 0;
    hash->length = 0;
}

void Sha256Add(Sha256State *hash, const void *data, unsigned int length)
{
    const unsigned char *bytes = (const unsigned char *)data;
    hash->length += length;
    while (length > 0) {
        unsigned int room = SHA256_BLOCK_SIZE - hash->filled;
        unsigned int take = length < room ? length : room;
        for (unsigned int i = 0; i < take; i++)
            hash->block[hash->filled + i] = bytes[i];
        hash->filled += take;
        bytes += take;
        length -= take;
        if (hash->filled == SHA256_BLOCK_SIZE) {
            Compress(hash->state, hash->block);
            hash->filled = 0;
        }
    }
}

void Sha256End(Sha256State *hash, unsigned char digest[SHA256_DIGEST_SIZE])
{
    // The 0x80 marker, zeros up to the last eight bytes of a block, and the
    // length in bits fill one or two final blocks.
    unsigned long long bits = hash->length * 8;
    static const unsigned char Marker = 0x80, Zero = 0;
    Sha256Add(hash, &Marker, 1);
    while (hash->filled != SHA256_BLOCK_SIZE - SHA256_LENGTH_SIZE)
        Sha256Add(hash, &Zero, 1);
    unsigned char length[SHA256_LENGTH_SIZE];
    for (int i = 0; i < SHA256_LENGTH_SIZE; i++)
        length[SHA256_LENGTH_SIZE - 1 - i] = (unsigned char)(bits >> (8 * i));
    Sha256Add(hash, length, sizeof length);
    for (int i = 0; i < SHA256_STATE_WORDS; i++)
        for (int j = 0; j < 4; j++)
            digest[4 * i + j] = (unsigned char)(hash->state[i] >> (24 - 8 * j));
}

void Sha256EndHex(Sha256State *hash, char hex[SHA256_HEX_SIZE])
{
    static const char Digits[] = "0123456789abcdef";
    unsigned char digest[SHA256_DIGEST_SIZE];
    Sha256End(hash, digest);
    for (int i = 0; i < SHA256_DIGEST_SIZE; i++) {
        hex[2 * i] = Digits[digest[i] >> 4];
        hex[2 * i + 1] = Digits[digest[i] & 0x0F];
    }
    hex[2 * SHA256_DIGEST_SIZE] = 0;
}

void Sha256(const void *data, unsigned int length, unsigned char digest[SHA256_DIGEST_SIZE])
{
    Sha256State hash;
    Sha256Start(&hash);
    Sha256Add(&hash, data, length);
    Sha256End(&hash, digest);
}

void Sha256Hex(const void *data, unsigned int length, char hex[SHA256_HEX_SIZE])
{
    Sha256State hash;
    Sha256Start(&hash);
    Sha256Add(&hash, data, length);
    Sha256EndHex(&hash, hex);
}

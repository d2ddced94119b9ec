// SHA-256 against the known vectors of FIPS 180-4 and lengths around the
// block and padding boundaries (checked against the reference digests).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "basalt/sha256.h"

namespace
{

std::string Hex(const std::string &data)
{
    char hex[SHA256_HEX_SIZE];
    Sha256Hex(data.data(), (unsigned int)data.size(), hex);
    return hex;
}

TEST(Sha256, KnownVectors)
{
    EXPECT_EQ(Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, LengthsAroundTheBlockEnd)
{
    // 55 bytes leave room for the length in one block, 56 do not; 64 fill it.
    EXPECT_EQ(Hex(std::string(55, 'a')), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318");
    EXPECT_EQ(Hex(std::string(56, 'a')), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
    EXPECT_EQ(Hex(std::string(64, 'a')), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb");
    EXPECT_EQ(Hex(std::string(119, 'a')), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb");
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole)
{
    // A download arrives in pieces of any size: every cut of the same bytes,
    // across block ends included, gives the one-block digest.
    std::string data;
    for (int i = 0; i < 300; i++)
        data.push_back(char(i * 7 + 3));
    const std::string whole = Hex(data);
    for (unsigned int piece : {1u, 3u, 55u, 63u, 64u, 65u, 128u, 299u}) {
        Sha256State hash;
        Sha256Start(&hash);
        for (size_t at = 0; at < data.size(); at += piece)
            Sha256Add(&hash, data.data() + at, (unsigned int)std::min<size_t>(piece, data.size() - at));
        char hex[SHA256_HEX_SIZE];
        Sha256EndHex(&hash, hex);
        EXPECT_EQ(std::string(hex), whole) << "pieces of " << piece;
    }
}

} // namespace

// The FFS container behind the program's executable image: the publisher
// record when the maker pinned one, the tag "FFS?", the scrambled block, and
// the trailer (the tag's offset, little-endian) that ends the file and lies
// inside the block.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "iscript/format/container.h"

namespace ffspack
{

typedef std::vector<uint8_t> Bytes;

enum { TAG_SIZE = FFS_TAG_SIZE, TRAILER_SIZE = FFS_TRAILER_SIZE };

struct ContainerView {
    bool found = false;
    std::string problem;    // why there is no valid container
    uint32_t tagOffset = 0; // T: the image is bytes 0 .. T-1
};

// A valid container: a trailer T with T + 8 <= file size (room for the tag
// and a block holding at least the trailer) and the tag at T.
ContainerView FindContainer(const Bytes &file);

// A Windows program: "MZ", and at the offset that its DOS header names the
// signature "PE\0\0" followed by room for the file header. problem says
// what is missing.
bool IsPeProgram(const Bytes &file, std::string &problem);

// The publisher pin that the container carries just before its tag (64 hex
// digits); empty when it carries none.
std::string ContainerPin(const Bytes &file, const ContainerView &container);

// The executable image of a stub: all of it, or the bytes before its
// container (and before the container's publisher record) when it already
// carries one.
Bytes StubImage(const Bytes &stub, bool *hadContainer);

// The block as the program's loader sees it after unscrambling: the script
// followed by the four trailer bytes XORed with the key stream.
Bytes LoaderView(const Bytes &file, const ContainerView &container);

struct PackResult {
    bool ok = false;
    std::string problem;
    Bytes file;
    size_t paddingLines = 0; // CR LF pairs appended to the script
};

// Image + the publisher record when a pin is given + tag + scrambled script
// + plain trailer. The script is padded with CR LF until none of the trailer
// bytes unscrambles to the command marker.
PackResult Pack(const Bytes &image, const Bytes &script, const std::string &pin = std::string());

// The script as the loader sees it, without the four trailer bytes (so any
// padding that Pack added is part of it).
Bytes Unpack(const Bytes &file, const ContainerView &container);

// FfsScramble over a copy.
Bytes Scrambled(const uint8_t *data, size_t length);

} // namespace ffspack

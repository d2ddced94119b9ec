// Building and taking apart the FFS container.
#include "ffspack/container.h"

#include <algorithm>

#include "iscript/format/scramble.h"
#include "iscript/format/script.h"

namespace ffspack
{

namespace
{

enum { CONTAINER_PADDING_MAXIMUM = 256 };
// Where the DOS header of a Windows program keeps the offset of the "PE"
// signature, and the size of the file header that follows the signature.
enum { PE_OFFSET_POSITION = 0x3C, PE_FILE_HEADER_SIZE = 20 };

uint32_t ReadLittleEndian(const uint8_t *p)
{
    // Each byte is widened before shifting, so a top byte of 0x80 or more does not overflow an
    // int. Bytes 00 10 00 00 give 0x1000.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void AppendLittleEndian(Bytes &out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

} // namespace

Bytes Scrambled(const uint8_t *data, size_t length)
{
    Bytes copy(data, data + length);
    FfsScramble(copy.data(), unsigned(length), FFS_KEY, FFS_KEY_LENGTH);
    return copy;
}

ContainerView FindContainer(const Bytes &file)
{
    ContainerView view;
    uint64_t size = file.size();
    if (size < TRAILER_SIZE) {
        view.problem = "too short to hold a container";
        return view;
    }
    uint32_t tag = ReadLittleEndian(file.data() + size - TRAILER_SIZE);
    // These tests run in order: the tag is compared only once it is known to lie inside the file.
    // For 100 bytes, trailer 92 just fits (92 + 4 + 4) with an empty script; 93 leaves no room.
    if (tag == 0 || tag >= size) {
        view.problem = "holds no container (trailer " + std::to_string(tag) + ", file size " +
                       std::to_string(size) + ")";
    } else if (uint64_t(tag) + TAG_SIZE + TRAILER_SIZE > size) {
        view.problem = "trailer " + std::to_string(tag) + " leaves no room for the tag and the block";
    } else if (!std::equal(FfsTag, FfsTag + TAG_SIZE, file.begin() + tag)) {
        view.problem = "no container tag \"FFS?\" at offset " + std::to_string(tag);
    } else {
        view.found = true;
        view.tagOffset = tag;
    }
    return view;
}

bool IsPeProgram(const Bytes &file, std::string &problem)
{
    if (file.size() < PE_OFFSET_POSITION + 4 || file[0] != 'M' || file[1] != 'Z') {
        problem = "no \"MZ\" header";
        return false;
    }
    uint64_t header = ReadLittleEndian(file.data() + PE_OFFSET_POSITION);
    const uint8_t signature[] = {'P', 'E', 0, 0};
    if (header + sizeof signature + PE_FILE_HEADER_SIZE > file.size() ||
        !std::equal(signature, signature + sizeof signature, file.begin() + header)) {
        problem = "no \"PE\" signature at offset " + std::to_string(header);
        return false;
    }
    return true;
}

std::string ContainerPin(const Bytes &file, const ContainerView &container)
{
    if (!container.found || container.tagOffset < FFS_PUBLISHER_RECORD_SIZE)
        return std::string();
    const uint8_t *record = file.data() + container.tagOffset - FFS_PUBLISHER_RECORD_SIZE;
    if (!IsFfsPublisherRecord(record))
        return std::string();
    return std::string(record + TAG_SIZE, record + FFS_PUBLISHER_RECORD_SIZE);
}

Bytes StubImage(const Bytes &stub, bool *hadContainer)
{
    ContainerView container = FindContainer(stub);
    *hadContainer = container.found;
    if (!container.found)
        return stub;
    size_t end = container.tagOffset;
    if (!ContainerPin(stub, container).empty())
        end -= FFS_PUBLISHER_RECORD_SIZE;
    return Bytes(stub.begin(), stub.begin() + end);
}

Bytes LoaderView(const Bytes &file, const ContainerView &container)
{
    size_t start = size_t(container.tagOffset) + TAG_SIZE;
    return Scrambled(file.data() + start, file.size() - start);
}

Bytes Unpack(const Bytes &file, const ContainerView &container)
{
    Bytes block = LoaderView(file, container);
    // Cannot go below zero, because FindContainer accepts only blocks that hold at least the
    // trailer.
    block.resize(block.size() - TRAILER_SIZE);
    return block;
}

PackResult Pack(const Bytes &image, const Bytes &script, const std::string &pin)
{
    PackResult result;
    if (image.empty()) {
        result.problem = "the stub is empty (a container at offset 0 is never found)";
        return result;
    }
    if (!pin.empty()) {
        Bytes record(FfsPublisherTag, FfsPublisherTag + TAG_SIZE);
        record.insert(record.end(), pin.begin(), pin.end());
        if (record.size() != FFS_PUBLISHER_RECORD_SIZE || !IsFfsPublisherRecord(record.data())) {
            result.problem = "the publisher pin is not 64 hex digits";
            return result;
        }
        Bytes pinned = image;
        pinned.insert(pinned.end(), record.begin(), record.end());
        return Pack(pinned, script, std::string());
    }
    if (uint64_t(image.size()) + TAG_SIZE + script.size() + 2 * CONTAINER_PADDING_MAXIMUM + TRAILER_SIZE >
        UINT32_MAX) {
        result.problem = "the packed program would exceed 4 GiB";
        return result;
    }
    uint32_t tag = uint32_t(image.size());
    Bytes padded = script;
    for (size_t padding = 0; padding <= CONTAINER_PADDING_MAXIMUM; ++padding) {
        // One pass over the script and the plain trailer gives the script as
        // stored and, in the last four bytes, what the loader's unscrambling
        // makes of the trailer, which is stored plain.
        Bytes block = padded;
        AppendLittleEndian(block, tag);
        FfsScramble(block.data(), unsigned(block.size()), FFS_KEY, FFS_KEY_LENGTH);
        if (std::find(block.end() - TRAILER_SIZE, block.end(), SCRIPT_MARKER) == block.end()) {
            block.resize(padded.size());
            AppendLittleEndian(block, tag);
            result.file = image;
            result.file.insert(result.file.end(), FfsTag, FfsTag + TAG_SIZE);
            result.file.insert(result.file.end(), block.begin(), block.end());
            result.paddingLines = padding;
            result.ok = true;
            return result;
        }
        padded.push_back('\r');
        padded.push_back('\n');
    }
    result.problem = "no padding keeps the command marker out of the trailer";
    return result;
}

} // namespace ffspack

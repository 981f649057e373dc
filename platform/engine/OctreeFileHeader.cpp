/*
 * Builds, checks and reads the scan-file header directly in its byte array, through put and get at
 * fixed offsets. A new header starts with a valid signature, and fromBytes accepts only bytes that
 * carry the same one. Text fields have a fixed width, and directory entries are found by index
 * arithmetic.
 */
#include "platform/engine/OctreeFileHeader.h"

#include <algorithm>

namespace Velmora::Oravex::Engine {

OctreeFileHeader::OctreeFileHeader()
{
    std::memcpy(mBytes.data() + kMagicOffset, kMagic, sizeof(kMagic));
    // put writes sizeof(T) bytes, so without the cast a 64-bit size_t would also cover the version
    // field at offset 12.
    put(kHeaderSizeOffset, static_cast<std::uint32_t>(kSize));
    put(kVersionOffset, kFormatVersion);
}

bool OctreeFileHeader::fromBytes(const void* data, std::size_t size, OctreeFileHeader& out)
{
    if (data == nullptr || size < kSize)
        return false;
    // Filled and tested as a local, so out keeps its old value when the signature is wrong.
    OctreeFileHeader header;
    std::memcpy(header.mBytes.data(), data, kSize);
    if (!header.hasValidSignature())
        return false;
    out = header;
    return true;
}

bool OctreeFileHeader::hasValidSignature() const
{
    return std::memcmp(mBytes.data() + kMagicOffset, kMagic, sizeof(kMagic)) == 0 &&
           get<std::uint32_t>(kHeaderSizeOffset) == kSize;
}

bool OctreeFileHeader::setIdentifier(std::string_view narrow)
{
    if (narrow.size() != kIdentifierSize)
        return false;
    std::memcpy(mBytes.data() + kIdentifierOffset, narrow.data(), kIdentifierSize);
    return true;
}

void OctreeFileHeader::setCoordinateSystem(std::string_view utf8)
{
    std::memset(mBytes.data() + kCoordinateSystemOffset, 0, kCoordinateSystemSize);
    // Example: a 33-byte name ending in a two-byte character starts with n = 32; byte 32 is a
    // continuation byte, so n drops to 31 and the whole character is left out.
    std::size_t n = std::min(utf8.size(), kCoordinateSystemSize);
    // Cut before a continuation byte so the field never ends inside a character.
    if (n < utf8.size())
        while (n > 0 && (static_cast<unsigned char>(utf8[n]) & 0xC0) == 0x80)
            --n;
    // A zero byte inside the name would end it early for readers; stop there.
    const std::size_t nul = utf8.substr(0, n).find('\0');
    if (nul != std::string_view::npos)
        n = nul;
    std::memcpy(mBytes.data() + kCoordinateSystemOffset, utf8.data(), n);
}

bool OctreeFileHeader::setBlockEntry(std::size_t index, const BlockEntry& entry)
{
    if (index >= kMaxBlocks)
        return false;
    // Entry 2 starts at 301 + 2 * 24 = 349, with its offset at 357 and its length at 365.
    const std::size_t at = kDirectoryOffset + index * kDirectoryEntrySize;
    put(at, entry.kind);
    // Fills the gap after the 4-byte kind, so the 8-byte fields start at 8 and 16.
    put(at + 4, std::uint32_t{0});
    put(at + 8, entry.offset);
    put(at + 16, entry.length);
    return true;
}

OctreeFileHeader::BlockEntry OctreeFileHeader::getBlockEntry(std::size_t index) const
{
    BlockEntry entry;
    if (index >= kMaxBlocks)
        return entry;
    const std::size_t at = kDirectoryOffset + index * kDirectoryEntrySize;
    entry.kind = get<std::uint32_t>(at);
    entry.offset = get<std::uint64_t>(at + 8);
    entry.length = get<std::uint64_t>(at + 16);
    return entry;
}

std::string OctreeFileHeader::getIdentifier() const
{
    return std::string(reinterpret_cast<const char*>(mBytes.data() + kIdentifierOffset), kIdentifierSize);
}

std::string OctreeFileHeader::getCoordinateSystem() const
{
    const char* field = reinterpret_cast<const char*>(mBytes.data() + kCoordinateSystemOffset);
    std::size_t n = 0;
    // A name that fills all 32 bytes has no terminator, so the field size must end the scan too.
    while (n < kCoordinateSystemSize && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

} // namespace Velmora::Oravex::Engine

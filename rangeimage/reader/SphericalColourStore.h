#pragma once
// The colour panoramas a range-image reader decoded and another reader of the same image is
// about to decode again: the panorama load checks that the colour block decodes (on a worker,
// beside its tiles), then the umbrella fill opens the image with colour on the converter
// thread. An entry is found by the compressed block's bytes and the grid size it was decoded
// for, so it serves only a block that would decode to the same image. At most kCapacity
// entries are held; a run gives them back when it ends (release). Thread-safe.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Velmora::Oravex::Data {

class SphericalColourStore {
public:
    using Image = std::vector<std::vector<std::uint8_t>>;

    static constexpr std::size_t kCapacity = 2;

    // Keeps image, decoded from block for a grid of rows x columns, in place of the oldest
    // entry when the store is full.
    static void keep(std::uint64_t rows, std::uint64_t columns, std::vector<std::uint8_t> block, Image image);
    // Moves the image of an entry with this grid size and these block bytes into image and
    // drops the entry; false (image untouched) when no entry matches.
    static bool take(std::uint64_t rows, std::uint64_t columns, const std::uint8_t* block, std::size_t size,
                     Image& image);
    // Drops every entry and its memory.
    static void release();
    static std::size_t size();
};

} // namespace Velmora::Oravex::Data

#pragma once
// JPEG encoding of an RGB panorama into memory and decoding of one back into rows. Each call
// owns its libjpeg state; a library error returns control to the call (no process exit)
// and gives false. Re-entrant.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Velmora::Oravex::Data {

// Encodes rows x columns RGB pixels (row r starts at byte r * columns * 3) as a baseline
// JPEG of quality 98. On success data is a new[] array of size bytes that the caller
// releases with delete[]. An empty image or a library error gives false with size 0 and
// data untouched.
bool encodeJpegToMemory(const std::uint8_t* rgbRows, std::uint64_t rows, std::uint64_t columns, std::uint8_t*& data,
                        std::uint64_t& size);

// Decodes a JPEG from memory into image, which becomes rows rows of columns * 3 bytes (zero
// where the JPEG has no line). False, with image emptied, when the data is not a JPEG, a
// library error happens, a decoded line is not columns * 3 bytes long or the JPEG has more
// lines than rows. The dimensions are checked before any pixel memory is taken.
bool decodeJpegFromMemory(const std::uint8_t* data, std::size_t size, std::uint64_t rows, std::uint64_t columns,
                          std::vector<std::vector<std::uint8_t>>& image);

} // namespace Velmora::Oravex::Data

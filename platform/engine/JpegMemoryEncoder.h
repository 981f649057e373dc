#pragma once
// Encodes an RGB image held in memory as a baseline JPEG in memory (libjpeg-turbo). A
// library error ends the encoding with false instead of ending the process. Stateless; safe
// on any thread.

#include <cstdint>
#include <vector>

namespace Velmora::Oravex::Engine {

// `rgb` holds width * height * 3 bytes, row by row from the top. False (and `out` empty) for
// a size of 0, more than 65,500 pixels on a side, a buffer of another size, or an encoder error.
bool encodeJpegRgb(const std::vector<std::uint8_t>& rgb, int width, int height, int quality,
                   std::vector<std::uint8_t>& out);

} // namespace Velmora::Oravex::Engine

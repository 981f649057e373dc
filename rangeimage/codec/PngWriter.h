#pragma once
// PNG writer for the 512 by 512 RGBA thumbnail preview. Each call owns its libpng state;
// libpng errors and warnings are thrown as png_exception from its callback and turned into
// a false result here. Re-entrant.

#include <cstdint>
#include <exception>

#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::Data {

// Thrown by the libpng error and warning callback; carries no data.
struct png_exception : std::exception {
    const char* what() const noexcept override { return "png_exception"; }
};

// Writes 512 rows of 512 RGBA pixels (2,048 bytes per row, top row first) as a PNG, bit
// depth 8, colour type RGBA, no interlace, zlib level 6. False when the file cannot be
// created or libpng reports an error or a warning.
bool writePngRgba512(const Foundation::XVString& path, const std::uint8_t* rgbaPixels);

} // namespace Velmora::Oravex::Data

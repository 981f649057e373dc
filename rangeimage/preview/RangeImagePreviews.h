#pragma once
// Preview images of a written range image, made from the scan's grid model and its RGB
// colour panorama (rows x columns x 3 bytes, row-major): a raw 512 x 256 latitude-longitude
// image (".llt") and a 512 x 512 polar PNG (".thumbnail"). The polar preview is rendered on
// the TBB workers; a caller may render it first and write its PNG later, on any thread.

#include <cstdint>
#include <vector>

#include "platform/foundation/XVSphericalModel.h"
#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::Data {

// Draws the panorama into the part of the sphere its grid covers and writes the 524,288
// bytes (256 rows of 512 RGBA pixels, alpha 0). False when the file cannot be written.
bool writeLltImage(const Foundation::XVSphericalModel& model, const std::uint8_t* rgb,
                   const Foundation::XVString& path);

// Wraps the panorama into a disc centred on its bottom row and writes it as a 512 x 512 RGBA
// PNG. False when the PNG writer fails.
bool writeThumbnail(const Foundation::XVSphericalModel& model, const std::uint8_t* rgb,
                    const Foundation::XVString& path);
// The two halves of writeThumbnail: the rendered image (false when it cannot be allocated),
// then its PNG (false when the image is not a rendered one or the PNG writer fails).
bool renderThumbnail(const Foundation::XVSphericalModel& model, const std::uint8_t* rgb,
                     std::vector<std::uint8_t>& image);
bool writeThumbnailImage(const std::vector<std::uint8_t>& image, const Foundation::XVString& path);

// Renders the polar preview into rgbaOut (512 x 512 x 4 bytes, expected zeroed): each output
// pixel averages the panorama pixels of its rings and column span, alpha 255; pixels that
// sample nothing are left as they are. False when rows or columns is 0.
bool renderPolarThumbnail(std::uint64_t rows, std::uint64_t columns, const std::uint8_t* rgb, std::uint8_t* rgbaOut);

} // namespace Velmora::Oravex::Data

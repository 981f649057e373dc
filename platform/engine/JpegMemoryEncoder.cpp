/*
 * Compresses a whole RGB image into a buffer that libjpeg allocates and grows, then copies the
 * result into the caller's vector. encodeJpegRgb checks the sizes and clamps the quality; encode
 * makes the library calls in their required order. A library error jumps from onError back into
 * encode, which turns it into false.
 */
#include "platform/engine/JpegMemoryEncoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace Velmora::Oravex::Engine {

namespace {

// manager must stay the first member: onError casts the library's pointer to it back to the whole
// trap.
struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void onError(j_common_ptr info)
{
    // Back to the encoder's set-up point; the library's own handler would exit the process.
    std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}

void onMessage(j_common_ptr, int) {}

// Kept apart from encodeJpegRgb so that no object with a destructor lives across setjmp.
bool encode(const std::uint8_t* rgb, int width, int height, int quality, unsigned char** data, unsigned long* size)
{
    jpeg_compress_struct info{};
    ErrorTrap trap{};
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = onError;
    trap.manager.emit_message = onMessage;
    // Set before the create call, since that can already raise an error. After a jump, setjmp
    // returns 1 and this branch releases the compressor.
    if (setjmp(trap.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, data, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so it is set first; the quality then scales the
    // default tables.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines advances next_scanline. With width 100 the stride is 300, so row 2
        // starts at byte 600.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

bool encodeJpegRgb(const std::vector<std::uint8_t>& rgb, int width, int height, int quality,
                   std::vector<std::uint8_t>& out)
{
    out.clear();
    constexpr int kMaxSide = 65500; // the largest side a baseline JPEG can state
    // The product is taken in size_t because 65500 * 65500 overflows a 32-bit int. A 2 x 2 image
    // needs exactly 12 bytes.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        return false;
    if (quality < 1)
        quality = 1;
    if (quality > 100)
        quality = 100;
    unsigned char* data = nullptr;
    unsigned long size = 0;
    const bool ok = encode(rgb.data(), width, height, quality, &data, &size);
    if (ok && data != nullptr && size > 0)
        out.assign(data, data + size);
    std::free(data);
    return ok && !out.empty();
}

} // namespace Velmora::Oravex::Engine

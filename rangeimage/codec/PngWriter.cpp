#include "rangeimage/codec/PngWriter.h"

#include <png.h>

#include <cstdio>

#include "rangeimage/RangeImageConstants.h"

namespace Velmora::Oravex::Data {

namespace C = RangeImageConstants;

namespace {

// One callback for errors and warnings: either ends the write with a false result.
[[noreturn]] void throwPngException(png_structp, png_const_charp) { throw png_exception(); }

void throwOnWarning(png_structp png, png_const_charp message) { throwPngException(png, message); }

struct PngWriteState {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    ~PngWriteState()
    {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
        if (file)
            std::fclose(file);
    }
};

} // namespace

bool writePngRgba512(const Foundation::XVString& path, const std::uint8_t* rgbaPixels)
{
    if (rgbaPixels == nullptr)
        return false;
    PngWriteState state;
    state.file = std::fopen(path.getString().c_str(), "wb");
    if (!state.file)
        return false;
    state.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, throwPngException, throwOnWarning);
    if (!state.png)
        return false;
    try {
        state.info = png_create_info_struct(state.png);
        if (!state.info)
            throw png_exception();
        png_init_io(state.png, state.file);
        png_set_IHDR(state.png, state.info, C::kPreviewEdge, C::kPreviewEdge, 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(state.png, C::kPngCompressionLevel);
        // One filter for every row instead of trying all five on each: a third to a half less
        // encoding time, at about the same size for panoramas (smooth along their rows).
        png_set_filter(state.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
        png_write_info(state.png, state.info);

        // The rows are handed over in place: libpng copies each row before filtering it.
        png_bytep rows[C::kPreviewEdge];
        const std::size_t rowBytes = std::size_t(C::kPreviewEdge) * 4;
        for (int y = 0; y < C::kPreviewEdge; ++y)
            rows[y] = const_cast<png_bytep>(rgbaPixels + std::size_t(y) * rowBytes);
        png_write_image(state.png, rows);
        png_write_end(state.png, nullptr);
    } catch (const png_exception&) {
        return false;
    }
    // The data reaches the disk only when the close succeeds.
    std::FILE* file = state.file;
    state.file = nullptr;
    return std::fclose(file) == 0;
}

} // namespace Velmora::Oravex::Data

/*
 * Builds range images and point side files in memory and writes each out in one go. writeXvc
 * compresses all tiles first, since the descriptors that precede the tile data need the compressed
 * sizes, then appends the parts in file order and notes each offset as it goes. The small file
 * functions at the end let a test damage a finished file at those offsets.
 */
#include "tests/support/xvc/TestXvcWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <jpeglib.h>
#include <zlib.h>

namespace XvcTest {

namespace {

// Growing byte buffer; its current size is the file offset of the next value, which is how
// writeXvc fills its layout. Values are copied in the host's byte order with no padding between
// them.
struct ByteWriter {
    std::vector<std::uint8_t> bytes;
    template <typename T>
    void put(T value)
    {
        // Copied into grown storage: GCC 12 warns falsely (-Wstringop-overflow) on an insert.
        const std::size_t at = bytes.size();
        bytes.resize(at + sizeof(T));
        std::memcpy(bytes.data() + at, &value, sizeof(T));
    }
    // Appends raw bytes; a size of 0 adds nothing, which writeXvc relies on when there is no
    // colour.
    void put(const void* data, std::size_t size)
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
};

// compressBound gives the worst-case size, so the output buffer is large enough for any input;
// compress2 then replaces packedSize with the real length and the vector is cut to it.
std::vector<std::uint8_t> zlibStream(const void* data, std::size_t size)
{
    uLongf packedSize = compressBound(uLong(size));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, static_cast<const Bytef*>(data), uLong(size), Z_DEFAULT_COMPRESSION) !=
        Z_OK)
        throw std::runtime_error("compress2 failed");
    packed.resize(packedSize);
    return packed;
}

} // namespace

// Expects rgb to hold rows * columns * 3 bytes, as the scanline pointers are computed without a
// check.
std::vector<std::uint8_t> encodeReferenceJpeg(const std::vector<std::uint8_t>& rgb, std::uint32_t rows,
                                              std::uint32_t columns)
{
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // A null buffer and zero size make jpeg_mem_dest allocate the output itself with malloc, hence
    // the std::free after the copy.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = columns;
    info.image_height = rows;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so it is set before them; the quality comes
    // after, since the defaults would reset it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 98, TRUE);
    jpeg_start_compress(&info, TRUE);
    // libjpeg advances next_scanline with each row written, which ends the loop.
    while (info.next_scanline < rows) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + std::size_t(info.next_scanline) * columns * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Finishing flushes the last bytes and sets the final buffer and size, so the copy has to come
    // after it.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    std::free(buffer);
    return out;
}

// Clears all four planes, so call it after changing columns or rows and before setting pixels. The
// colour bytes are left as they are.
void TestImage::resize()
{
    const std::size_t cells = std::size_t(columns) * rows;
    range.assign(cells, 0);
    azimuthOffset.assign(cells, 0);
    elevationOffset.assign(cells, 0);
    intensity.assign(cells, 0);
}

// Stores raw step counts, not metres or radians. Column and row must lie inside the grid the
// planes were sized for.
void TestImage::setPixel(std::uint32_t column, std::uint32_t row, std::uint32_t rangeSteps, std::uint8_t azimuthSteps,
                         std::uint8_t elevationSteps, std::uint16_t value)
{
    const std::size_t i = std::size_t(row) * columns + column;
    range[i] = rangeSteps;
    azimuthOffset[i] = azimuthSteps;
    elevationOffset[i] = elevationSteps;
    intensity[i] = value;
}

// Sizes rgb to the current grid; once it is not empty, writeXvc adds a JPEG colour block.
void TestImage::fillColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    rgb.resize(std::size_t(columns) * rows * 3);
    for (std::size_t i = 0; i < std::size_t(columns) * rows; ++i) {
        rgb[3 * i] = red;
        rgb[3 * i + 1] = green;
        rgb[3 * i + 2] = blue;
    }
}

XvcLayout writeXvc(const std::string& path, const TestImage& image)
{
    const std::uint32_t t = image.tileSize;
    const std::uint64_t across = (image.columns + t - 1) / t;
    const std::uint64_t down = (image.rows + t - 1) / t;
    XvcLayout layout;
    layout.tileCount = across * down;

    // Tiles in file order: tile column by tile column, pixels column-major inside.
    std::vector<std::vector<std::uint8_t>> tileData;
    std::vector<std::uint16_t> planeSizes;
    for (std::uint64_t tc = 0; tc < across; ++tc) {
        for (std::uint64_t tr = 0; tr < down; ++tr) {
            // Every tile is stored at full size; cells beyond the grid keep their zeros.
            const std::size_t p = std::size_t(t) * t;
            std::vector<std::uint32_t> r(p, 0);
            std::vector<std::uint8_t> a(p, 0), e(p, 0);
            std::vector<std::uint16_t> in(p, 0);
            for (std::uint32_t dc = 0; dc < t; ++dc) {
                for (std::uint32_t dr = 0; dr < t; ++dr) {
                    const std::uint64_t column = tc * t + dc, row = tr * t + dr;
                    if (column >= image.columns || row >= image.rows)
                        continue;
                    // The image is row-major but the tile is column-major. With 100 columns and
                    // tiles of 50, column 51, row 2 is cell 251 and lands in tile column 1 at k =
                    // 1 * 50 + 2 = 52.
                    const std::size_t cell = std::size_t(row) * image.columns + column;
                    const std::size_t k = std::size_t(dc) * t + dr;
                    r[k] = image.range[cell];
                    a[k] = image.azimuthOffset[cell];
                    e[k] = image.elevationOffset[cell];
                    in[k] = image.intensity[cell];
                }
            }
            const auto zr = zlibStream(r.data(), p * 4);
            const auto za = zlibStream(a.data(), p);
            const auto ze = zlibStream(e.data(), p);
            const auto zi = zlibStream(in.data(), p * 2);
            std::vector<std::uint8_t> all;
            for (const auto* z : {&zr, &za, &ze, &zi})
                all.insert(all.end(), z->begin(), z->end());
            tileData.push_back(all);
            // Three sizes per tile, read back below at 3 * i. The intensity size is not stored: it
            // is the tile's total less these three.
            planeSizes.push_back(std::uint16_t(zr.size()));
            planeSizes.push_back(std::uint16_t(za.size()));
            planeSizes.push_back(std::uint16_t(ze.size()));
        }
    }

    ByteWriter w;
    w.put("VELMXVSS", 8);
    w.put<std::uint32_t>(image.version);
    w.put<std::uint32_t>(0);
    w.put<std::uint32_t>(0);
    for (double v : image.azimuth)
        w.put<double>(v);
    for (double v : image.elevation)
        w.put<double>(v);
    w.put<std::uint32_t>(t);
    w.put<double>(image.rangeUnit);
    w.put<double>(image.angleUnit);
    // A 4 x 4 identity matrix: the ones fall at indices 0, 5, 10 and 15.
    for (int i = 0; i < 16; ++i)
        w.put<double>(i % 5 == 0 ? 1.0 : 0.0);
    w.put<std::uint32_t>(1);
    // 8 + 3 * 4 + 6 * 8 + 4 + 2 * 8 + 16 * 8 + 4 = 220; a field added or resized above trips this
    // check.
    if (w.bytes.size() != 220)
        throw std::logic_error("fixed header must be 220 bytes");
    for (std::uint64_t i = 0; i < layout.tileCount; ++i)
        w.put<std::uint8_t>(0);
    layout.descriptorOffset = w.bytes.size();
    // Five 16-bit numbers and 48 box bytes make 58 bytes per tile. The default image has 2 tiles,
    // so descriptors start at 222 and the colour size at 222 + 116 = 338.
    for (std::uint64_t i = 0; i < layout.tileCount; ++i) {
        w.put<std::uint16_t>(std::uint16_t(tileData[i].size()));
        w.put<std::uint16_t>(planeSizes[3 * i]);
        w.put<std::uint16_t>(planeSizes[3 * i + 1]);
        w.put<std::uint16_t>(planeSizes[3 * i + 2]);
        w.put<std::uint16_t>(std::uint16_t(t * t));
        std::uint8_t box[48];
        std::memset(box, 0xEE, sizeof(box)); // ignored by readers
        w.put(box, sizeof(box));
    }
    layout.colorSizeOffset = w.bytes.size();
    std::vector<std::uint8_t> jpeg;
    if (!image.rgb.empty())
        jpeg = encodeReferenceJpeg(image.rgb, image.rows, image.columns);
    // The size field is written even without colour, as 0, so the tile data then starts 4 bytes
    // after colorSizeOffset.
    w.put<std::uint32_t>(std::uint32_t(jpeg.size()));
    w.put(jpeg.data(), jpeg.size());
    layout.colorBlockSize = jpeg.size();
    layout.tileDataOffset = w.bytes.size();
    for (const auto& tile : tileData) {
        layout.tileOffsets.push_back(w.bytes.size());
        layout.tileSizes.push_back(tile.size());
        w.put(tile.data(), tile.size());
    }
    layout.fileSize = w.bytes.size();
    writeFile(path, w.bytes);
    return layout;
}

// Fields go out one by one because the struct may carry tail padding, which would break the
// 28-byte record.
void writeDiff(const std::string& path, const std::vector<DiffRecord>& records)
{
    ByteWriter w;
    w.put<std::uint32_t>(std::uint32_t(records.size()));
    for (const auto& r : records) {
        w.put<double>(r.x);
        w.put<double>(r.y);
        w.put<double>(r.z);
        w.put(r.rgba, 4);
    }
    writeFile(path, w.bytes);
}

// A size beyond the current end grows the file with zeros instead; a missing file throws.
void truncateFile(const std::string& path, std::uint64_t size) { std::filesystem::resize_file(path, size); }

// Opening for both input and output keeps the existing content, so only the given range changes; a
// missing file is not created.
void overwriteBytes(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes)
{
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(std::streamoff(offset));
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened yields an empty vector, the same as an empty file.
std::vector<std::uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace XvcTest

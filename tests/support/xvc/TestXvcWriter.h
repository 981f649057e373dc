#pragma once
// Test-only writer of .xvc range images and .diff side files, written straight from the file
// layout with zlib and libjpeg and sharing no code with the library, so the reader is checked
// against the format rather than against its own writer. It also reports where each part of
// the file landed, so tests can cut or corrupt exactly one part.

#include <cstdint>
#include <string>
#include <vector>

namespace XvcTest {

struct TestImage {
    // Angular parameters as stored: first limit, second limit, signed increment (radians).
    double azimuth[3] = {0.5, -0.5, -0.01};
    double elevation[3] = {0.25, -0.25, -0.01};
    // The grid those parameters describe; the planes below are row-major over it.
    std::uint32_t columns = 100;
    std::uint32_t rows = 50;
    std::uint32_t tileSize = 50;
    double rangeUnit = 1e-4;
    double angleUnit = 1e-5;
    std::uint32_t version = 1;

    std::vector<std::uint32_t> range;
    std::vector<std::uint8_t> azimuthOffset;
    std::vector<std::uint8_t> elevationOffset;
    std::vector<std::uint16_t> intensity;
    // rows x columns x 3 bytes; empty writes a colour block size of 0.
    std::vector<std::uint8_t> rgb;

    TestImage() { resize(); }
    // Sizes the planes to the grid, all zero.
    void resize();
    void setPixel(std::uint32_t column, std::uint32_t row, std::uint32_t rangeSteps, std::uint8_t azimuthSteps,
                  std::uint8_t elevationSteps, std::uint16_t value);
    void fillColor(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
};

struct XvcLayout {
    std::uint64_t tileCount = 0;
    std::uint64_t descriptorOffset = 0;
    std::uint64_t colorSizeOffset = 0;
    std::uint64_t colorBlockSize = 0;
    std::uint64_t tileDataOffset = 0;
    std::vector<std::uint64_t> tileOffsets; // absolute, in tile order
    std::vector<std::uint64_t> tileSizes;
    std::uint64_t fileSize = 0;
};

// Writes the image in the .xvc layout (tiles column-major, pixels column-major inside a
// tile, four zlib streams per tile) and returns where its parts are.
XvcLayout writeXvc(const std::string& path, const TestImage& image);

struct DiffRecord {
    double x = 0, y = 0, z = 0;
    std::uint8_t rgba[4] = {0, 0, 0, 0};
};

// Writes the u32 count and 28 bytes per record.
void writeDiff(const std::string& path, const std::vector<DiffRecord>& records);

// RGB rows encoded at quality 98 through libjpeg's own memory destination.
std::vector<std::uint8_t> encodeReferenceJpeg(const std::vector<std::uint8_t>& rgb, std::uint32_t rows,
                                              std::uint32_t columns);

// Byte surgery on a written file.
void truncateFile(const std::string& path, std::uint64_t size);
void overwriteBytes(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace XvcTest

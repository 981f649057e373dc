/*
 * Turns a written range image back into row-major planes, and a side file of coloured points back
 * into records. decodeXvc moves one offset from the tile tables past the colour block to the tile
 * data, because the descriptors hold the stream sizes needed to split each tile for inflateStream.
 * A failed check returns early with ok still false and the planes possibly empty or half filled,
 * so test ok before using them.
 */
#pragma once
// A small decoder of ".xvc" files for the write-side tests, written from the file layout
// alone (zlib directly), so the generator's output is checked without the library's reader.

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <zlib.h>

#include "tests/support/rangeimage/TestFiles.h"

namespace xvtest {

struct DecodedXvc {
    bool ok = false;
    double azimuth[3] = {}, elevation[3] = {};
    std::uint32_t tileSize = 0;
    double rangeUnit = 0.0, angleUnit = 0.0;
    std::uint64_t columns = 0, rows = 0;
    std::uint32_t colorBlockSize = 0;
    // Row-major planes over the grid.
    std::vector<std::uint32_t> range;
    std::vector<std::uint8_t> azimuthOffset, elevationOffset;
    std::vector<std::uint16_t> intensity;

    std::uint64_t index(std::uint64_t column, std::uint64_t row) const { return row * columns + column; }
};

// Demands an exact fit on both sides: uncompress2 writes back the bytes produced and the bytes
// consumed, so a short plane or spare bytes after the stream count as failure.
inline bool inflateStream(const std::uint8_t* data, std::size_t size, void* out, std::size_t outSize)
{
    uLongf destLen = uLongf(outSize);
    uLong srcLen = uLong(size);
    return uncompress2(static_cast<Bytef*>(out), &destLen, data, &srcLen) == Z_OK && destLen == outSize &&
           srcLen == size;
}

// columns and rows come from the caller (the model), as the file stores only angles.
inline DecodedXvc decodeXvc(const std::filesystem::path& path, std::uint64_t columns, std::uint64_t rows)
{
    DecodedXvc d;
    const auto bytes = readFileBytes(path);
    // 224 is the 220-byte fixed header plus the 4-byte colour size, so the fixed-offset reads
    // below, which end at byte 88, stay inside the buffer.
    if (bytes.size() < 224 || std::memcmp(bytes.data(), "VELMXVSS", 8) != 0)
        return d;
    for (int i = 0; i < 3; ++i) {
        d.azimuth[i] = readAt<double>(bytes, 20 + 8 * i);
        d.elevation[i] = readAt<double>(bytes, 44 + 8 * i);
    }
    d.tileSize = readAt<std::uint32_t>(bytes, 68);
    d.rangeUnit = readAt<double>(bytes, 72);
    d.angleUnit = readAt<double>(bytes, 80);
    d.columns = columns;
    d.rows = rows;
    const std::uint64_t t = d.tileSize;
    if (t == 0)
        return d;
    // Rounds up so that a partial tile at the edge counts: 101 columns with tiles of 50 give 3
    // across.
    const std::uint64_t across = (columns + t - 1) / t, down = (rows + t - 1) / t, n = across * down;
    // Steps over one byte per tile after the fixed header; their values are not checked.
    std::size_t pos = 220 + n;
    if (bytes.size() < pos + 58 * n + 4)
        return d;
    std::vector<std::uint16_t> s(n), rs(n), as(n), es(n), ps(n);
    for (std::uint64_t i = 0; i < n; ++i, pos += 58) {
        s[i] = readAt<std::uint16_t>(bytes, pos);
        rs[i] = readAt<std::uint16_t>(bytes, pos + 2);
        as[i] = readAt<std::uint16_t>(bytes, pos + 4);
        es[i] = readAt<std::uint16_t>(bytes, pos + 6);
        ps[i] = readAt<std::uint16_t>(bytes, pos + 8);
    }
    d.colorBlockSize = readAt<std::uint32_t>(bytes, pos);
    // The colour block is skipped undecoded; only its size is kept.
    pos += 4 + d.colorBlockSize;
    const std::uint64_t cells = columns * rows;
    d.range.assign(cells, 0);
    d.azimuthOffset.assign(cells, 0);
    d.elevationOffset.assign(cells, 0);
    d.intensity.assign(cells, 0);
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::size_t p = ps[i];
        // Edge tiles too must hold the full t * t pixels.
        if (p != t * t || pos + s[i] > bytes.size())
            return d;
        std::vector<std::uint32_t> r(p);
        std::vector<std::uint8_t> a(p), e(p);
        std::vector<std::uint16_t> in(p);
        const std::uint8_t* b = bytes.data() + pos;
        if (!inflateStream(b, rs[i], r.data(), p * 4) || !inflateStream(b + rs[i], as[i], a.data(), p) ||
            !inflateStream(b + rs[i] + as[i], es[i], e.data(), p) ||
            !inflateStream(b + rs[i] + as[i] + es[i], s[i] - rs[i] - as[i] - es[i], in.data(), p * 2))
            return d;
        pos += s[i];
        // Tiles run down each tile column first: with down = 3, tile 4 is tile column 1, tile row
        // 1.
        const std::uint64_t tc = i / down, tr = i % down;
        for (std::uint64_t k = 0; k < p; ++k) {
            const std::uint64_t c = tc * t + k / t, row = tr * t + k % t;
            // Padding of edge tiles that lies outside the grid is dropped.
            if (c >= columns || row >= rows)
                continue;
            const std::uint64_t cell = row * columns + c;
            d.range[cell] = r[k];
            d.azimuthOffset[cell] = a[k];
            d.elevationOffset[cell] = e[k];
            d.intensity[cell] = in[k];
        }
    }
    // The last tile must end exactly at the end of the file, so trailing bytes also fail.
    d.ok = pos == bytes.size();
    return d;
}

struct DiffRecord {
    double x, y, z;
    std::uint8_t r, g, b, a;
};

// Accepts only a file whose length matches its count, at 28 bytes per record (three doubles and
// four colour bytes). On failure out keeps its old content.
inline bool readDiff(const std::filesystem::path& path, std::vector<DiffRecord>& out)
{
    const auto bytes = readFileBytes(path);
    if (bytes.size() < 4)
        return false;
    const std::uint32_t n = readAt<std::uint32_t>(bytes, 0);
    if (bytes.size() != 4 + 28ull * n)
        return false;
    out.clear();
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t o = 4 + 28ull * i;
        out.push_back({readAt<double>(bytes, o), readAt<double>(bytes, o + 8), readAt<double>(bytes, o + 16),
                       bytes[o + 24], bytes[o + 25], bytes[o + 26], bytes[o + 27]});
    }
    return true;
}

} // namespace xvtest

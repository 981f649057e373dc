/*
 * Produces small scan files for tests: a fixed-size header filled from a spec and, when the spec
 * has points, one leaf descriptor block and one point block behind it. makeScanHeaderBytes fills
 * the header alone; writeScanFile then patches the block table into those bytes, so the block
 * offsets and the order of appending must agree. Numbers are placed at absolute offsets in a
 * zeroed buffer, so whatever is not set reads as zero.
 */
#include "xvs/ScanHeaderFixture.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace xvs_test {

namespace {

constexpr std::size_t kHeaderSize = 98605;

// Writes little-endian whatever the host's order, over bytes that must already exist; the buffer
// is not grown.
void putU32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void putU64(std::vector<std::uint8_t>& b, std::size_t at, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
// Copies the bit pattern of the double, so no precision is lost.
void putF64(std::vector<std::uint8_t>& b, std::size_t at, double d)
{
    std::uint64_t v;
    std::memcpy(&v, &d, 8);
    putU64(b, at, v);
}
void putTriple(std::vector<std::uint8_t>& b, std::size_t at, const double v[3])
{
    for (int i = 0; i < 3; ++i)
        putF64(b, at + 8 * i, v[i]);
}

} // namespace

std::vector<std::uint8_t> makeScanHeaderBytes(const ScanHeaderSpec& spec)
{
    std::vector<std::uint8_t> b(kHeaderSize, 0);
    std::memcpy(b.data(), "VELMXVOT", 8);
    putU32(b, 8, kHeaderSize);
    putU32(b, 12, 1);
    putTriple(b, 16, spec.translation);
    putTriple(b, 40, spec.rotation);
    putTriple(b, 64, spec.scale);
    putTriple(b, 112, spec.boundsMin); // root cube: the bounds will do for a fixture
    putTriple(b, 136, spec.boundsMax);
    putTriple(b, 160, spec.boundsMin);
    putTriple(b, 184, spec.boundsMax);
    putU64(b, 216, spec.pointCount);
    b[224] = spec.hasColor ? 1 : 0;
    // At most 38 bytes are copied, the length of an id from freshScanId; a shorter one leaves
    // zeros behind it.
    if (!spec.id.empty())
        std::memcpy(b.data() + 227, spec.id.data(), std::min<std::size_t>(spec.id.size(), 38));
    return b;
}

bool writeScanFile(const std::string& path, const ScanHeaderSpec& spec)
{
    std::vector<std::uint8_t> bytes = makeScanHeaderBytes(spec);
    if (!spec.points.empty()) {
        // Block 2: one leaf descriptor; block 1: its points (no voxel nodes are needed here).
        const std::size_t n = spec.points.size();
        std::vector<std::uint8_t> leaf(8 + 368, 0);
        putU64(leaf, 0, 1);
        putTriple(leaf, 8, spec.boundsMin);
        putTriple(leaf, 8 + 24, spec.boundsMax);
        putTriple(leaf, 8 + 48, spec.boundsMin);
        putTriple(leaf, 8 + 72, spec.boundsMax);
        putU32(leaf, 8 + 100, static_cast<std::uint32_t>(n));
        putU32(leaf, 8 + 104, static_cast<std::uint32_t>(16 * n));
        std::vector<std::uint8_t> pts(16 * n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const FixturePoint& p = spec.points[i];
            // Counts steps of 1/8192 in 21 bits: an offset of 1.5 gives 12288, a negative one 0.
            // Offsets need to stay below 256 to fit.
            auto q = [](double offset) {
                return static_cast<std::uint64_t>(std::llround(std::max(0.0, offset) * 8192.0)) & 0x1FFFFF;
            };
            // x takes bits 0 to 20, y 21 to 41 and z 42 to 62, each measured from the lower bound.
            const std::uint64_t word =
                q(p.x - spec.boundsMin[0]) | (q(p.y - spec.boundsMin[1]) << 21) | (q(p.z - spec.boundsMin[2]) << 42);
            putU64(pts, 16 * i, word);
            std::memcpy(pts.data() + 16 * i + 8, p.rgba, 4);
            pts[16 * i + 12] = 0xFF;
            pts[16 * i + 13] = 0xFF;
        }
        // Two table entries of 24 bytes, at 301 and 325, each with an offset at +8 and a size at
        // +16. With 3 points the leaf block takes 376 bytes from 98605, and the 48 point bytes
        // start at 98981.
        putU32(bytes, 297, 2);
        putU32(bytes, 301, 2);
        putU64(bytes, 301 + 8, kHeaderSize);
        putU64(bytes, 301 + 16, leaf.size());
        putU32(bytes, 325, 1);
        putU64(bytes, 325 + 8, kHeaderSize + leaf.size());
        putU64(bytes, 325 + 16, pts.size());
        bytes.insert(bytes.end(), leaf.begin(), leaf.end());
        bytes.insert(bytes.end(), pts.begin(), pts.end());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes, so a late write error still shows in the returned state.
    out.close();
    return static_cast<bool>(out);
}

// The atomic counter keeps ids distinct across threads of one process; a new run starts again at
// 1. The text is 38 characters, plus the terminating null.
std::string freshScanId()
{
    static std::atomic<std::uint64_t> counter{1};
    const std::uint64_t n = counter++;
    char text[39];
    std::snprintf(text, sizeof(text), "{5CA1AB1E-0000-4000-8000-%012llX}", static_cast<unsigned long long>(n));
    return text;
}

} // namespace xvs_test

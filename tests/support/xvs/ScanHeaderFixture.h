#pragma once
// Test-only writer of small scan files (".xvs") from the published byte layout: the fixed
// header and, when points are given, one leaf block and one node block holding them. Bytes
// are placed at the documented offsets by hand, not through the library's record types, so
// a loader test checks the loader against the layout.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace xvs_test {

struct FixturePoint {
    double x = 0, y = 0, z = 0; // scan coordinates, inside the leaf cube
    std::uint8_t rgba[4] = {200, 200, 200, 255};
};

struct ScanHeaderSpec {
    std::string id = "{0A1B2C3D-0000-4000-8000-00000000ABCD}"; // 38 characters, or "" for none
    double boundsMin[3] = {0, 0, 0};
    double boundsMax[3] = {10, 20, 5};
    double translation[3] = {0, 0, 0};
    double rotation[3] = {0, 0, 0};
    double scale[3] = {1, 1, 1};
    std::uint64_t pointCount = 1000;
    bool hasColor = true;
    std::vector<FixturePoint> points; // one leaf whose cube starts at boundsMin
};

// The header bytes alone (98,605 bytes).
std::vector<std::uint8_t> makeScanHeaderBytes(const ScanHeaderSpec& spec);
// Header plus blocks; false when the file cannot be written.
bool writeScanFile(const std::string& path, const ScanHeaderSpec& spec);
// A fresh braced upper-case identifier text, different on every call.
std::string freshScanId();

} // namespace xvs_test

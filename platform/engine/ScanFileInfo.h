#pragma once
// What the engine needs of a scan file (".xvs") to place it in a project: the identifier,
// the bounds in the scan's own coordinates, the pose stored in the header, and the block
// directory. readScanFileInfo checks every value before it is used and never trusts a size
// read from the file; sampleScanPoints reads a bounded sample of the voxel points for the
// preview. Both are plain functions over a path, safe on any thread.

#include "platform/engine/OctreeFileHeader.h"
#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVCode.h"
#include "platform/foundation/XVTransform.h"
#include "platform/foundation/XVVector.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Oravex::Engine {

struct ScanFileInfo {
    std::wstring id;          // the braced 38-character identifier
    bool idGenerated = false; // the file had none; a fresh one was made for this load
    Foundation::XVBox bounds; // scan coordinates (the octree offset not added)
    Foundation::XVVector3T<double> translation{};
    Foundation::XVVector3T<double> rotation{}; // Euler angles, radians
    Foundation::XVVector3T<double> scale{1.0, 1.0, 1.0};
    std::uint64_t pointCount = 0;
    bool hasColor = false;
    std::string coordinateSystem;
    std::vector<OctreeFileHeader::BlockEntry> blocks; // the entries that lie inside the file
    bool bodyComplete = true;                         // every directory entry lies inside the file
    std::uint64_t fileSize = 0;

    // Scale, then rotation, then translation: p' = R (s * p) + t.
    Foundation::XVTransform getTransform() const;
};

// StatusSuccess: a sound header and body. StatusLoadedWithWarnings: a sound header whose
// body is incomplete or that carried no identifier. StatusPathError: the file cannot be
// opened. StatusParseFailed: too short, a wrong signature, a malformed identifier, or a
// pose or bounds that are not finite numbers. `out` is only written on the first two.
Foundation::XVCode readScanFileInfo(const std::wstring& path, ScanFileInfo& out);

struct SampledPoint {
    Foundation::XVVector3T<double> position; // scan coordinates
    std::uint8_t rgb[3] = {0, 0, 0};
};

// At most maxPoints voxel points, spread evenly over the file's leaves. False when the
// file has no readable leaf block; points read before a damaged leaf are kept.
bool sampleScanPoints(const std::wstring& path, const ScanFileInfo& info, std::size_t maxPoints,
                      std::vector<SampledPoint>& out);

} // namespace Velmora::Oravex::Engine

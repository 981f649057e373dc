#pragma once
// The shot of one converted scan, as a project assembly adds it to the registration
// repository: identity and pose from the loaded scan file, paths relative to the project,
// the kind (structured or not) and the settings the scan was imported with. Built once per
// scan on the assembly's thread, after the scan file was loaded into the project data.

#include "platform/data/ScanImportSettings.h"
#include "platform/data/XVShot.h"

#include <memory>
#include <string>

namespace Velmora::Oravex::Engine {
class VoxelTreeRunTime;
}

namespace Velmora::Oravex::Data {

// What the conversion knows of a scan beyond its converted file.
struct ScanShotSource {
    std::wstring scanFile;  // the converted scan file (".xvs")
    std::wstring rawFile;   // the source it was converted from; may be empty
    bool structured = true; // gridded scans become laser shots, the others unstructured shots
    bool hasIntensity = true;
    ScanImportSettings importSettings;
};

// The shot of a loaded scan: its id from the scan file, its name the file's base name, its
// original transform the scan's pose, its oriented box the scan's bounds under that pose,
// colour as the scan file records it. Paths relative to the project's folder are empty where
// no relative form exists.
std::shared_ptr<XVShot> makeScanShot(const ScanShotSource& source, const Engine::VoxelTreeRunTime& node,
                                     const std::wstring& projectPath);

} // namespace Velmora::Oravex::Data

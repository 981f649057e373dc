#pragma once
// The body of a project assembly: loads converted scan files into a fresh project data
// object, optionally describes each scan as an asset, and saves the project file with its
// registration repository. The conversion control's assembleProjectFile and
// assembleProjectFileWithAssets call it synchronously on the caller's thread.

#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVCode.h"
#include "platform/foundation/XVString.h"
#include "project/AssetRecord.h"
#include "project/registration/ScanShot.h"

#include <string>
#include <vector>

namespace Velmora::Oravex::Data {

struct ProjectAssemblyResult {
    // 100 when the file was written; -1 when the save failed; otherwise the code of the first
    // scan that could not be added (1001 missing, 100001 not a scan file, or the loader's code).
    std::int32_t code = -1;
    std::wstring failedScan; // the scan file that ended the assembly, if one did
    std::wstring reason;     // in words, empty on success
};

ProjectAssemblyResult assembleProject(const std::vector<std::wstring>& scanFiles, const std::wstring& projectPath,
                                      bool withAssets);
// The same for scans whose conversion is known: each also becomes a shot of the project's
// registration section, with its paths, kind, pose, box and import settings.
ProjectAssemblyResult assembleProject(const std::vector<ScanShotSource>& scans, const std::wstring& projectPath,
                                      bool withAssets);

// The asset record of a scan whose box in project coordinates is `placed`.
AssetRecord makeAssetRecord(const Foundation::XVString& name, const Foundation::XVBox& placed);

} // namespace Velmora::Oravex::Data

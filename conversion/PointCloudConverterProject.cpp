// The converter's project assembly: the road into the project document.
#include "conversion/PointCloudConverter.h"

#include "project/ProjectAssembly.h"

namespace Velmora::Oravex::ImportExport {

namespace {

Foundation::XVCode assemble(const std::vector<std::wstring>& scanFiles, const std::wstring& projectPath,
                            bool withAssets, std::wstring* reason)
{
    const Data::ProjectAssemblyResult result = Data::assembleProject(scanFiles, projectPath, withAssets);
    if (reason != nullptr)
        *reason = result.reason;
    return Foundation::toXVCode(result.code);
}

} // namespace

Foundation::XVCode assembleProjectFile(const std::vector<std::wstring>& scanFiles, const std::wstring& projectPath,
                                       std::wstring* reason)
{
    return assemble(scanFiles, projectPath, false, reason);
}

Foundation::XVCode assembleProjectFileWithAssets(const std::vector<std::wstring>& scanFiles,
                                                 const std::wstring& projectPath, std::wstring* reason)
{
    return assemble(scanFiles, projectPath, true, reason);
}

} // namespace Velmora::Oravex::ImportExport

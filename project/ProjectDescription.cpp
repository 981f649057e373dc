/*
 * Fills a description's folder list from the project path, the parent folder first and then the
 * support folder, without duplicates.
 */
#include "project/ProjectDescription.h"

#include "project/ProjectFileWriter.h"

#include "platform/filesystem/XVFileSystem.h"

#include <algorithm>

namespace Velmora::Oravex::Data {

ProjectDescription::ProjectDescription(XVProjectData& projectData, std::wstring projectPath)
    : mProjectPath(std::move(projectPath)), mProjectData(&projectData)
{
    auto addOnce = [this](const std::wstring& folder) {
        if (std::find(mProjectFolders.begin(), mProjectFolders.end(), folder) == mProjectFolders.end())
            mProjectFolders.push_back(folder);
    };
    addOnce(Foundation::XVFileSystem::parentPath(mProjectPath).getWString());
    Foundation::XVString support;
    // The status can be ignored: for a non-empty path the folder name is filled in even when no
    // such folder exists.
    getSupportFolder(Foundation::XVString(mProjectPath), support);
    addOnce(support.getWString());
}

} // namespace Velmora::Oravex::Data

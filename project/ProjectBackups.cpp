// Backups of the previous project file in its support folder, kept by age: .bk1 is the
// oldest, the highest number the newest, at most three. Every step is recorded so that a
// save whose final move fails can put the backups back as they were.
#include "project/ProjectConstants.h"
#include "project/ProjectFileWriter.h"
#include "project/ProjectFileWriterImpl.h"

#include "platform/filesystem/XVFileSystem.h"

#include <vector>

namespace Velmora::Oravex::Data {

using Foundation::XVFileSystem;
using Foundation::XVString;
namespace C = ProjectConstants;

namespace {

XVString numbered(const XVString& base, int n) { return base + XVString(std::to_wstring(n)); }

// A support folder this save made and left empty goes again when the save fails.
void removeCreatedSupportFolder(ProjectFileWriter::ProjectFileWriterImpl& s)
{
    if (!s.createdSupportFolder.isEmpty() && XVFileSystem::isDirectory(s.createdSupportFolder) &&
        XVFileSystem::list(s.createdSupportFolder, false).empty())
        XVFileSystem::remove(s.createdSupportFolder);
    s.createdSupportFolder.clear();
}

} // namespace

bool ProjectFileWriter::backupProjectFile()
{
    ProjectFileWriterImpl& s = *mImpl;
    s.clearBackupRecord();
    if (!XVFileSystem::isFile(s.projectPath))
        return true; // a first save has nothing to keep
    XVString support;
    if (getSupportFolder(s.projectPath, support) == Foundation::StatusFolderMissing &&
        XVFileSystem::createDirectory(support, false))
        s.createdSupportFolder = support;
    if (!XVFileSystem::isDirectory(support)) {
        s.errorText = L"the support folder for backups could not be made: " + support.getWString() + L" (" +
                      (XVFileSystem::exists(support) ? std::wstring(L"a file of that name is in the way")
                                                     : ProjectFileWriterImpl::whyNotWritable(support)) +
                      L"); the previous project file was left as it was";
        return false;
    }
    const XVString base = XVFileSystem::combine(support, XVFileSystem::filename(s.projectPath) + C::kBackupSuffix);

    // The copy is made under a name of its own first: a full disk must not leave a cut-off
    // file under a backup's name. Its name, like the one the oldest backup is set aside
    // under, is as long as a backup's, so any project name whose backups fit works.
    const XVString staging = base + C::kBackupStagingMark;
    XVFileSystem::remove(staging);
    if (!XVFileSystem::copyFile(s.projectPath, staging, true)) {
        XVFileSystem::remove(staging);
        removeCreatedSupportFolder(s);
        s.errorText = L"the previous project file could not be copied into " + support.getWString() +
                      L" (disk full, or the folder refuses new files); it was left as it was";
        return false;
    }

    std::vector<int> present;
    for (int i = 1; i <= C::kBackupCount; ++i)
        if (XVFileSystem::exists(numbered(base, i)))
            present.push_back(i);
    auto move = [&s](const XVString& from, const XVString& to) {
        if (from == to)
            return true;
        if (!XVFileSystem::rename(from, to))
            return false;
        s.backupRenames.emplace_back(from, to);
        return true;
    };
    bool ok = true;
    if (static_cast<int>(present.size()) == C::kBackupCount) {
        // Set the oldest aside until the save is done; the others move down one place.
        s.droppedBackup = base + C::kBackupSetAsideMark;
        XVFileSystem::remove(s.droppedBackup);
        ok = move(numbered(base, 1), s.droppedBackup);
        for (int i = 2; ok && i <= C::kBackupCount; ++i)
            ok = move(numbered(base, i), numbered(base, i - 1));
        present.assign({1, 2});
    } else {
        // Close the gaps, keeping the order of age.
        for (std::size_t k = 0; ok && k < present.size(); ++k)
            ok = move(numbered(base, present[k]), numbered(base, static_cast<int>(k) + 1));
    }
    const XVString target = numbered(base, static_cast<int>(present.size()) + 1);
    if (ok && XVFileSystem::rename(staging, target)) {
        s.newBackup = target;
        return true;
    }
    XVFileSystem::remove(staging);
    restoreProjectBackup();
    s.errorText = L"the backups in " + support.getWString() +
                  L" could not be rotated; the previous project file was left as it was";
    return false;
}

void ProjectFileWriter::restoreProjectBackup()
{
    ProjectFileWriterImpl& s = *mImpl;
    // The project file is replaced by one rename, so it is normally intact; should it be
    // gone, this save's copy of it is the one to put back.
    if (!s.newBackup.isEmpty() && !XVFileSystem::exists(s.projectPath))
        XVFileSystem::copyFile(s.newBackup, s.projectPath, false);
    if (!s.newBackup.isEmpty())
        XVFileSystem::remove(s.newBackup);
    for (auto it = s.backupRenames.rbegin(); it != s.backupRenames.rend(); ++it)
        XVFileSystem::rename(it->second, it->first);
    removeCreatedSupportFolder(s);
    s.clearBackupRecord();
}

} // namespace Velmora::Oravex::Data

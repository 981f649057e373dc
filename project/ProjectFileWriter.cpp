/*
 * Saves a project by building everything in a temporary folder and touching the real project file
 * only at the end. The document is written as XML, fixed up and packed into an archive with an
 * optional preview; then, under a folder lock, the old file is backed up and the archive renamed
 * into its place. The steps share the state in the Impl object: the temporary folder with its
 * ready flag, the document and the error text. Each way out of the save removes the temporary
 * folder.
 */
#include "project/ProjectFileWriter.h"

#include "project/ProjectConstants.h"
#include "project/ProjectFileWriterImpl.h"
#include "project/ProjectXmlFixUp.h"
#include "project/xml/CxmlFormatter.h"

#include "platform/filesystem/XVFileSystem.h"
#include "platform/filesystem/XVFolderLock.h"
#include "platform/foundation/XVUUID.h"

#include <filesystem>
#include <fstream>
#include <locale>

namespace Velmora::Oravex::Data {

using Foundation::XVCode;
using Foundation::XVFileSystem;
using Foundation::XVString;
namespace C = ProjectConstants;

ProjectFileWriter::ProjectFileWriterImpl::ProjectFileWriterImpl(const std::wstring& path)
    : projectPath(path), fileId(Foundation::XVUUID().getString())
{
}

// Meaningful only once ensureTempFolder has set the folder. The XML and the preview share the file
// id and differ only in their extension.
XVString ProjectFileWriter::ProjectFileWriterImpl::xmlPath() const
{
    return XVFileSystem::combine(tempFolder, fileId + C::kXmlExtension);
}

XVString ProjectFileWriter::ProjectFileWriterImpl::previewPath() const
{
    return XVFileSystem::combine(tempFolder, fileId + C::kPreviewExtension);
}

// Forgets a finished rotation. It must follow the removal of the dropped backup, whose path is
// cleared here.
void ProjectFileWriter::ProjectFileWriterImpl::clearBackupRecord()
{
    backupRenames.clear();
    newBackup.clear();
    droppedBackup.clear();
    createdSupportFolder.clear();
}

// Looks for a cause after a write has failed, testing the most specific ones first; the last text
// is a guess for when no test applies. An empty parent means a bare file name, so the current
// folder is tested.
std::wstring ProjectFileWriter::ProjectFileWriterImpl::whyNotWritable(const XVString& path)
{
    const XVString folder = XVFileSystem::parentPath(path);
    if (XVFileSystem::isDirectory(path))
        return L"a folder of that name is in the way";
    // The size is that of the narrow string, because the limit is in bytes and not in characters.
    if (XVFileSystem::filename(path).getString().size() > C::kLongestFileName)
        return L"the file name is too long";
    if (!folder.isEmpty() && !XVFileSystem::isDirectory(folder))
        return L"the folder " + folder.getWString() + L" does not exist";
    if (!XVFileSystem::isWritableFolder(folder.isEmpty() ? XVString(".") : folder))
        return L"the folder is not writable";
    return L"the disk may be full or the folder refuses new files";
}

ProjectFileWriter::ProjectFileWriter(const std::wstring& projectPath)
    : mImpl(std::make_unique<ProjectFileWriterImpl>(projectPath))
{
}

ProjectFileWriter::~ProjectFileWriter() = default;

const XVString& ProjectFileWriter::getProjectPath() const { return mImpl->projectPath; }
const XVString& ProjectFileWriter::getFileId() const { return mImpl->fileId; }
const XVString& ProjectFileWriter::getTempFolder() const { return mImpl->tempFolder; }
const std::wstring& ProjectFileWriter::getErrorText() const { return mImpl->errorText; }

// Repeated calls return the same folder until cleanUp. That is why a preview stored at the path
// from getPreviewImagePath before the save is found when the archive is packed.
XVCode ProjectFileWriter::ensureTempFolder()
{
    if (mImpl->tempFolderReady)
        return Foundation::StatusSuccess;
    XVString folder;
    if (!XVFileSystem::createTempDirectory(folder, XVString(C::kTempSubPath))) {
        mImpl->errorText = L"no temporary folder could be created for the project file";
        return Foundation::StatusFailed;
    }
    mImpl->tempFolder = folder;
    mImpl->tempFolderReady = true;
    mImpl->documentCreated = false;
    return Foundation::StatusSuccess;
}

// Uses up the document: it is released after the attempt whether or not the write succeeded, so a
// retry needs a new one.
bool ProjectFileWriter::writeDocument(const std::wstring& path)
{
    if (!mImpl->document) {
        mImpl->errorText = L"there is no project document to write";
        return false;
    }
    bool ok = false;
    {
        std::ofstream out(std::filesystem::path(XVString(path).getString()), std::ios::binary | std::ios::trunc);
        // Keeps the decimal point and leaves out digit grouping whatever the global locale is;
        // otherwise 1234.5 could come out as "1.234,5".
        out.imbue(std::locale::classic());
        // With fifteen significant digits 0.1 stays 0.1, where seventeen would give
        // 0.10000000000000001.
        out.precision(15);
        if (out) {
            CxmlFormatter formatter(out);
            ok = formatter.format(*mImpl->document);
            if (!ok)
                mImpl->errorText = L"the project document could not be written: " + formatter.errorText();
            // Closing flushes the remaining buffer, so a full disk may show only here; the stream
            // has to be tested after it.
            out.close();
            if (ok && !out) {
                ok = false;
                mImpl->errorText = L"the project XML could not be written completely (disk full?)";
            }
        } else {
            mImpl->errorText = L"the project XML file could not be created";
        }
    }
    mImpl->document.reset();
    return ok;
}

// Creates the temporary folder if needed. An empty result means that this failed, and the error
// text says so.
std::wstring ProjectFileWriter::getPreviewImagePath()
{
    if (ensureTempFolder() != Foundation::StatusSuccess)
        return std::wstring();
    return mImpl->previewPath().getWString();
}

XVCode ProjectFileWriter::save()
{
    createDocument();
    const XVString xml = mImpl->xmlPath();
    // The ready flag is tested first because the XML path is of no use without the folder. An
    // error text already set is kept as the more precise one.
    if (!mImpl->tempFolderReady || !writeDocument(xml.getWString())) {
        if (!mImpl->tempFolderReady && mImpl->errorText.empty())
            mImpl->errorText = L"no temporary folder could be created for the project file";
        cleanUp();
        return Foundation::StatusFailed;
    }
    std::wstring reason;
    if (!fixUpProjectXml(xml.getWString(), &reason)) {
        mImpl->errorText = reason;
        cleanUp();
        return Foundation::StatusFailed;
    }
    const XVString archive = XVFileSystem::combine(mImpl->tempFolder, XVString(C::kArchiveName));
    if (packProjectFolder(archive.getWString()) != Foundation::StatusSuccess) {
        cleanUp();
        return Foundation::StatusFailed;
    }
    // Backup rotation is a series of renames that two saves into one folder must not interleave.
    const Foundation::XVFolderLock folderLock(XVFileSystem::parentPath(mImpl->projectPath), C::kFolderLockPatienceMs,
                                              C::kFolderLockPollMs);
    // The lock object lives to the end of the function, so it also covers the rename and a restore
    // of the backup.
    if (folderLock.state() == Foundation::XVFolderLock::State::Busy) {
        mImpl->errorText = L"another save into the folder of " + mImpl->projectPath.getWString() +
                           L" did not finish in time; the project file was left as it was";
        cleanUp();
        return Foundation::StatusFailed;
    }
    // The previous project file is replaced only once its backup exists: a backup that cannot
    // be made fails the save and leaves the file as it was.
    if (!backupProjectFile()) {
        cleanUp();
        return Foundation::StatusFailed;
    }
    if (XVFileSystem::rename(archive, mImpl->projectPath)) {
        // The oldest backup is deleted only now that the new file is in place; until then a failed
        // rename can still be undone.
        if (!mImpl->droppedBackup.isEmpty())
            XVFileSystem::remove(mImpl->droppedBackup);
        mImpl->clearBackupRecord();
        cleanUp();
        mImpl->errorText.clear();
        return Foundation::StatusSuccess;
    }
    // The cause is looked up before the restore, while the folder is still as the failed rename
    // left it.
    mImpl->errorText = L"the project file could not be written at " + mImpl->projectPath.getWString() + L" (" +
                       ProjectFileWriterImpl::whyNotWritable(mImpl->projectPath) + L")";
    restoreProjectBackup();
    cleanUp();
    return Foundation::StatusFailed;
}

// Can be called repeatedly: once the ready flag is cleared, nothing more is removed, and the next
// ensureTempFolder makes a new folder. The test for an empty path keeps removeAll from being
// called without a target.
void ProjectFileWriter::cleanUp()
{
    if (mImpl->tempFolderReady && !mImpl->tempFolder.isEmpty())
        XVFileSystem::removeAll(mImpl->tempFolder);
    mImpl->documentCreated = false;
    mImpl->tempFolderReady = false;
    mImpl->document.reset();
}

XVCode ProjectFileWriter::packProjectFolder(const std::wstring& archivePath)
{
    // Only this save's own files: anything else that appears in the folder stays out.
    const XVString xml = mImpl->xmlPath();
    const XVString preview = mImpl->previewPath();
    // Only regular files of our own folder, never links, go into the archive.
    if (!XVFileSystem::isPlainFile(xml)) {
        mImpl->errorText = L"the project XML is missing from the temporary folder";
        return Foundation::StatusFailed;
    }
    if (!addFileToZip(archivePath, xml.getWString(), false)) {
        mImpl->errorText = L"the project XML could not be added to the archive";
        return Foundation::StatusFailed;
    }
    // A missing preview is no error, but one that exists and cannot be added fails the save.
    if (XVFileSystem::isPlainFile(preview) && !addFileToZip(archivePath, preview.getWString(), true)) {
        mImpl->errorText = L"the preview image could not be added to the archive";
        return Foundation::StatusFailed;
    }
    return Foundation::StatusSuccess;
}

// The folder name is filled in even when the result is StatusFolderMissing, so callers can use it
// to create the folder. An empty project path leaves the output untouched. A base name of "site"
// gives "site Support" beside the project file.
XVCode getSupportFolder(const XVString& projectPath, XVString& folder)
{
    if (projectPath.isEmpty())
        return Foundation::StatusInvalidPath;
    folder = XVFileSystem::combine(XVFileSystem::parentPath(projectPath),
                                   XVFileSystem::basename(projectPath) + C::kSupportFolderSuffix);
    return XVFileSystem::isDirectory(folder) ? Foundation::StatusSuccess : Foundation::StatusFolderMissing;
}

std::wstring getModuleVersionString()
{
    // Executables here carry no version resource, so there is nothing to read.
    return C::kUnknownModuleVersion;
}

} // namespace Velmora::Oravex::Data

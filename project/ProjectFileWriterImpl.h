#pragma once
// The state behind a ProjectFileWriter (internal to the project file writer's sources): the
// project path, the temporary folder and the file id of its XML and preview, the document
// while it is built, and what the backup step changed so that a failed save can undo it.

#include "project/ProjectFileWriter.h"
#include "project/xml/CxmlDocument.h"

#include <memory>
#include <utility>
#include <vector>

namespace Velmora::Oravex::Data {

class ProjectFileWriter::ProjectFileWriterImpl {
public:
    explicit ProjectFileWriterImpl(const std::wstring& path);

    Foundation::XVString projectPath;
    Foundation::XVString tempFolder;
    Foundation::XVString fileId;
    bool documentCreated = false;
    bool tempFolderReady = false;
    std::unique_ptr<CxmlDocument> document; // a CxvpDocument once created
    std::wstring errorText;

    // Backup bookkeeping of the running save.
    std::vector<std::pair<Foundation::XVString, Foundation::XVString>> backupRenames; // from, to, in order
    Foundation::XVString newBackup;            // the copy of the project file this save made
    Foundation::XVString droppedBackup;        // the oldest backup, set aside until the save succeeds
    Foundation::XVString createdSupportFolder; // the support folder, when this save made it

    Foundation::XVString xmlPath() const;
    Foundation::XVString previewPath() const;
    void clearBackupRecord();
    // Why a file or folder could not be made at `path`, as far as its folder tells: the common
    // causes are told apart so that the user knows what to change.
    static std::wstring whyNotWritable(const Foundation::XVString& path);
};

} // namespace Velmora::Oravex::Data

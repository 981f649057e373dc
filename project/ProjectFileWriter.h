#pragma once
// Turns a project document into a project file (".xvp", a ZIP archive). One writer serves one
// save: the save road asks it for the preview path and the document (which it creates in a
// temporary folder of its own), the builders fill the document, then save() writes the XML,
// re-prints it, packs it with the preview into "temp.xvp", backs up the previous project file
// into "<base> Support/" and moves the archive to the project path. After save() the temporary
// folder and the document are gone whatever the result. One thread uses a writer.

#include "platform/foundation/XVCode.h"
#include "platform/foundation/XVString.h"

#include <memory>
#include <string>

class CxvpDocument;

namespace Velmora::Oravex::Data {

class ProjectFileWriter {
public:
    explicit ProjectFileWriter(const std::wstring& projectPath);
    ProjectFileWriter(const ProjectFileWriter&) = delete;
    ProjectFileWriter& operator=(const ProjectFileWriter&) = delete;
    // Destroys the document; a temporary folder of a save that never ran stays on disk.
    ~ProjectFileWriter();

    Foundation::XVCode ensureTempFolder();
    // 100 once a document with its root ("Velmora", Version "1.0") exists; 101 without a
    // temporary folder.
    Foundation::XVCode createDocument();
    CxvpDocument* getDocument() const;
    // Writes the document as UTF-8 XML and destroys it. False when there is no document, the
    // formatter refused the tree or the file could not be written completely.
    bool writeDocument(const std::wstring& path);
    // tempFolder/fileId.jpg, creating the temporary folder on first use; empty without one.
    std::wstring getPreviewImagePath();
    // 100 once the archive is at the project path. An earlier project file is replaced only
    // after its backup was made, and saves into one folder from any process take turns at
    // that step; on failure the earlier file and its backups stay as they were.
    Foundation::XVCode save();
    // Removes the temporary folder with everything in it and the document.
    void cleanUp();
    // Packs this save's own XML and preview (regular files only) into the archive: 100, or
    // 101 when the XML is missing or a file cannot be added.
    Foundation::XVCode packProjectFolder(const std::wstring& archivePath);
    // Copies the current project file into the support folder (made when missing) as the
    // newest of at most three backups, numbered by age (.bk1 oldest). True when a backup was
    // made or there was no project file to back up.
    bool backupProjectFile();
    // After a failed replacement: puts the backups back as they were before this save and,
    // should the project file be missing, restores it from this save's backup.
    void restoreProjectBackup();

    const Foundation::XVString& getProjectPath() const;
    const Foundation::XVString& getFileId() const;
    const Foundation::XVString& getTempFolder() const;
    // Why the last failing operation failed, in words; empty while nothing failed.
    const std::wstring& getErrorText() const;

    class ProjectFileWriterImpl;

private:
    std::unique_ptr<ProjectFileWriterImpl> mImpl;
};

// The support folder of a project path: "<parent>/<base> Support". 100 when it exists, 1009
// when not, 103 (output unchanged) for an empty path.
Foundation::XVCode getSupportFolder(const Foundation::XVString& projectPath, Foundation::XVString& folder);

// Adds one file to the archive as a deflated entry named after the file (no folder part);
// append false starts a new archive. Every write is checked; false on any failure.
bool addFileToZip(const std::wstring& archivePath, const std::wstring& filePath, bool append);

// The host program's version text; "0.0.0.0" when the executable carries none (as here).
std::wstring getModuleVersionString();

} // namespace Velmora::Oravex::Data

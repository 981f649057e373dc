// The document side of the project file writer: creating the "Velmora" document.
#include "project/ProjectConstants.h"
#include "project/ProjectFileWriter.h"
#include "project/ProjectFileWriterImpl.h"
#include "project/schema/CxvpDocument.h"

#include <locale>

namespace Velmora::Oravex::Data {

Foundation::XVCode ProjectFileWriter::createDocument()
{
    if (mImpl->documentCreated)
        return Foundation::StatusSuccess;
    if (ensureTempFolder() != Foundation::StatusSuccess)
        return Foundation::StatusFailed;
    // Numbers are written locale-independently by the formatter; the document is built
    // under the classic locale all the same, so nothing a builder formats depends on it.
    const std::locale previous = std::locale::global(std::locale::classic());
    auto document = std::make_unique<CxvpDocument>();
    if (CxvpVelmora* root = document->createRoot())
        root->version = ProjectConstants::kDocumentVersion;
    mImpl->document = std::move(document);
    std::locale::global(previous);
    mImpl->documentCreated = true;
    return Foundation::StatusSuccess;
}

CxvpDocument* ProjectFileWriter::getDocument() const { return static_cast<CxvpDocument*>(mImpl->document.get()); }

} // namespace Velmora::Oravex::Data

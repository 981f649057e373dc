#pragma once
// A file attached to a project, as the repository keeps it: identity, kind, paths and the
// ids of its published copy. Only records with the written flag set reach the document.
// A plain value record.

#include "platform/foundation/XVString.h"
#include "platform/foundation/XVUUID.h"

#include <cstdint>

namespace Velmora::Oravex::Data {

struct AttachmentRecord {
    // Written as the attachment's "type": 1 image, 2 PDF, 3 binary.
    enum Type : std::int32_t { TypeImage = 1, TypePdf = 2, TypeBinary = 3 };

    Foundation::XVUUID id;
    std::int32_t type = TypeImage;
    Foundation::XVString sourcePath;
    Foundation::XVString projectPath;
    Foundation::XVString projectRelativePath;
    Foundation::XVString attachment360Id;
    Foundation::XVString attachment360Version;
    std::uint8_t written = 0;
};

} // namespace Velmora::Oravex::Data

#pragma once
// One publishing record of a project: where it was published and whether that succeeded.
// A plain value record that a host adds to a repository under a key of its choice.

#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::Data {

struct XVPublishInfo {
    Foundation::XVString userId;
    Foundation::XVString projectFileId;
    Foundation::XVString parentFolderId;
    Foundation::XVString cloudFilePath;
    Foundation::XVString cloudFolderPath;
    Foundation::XVString lastModifiedDate;
    bool success = true;
};

} // namespace Velmora::Oravex::Data

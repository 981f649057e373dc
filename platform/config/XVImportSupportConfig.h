#pragma once
// The two outside switches of the importer: built-in reading of E57 files and of LAS/LAZ
// files. Both are on unless a host (or a test) turns them off; they are process-wide and
// may be read from any thread.

namespace Velmora::Oravex::Foundation {

class XVImportSupportConfig {
public:
    XVImportSupportConfig() = delete;

    static bool isE57NativeSupportEnabled();
    static bool isLasNativeSupportEnabled();
    static void setE57NativeSupportEnabled(bool enabled);
    static void setLasNativeSupportEnabled(bool enabled);
};

} // namespace Velmora::Oravex::Foundation

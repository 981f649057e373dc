#pragma once
// Result and status codes shared by every component: a scan's state, a loader's result.
// 100 is success; any other value names a failure or a state in progress. Values outside
// the named ones may be carried through unchanged (a code is a number first).

#include <cstdint>

namespace Velmora::Oravex::Foundation {

enum XVCode : std::int32_t {
    StatusNone = 0,
    StatusSuccess = 100,
    StatusFailed = 101,
    StatusCancelled = 102,
    StatusInvalidPath = 103,
    StatusOutOfMemory = 105,
    StatusPathError = 1001,
    StatusRangeImageReuseFailed = 1002,
    StatusInvalidRangeImage = 1003,
    StatusFolderMissing = 1009,
    StatusProcessorInitFailed = 100001,
    StatusLoadedWithWarnings = 100003,
    StatusImporting = 100011,
    StatusImportCancelled = 100012,
    StatusImportFailed = 100013,
    StatusEmptyScan = 100014,
    StatusParseFailed = 100015,
};

// Any number as a code, for values read from a file or handed over by a peer.
constexpr XVCode toXVCode(std::int32_t value) noexcept { return static_cast<XVCode>(value); }

constexpr bool isSuccess(XVCode code) noexcept { return code == StatusSuccess; }

} // namespace Velmora::Oravex::Foundation

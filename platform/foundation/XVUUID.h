#pragma once
// A 128-bit identifier. Default construction makes a fresh random (version 4) identifier;
// nil() is all zeros. Text forms: getWString/getString give the 36-character form
// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower-case hex); toLegacyString gives the
// 38-character braced form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case hex) that
// scan files store.

#include "platform/foundation/XVString.h"

#include <array>
#include <cstdint>
#include <string>

namespace Velmora::Oravex::Foundation {

class XVUUID {
public:
    XVUUID();
    explicit XVUUID(const std::array<std::uint8_t, 16>& bytes) : mBytes(bytes) {}
    static XVUUID nil();
    // Accepts the 36-character form, braced or not, in either case; false leaves `out` unchanged.
    static bool fromString(const XVString& text, XVUUID& out);

    std::wstring getWString() const;
    std::string getString() const;
    XVString toLegacyString() const;

    bool isNil() const;
    const std::array<std::uint8_t, 16>& getBytes() const { return mBytes; }

    bool operator==(const XVUUID& o) const { return mBytes == o.mBytes; }
    bool operator!=(const XVUUID& o) const { return mBytes != o.mBytes; }
    bool operator<(const XVUUID& o) const { return mBytes < o.mBytes; }

private:
    struct NoInit {};
    explicit XVUUID(NoInit) : mBytes{} {}
    std::array<std::uint8_t, 16> mBytes;
};

} // namespace Velmora::Oravex::Foundation

#pragma once
// Abstract source of bytes that the range-image reader pulls its header, colour block and
// tiles from. The order of the virtual operations is fixed (destructor, tell, seek, read,
// failed, size). One thread uses a source at a time.

#include <cstdint>
#include <ios>

namespace Velmora::Oravex::Foundation {

class XVIOSource {
public:
    virtual ~XVIOSource() = default;
    // Current position (offset and stream state).
    virtual std::streampos tell() = 0;
    // Move to an absolute position.
    virtual void seek(std::streampos position) = 0;
    // Read count bytes into buffer; a short read leaves the source failed.
    virtual void read(char* buffer, std::int64_t count) = 0;
    // True when the last operation failed.
    virtual bool failed() const = 0;
    // The source's size in bytes as a position.
    virtual std::streampos size() const = 0;
};

} // namespace Velmora::Oravex::Foundation

#pragma once
// The one exception type of the E57 reader. Every failure (unreadable file, broken page
// checksum, malformed XML or binary section, misuse of a closed reader) throws it with a
// message that names what was wrong and, where it helps, the offset.

#include <stdexcept>
#include <string>

namespace Velmora::Oravex::E57 {

class E57Exception : public std::runtime_error {
public:
    explicit E57Exception(const std::string& message) : std::runtime_error(message) {}
};

} // namespace Velmora::Oravex::E57

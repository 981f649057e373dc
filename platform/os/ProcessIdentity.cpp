#include "platform/os/ProcessIdentity.h"

#include "platform/foundation/XVUnicode.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace Velmora::Oravex::Foundation {

namespace {
// Bounds of the buffers grown while a name does not fit; a longer one counts as unreadable.
constexpr std::size_t kFirstPathBuffer = 4096;
constexpr std::size_t kLargestPathBuffer = 1u << 20;
constexpr std::size_t kFirstRecordBuffer = 1024;
constexpr std::size_t kLargestRecordBuffer = 1u << 20;
} // namespace

std::wstring getModulePath()
{
    for (std::size_t size = kFirstPathBuffer; size <= kLargestPathBuffer; size *= 2) {
        std::vector<char> buffer(size);
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0)
            return {};
        // readlink truncates silently: a result that fills the buffer may be cut short.
        if (static_cast<std::size_t>(length) < buffer.size())
            return fromUtf8(std::string_view(buffer.data(), static_cast<std::size_t>(length)));
    }
    return {};
}

std::wstring getProcessUserName()
{
    const uid_t user = ::geteuid();
    for (std::size_t size = kFirstRecordBuffer; size <= kLargestRecordBuffer; size *= 2) {
        std::vector<char> buffer(size);
        passwd record{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(user, &record, buffer.data(), buffer.size(), &found);
        if (error == ERANGE)
            continue;
        if (error != 0 || found == nullptr || found->pw_name == nullptr)
            return {};
        return fromUtf8(found->pw_name);
    }
    return {};
}

} // namespace Velmora::Oravex::Foundation

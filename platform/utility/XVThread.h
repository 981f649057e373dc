#pragma once
// Thread helpers. The system creates no threads; this only pauses the calling one.

#include <chrono>
#include <cstdint>
#include <thread>

namespace Velmora::Oravex::Foundation {

class XVThread {
public:
    XVThread() = delete;
    static void sleep(std::uint64_t milliseconds)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

} // namespace Velmora::Oravex::Foundation

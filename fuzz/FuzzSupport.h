#pragma once
// Helpers shared by the libFuzzer targets: the scratch folder a target writes its inputs into
// (one per process, made on first use, removed at exit) and writing bytes to a file. Header
// only: each target is one translation unit.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/analytics/XVAnalytics.h"

namespace xvfuzz {

// Where scratch folders go: TMPDIR when the user set it, else the shared-memory file system
// when the machine has one (every input writes and removes files, and on a disk that discards
// freed blocks the removal alone would take most of the time), else the system's temporary
// folder.
inline std::filesystem::path scratchRoot()
{
    std::error_code ec;
    const char* chosen = std::getenv("TMPDIR");
    if ((chosen == nullptr || *chosen == '\0') && std::filesystem::is_directory("/dev/shm", ec) &&
        ::access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    const auto path = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : path;
}

// The process's scratch folder; the tag of the first call names it (each target passes one tag).
inline const std::filesystem::path& workFolder(const char* tag)
{
    static const std::filesystem::path folder = [tag] {
        auto path = scratchRoot() / (std::string("xv_fuzz_") + tag + "_" + std::to_string(::getpid()));
        std::error_code ec;
        std::filesystem::create_directories(path, ec);
        return path;
    }();
    // Registered once the folder is built, so it runs before the folder's destructor.
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          std::filesystem::remove_all(folder, ignored);
                                      }) == 0;
    (void)removedAtExit;
    return folder;
}

// Writes the bytes as the whole file (created or truncated); a file that cannot be opened is
// left alone, so the code under test sees it missing.
inline void writeBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    if (size)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
}

// The analytics sink keeps the events of every conversion in memory; emptying it after each
// input keeps the input's allocations balanced, so libFuzzer's leak check does not rerun it.
inline void forgetAnalyticsEvents() { Velmora::Oravex::Foundation::getAnalyticsRecorder().clearEvents(); }

} // namespace xvfuzz

/*
 * Estimates how many points a text scan holds without reading it through: the file size over the
 * mean length of its first lines, scaled down by a constant. A file that cannot be opened, or
 * whose sampled lines average less than one character, gives 0.
 */
#include "import/sources/text/AsciiPointCount.h"

#include <fstream>

#include "platform/filesystem/XVFileSystem.h"
#include "platform/foundation/XVString.h"

namespace Velmora::Oravex::ImportExport::ImportUtils {

namespace {
constexpr int kSampledLines = 100;
constexpr std::streamsize kLineBuffer = 256;
constexpr double kEstimateFactor = 0.95;
} // namespace

std::uint64_t estimateAsciiPointCount(const std::wstring& filePath)
{
    const Foundation::XVString path(filePath);
    const std::int64_t size = Foundation::XVFileSystem::fileSize(path);
    if (size < 1)
        return 0;
    std::ifstream in(path.getString(), std::ios::binary);
    if (!in.is_open())
        return 0;
    char line[kLineBuffer];
    std::uint32_t sum = 0;
    std::uint32_t lines = 0;
    while (!in.eof() && lines < kSampledLines) {
        in.getline(line, kLineBuffer);
        // gcount includes the line feed when one was taken (no flag set).
        std::streamsize stored = in.gcount();
        if (stored > 0 && !in.eof() && !in.fail())
            --stored;
        sum += static_cast<std::uint32_t>(stored);
        ++lines;
    }
    const std::uint32_t mean = lines == 0 ? 0 : sum / lines;
    if (sum == 0 || mean == 0)
        return 0;
    // The mean leaves out line feeds and both divisions are integral: 1000 bytes at a mean of 30
    // give 33, times 0.95 is 31.35, returned as 31.
    return static_cast<std::uint64_t>(static_cast<double>(static_cast<std::uint64_t>(size) / mean) * kEstimateFactor);
}

} // namespace Velmora::Oravex::ImportExport::ImportUtils

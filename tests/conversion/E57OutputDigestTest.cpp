// The E57 road must keep writing exactly the same files, however its stages are made faster. A
// gridded spherical scan (converted to a scan file and a range image, with fitted normals) and
// the same points without their grid (a scan file only) go through the whole converter; each
// output's bytes without the scan file's identifier are reduced to a digest. The digests are
// those of the road as it was when these tests were written, fixed here.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "conversion/ConverterTestSupport.h"
#include "import/selection/ImportFileManager.h"
#include "conversion/PointCloudConverter.h"
#include "scanrecords/status/ImportStatusManager.h"

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;
namespace fs = std::filesystem;
namespace W = Velmora::Oravex::E57::TestSupport;

namespace {

// The identifier of a scan file: fresh for every file.
constexpr std::size_t kIdentifierBegin = 227;
constexpr std::size_t kIdentifierEnd = 265;

std::vector<std::uint8_t> readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// FNV-1a over the bytes outside [skipBegin, skipEnd).
std::uint64_t digest(const std::vector<std::uint8_t>& bytes, std::size_t skipBegin, std::size_t skipEnd)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i >= skipBegin && i < skipEnd)
            continue;
        hash ^= bytes[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string hex(std::uint64_t value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "0x%016llXull", static_cast<unsigned long long>(value));
    return text;
}

// A station of rows x columns, posed off the origin and turned about a slanted axis so the
// transform of every point counts.
W::TestScan station(bool gridded, int rows, int columns)
{
    W::TestScan scan = W::makeGriddedSphericalScan(gridded ? "{digest-grid}" : "{digest-free}", rows, columns);
    scan.name = "station";
    scan.pose = std::array<double, 7>{
        0.9238795325112867, 0.2180541227693925, 0.174443298215514, 0.261664947323271, 2.5, -1.25, 1.5};
    if (!gridded) {
        scan.indexBounds.reset();
        std::erase_if(scan.fields,
                      [](const W::TestField& f) { return f.name == "rowIndex" || f.name == "columnIndex"; });
    }
    scan.packets.bytesPerStream = 5000;
    return scan;
}

struct Outputs {
    std::size_t scanSize = 0;
    std::uint64_t scanDigest = 0;
    std::size_t imageSize = 0;
    std::uint64_t imageDigest = 0;
};

Outputs convert(bool gridded, int rows = 240, int columns = 480)
{
    ImportUtils::getImportFileManager().reset();
    xvtest::TempDir dir{"e57digest"};
    xvtest::TempDir temp{"e57digest-tmp"};
    xvtest::TempDir out{"e57digest-out"};
    W::TestFile file;
    file.guid = "{digest-file}";
    file.scans.push_back(station(gridded, rows, columns));
    W::writeE57File((dir / "room.e57").string(), W::writeE57(file).bytes);

    ImportStatusManager registry;
    PointCloudConverter converter(registry);
    converter.setTempDirectory(temp.wpath());
    converter.setOutputDirectory(out.wpath());
    converter.addUnconvertedScan(xvtest::fileRecord(dir / "room.e57"));
    xvtest::runOnWorker(converter);
    ImportUtils::getImportFileManager().reset();

    Outputs outputs;
    if (registry.getImportStatus(L"station") != Foundation::StatusSuccess) {
        ADD_FAILURE() << "conversion failed with status " << registry.getImportStatus(L"station");
        return outputs;
    }
    const std::vector<std::uint8_t> scanBytes = readBytes(out / "station.xvs");
    outputs.scanSize = scanBytes.size();
    outputs.scanDigest = digest(scanBytes, kIdentifierBegin, kIdentifierEnd);
    if (fs::exists(out / "station.xvc")) {
        const std::vector<std::uint8_t> imageBytes = readBytes(out / "station.xvc");
        outputs.imageSize = imageBytes.size();
        outputs.imageDigest = digest(imageBytes, 0, 0);
    }
    return outputs;
}

void expectOutputs(const Outputs& got, const Outputs& want)
{
    EXPECT_EQ(got.scanSize, want.scanSize);
    EXPECT_EQ(got.scanDigest, want.scanDigest)
        << "scan file digest " << hex(got.scanDigest) << ", size " << got.scanSize;
    EXPECT_EQ(got.imageSize, want.imageSize);
    EXPECT_EQ(got.imageDigest, want.imageDigest)
        << "range image digest " << hex(got.imageDigest) << ", size " << got.imageSize;
}

TEST(E57OutputDigest, GriddedStationKeepsTheBytesOfItsScanFileAndRangeImage)
{
    expectOutputs(convert(true), Outputs{2670755, 0x003FB612C8EC2D2Eull, 381413, 0xBB409D91D3E752F9ull});
}

TEST(E57OutputDigest, UngriddedStationKeepsTheBytesOfItsScanFile)
{
    // Without a grid there is no range image.
    expectOutputs(convert(false), Outputs{2666643, 0x3CFD70AA63A3E289ull, 0, 0});
}

// Columns longer than the share of work a reader hands to one worker: a block of records is
// split between workers.
TEST(E57OutputDigest, GriddedStationOfLongColumnsKeepsItsBytes)
{
    expectOutputs(convert(true, 1500, 60), Outputs{2280255, 0xF01B79C1F78699DEull, 317346, 0x7D3A24EABC88C8F3ull});
}

} // namespace

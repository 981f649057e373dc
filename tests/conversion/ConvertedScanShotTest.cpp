// How a converted scan's record becomes the import settings of its shot.
#include <gtest/gtest.h>

#include "conversion/PointCloudConverter.h"

namespace {

using namespace Velmora::Oravex;
using namespace Velmora::Oravex::ImportExport;

// Pins how an import record and an output path become the description of a shot's source, without
// running a conversion. The scan file comes from the path argument and the raw file from the
// record, so the two must not be swapped. The second test leaves the record at its defaults except
// for the density, which isolates the clamp.
TEST(ConvertedScanShot, RecordsTheSettingsTheConversionApplied)
{
    ScanImportData scan;
    scan.filePath = L"/raw/room.pts";
    scan.isStructured = false;
    scan.textProperties.scale = 0.01;
    scan.textProperties.skipLines = 2;
    scan.textProperties.separators = L";";
    scan.textProperties.columns = {0, 1, 2, 11};
    scan.reservedFlag1 = 0; // noise filter off
    // The level is kept even while the filter is off: 2 still arrives as noiseFilterLevel beside
    // noiseFilterOn 0.
    scan.rangeImageSetting = 2;
    scan.minRange = 1;
    scan.maxRange = 40;
    scan.minIntensity = 5;
    scan.maxIntensity = 95;
    scan.upAxis = 5;
    scan.sourceCoordinateSystem = L"EPSG:4326";
    scan.targetCoordinateSystem = L"EPSG:32633";
    const Data::ScanShotSource source = describeConvertedScan(scan, L"/out/room.xvs");
    EXPECT_EQ(source.scanFile, L"/out/room.xvs");
    EXPECT_EQ(source.rawFile, L"/raw/room.pts");
    EXPECT_FALSE(source.structured);
    const Data::ScanImportSettings& s = source.importSettings;
    EXPECT_EQ(s.textProperties.scale, 0.01);
    EXPECT_EQ(s.textProperties.skipLines, 2);
    EXPECT_EQ(s.textProperties.separators, L";");
    EXPECT_EQ(s.textProperties.columns, (std::vector<std::int32_t>{0, 1, 2, 11}));
    EXPECT_EQ(s.noiseFilterOn, 0);
    EXPECT_EQ(s.noiseFilterLevel, 2);
    EXPECT_EQ(s.rangeClipOn, 1);
    EXPECT_EQ(s.minRange, 1);
    EXPECT_EQ(s.maxRange, 40);
    EXPECT_EQ(s.minIntensity, 5.0f);
    EXPECT_EQ(s.maxIntensity, 95.0f);
    EXPECT_EQ(s.advanced.upAxis, 5);
    EXPECT_EQ(s.advanced.sourceCoordinateSystem, L"EPSG:4326");
    EXPECT_EQ(s.advanced.targetCoordinateSystem, L"EPSG:32633");
}

TEST(ConvertedScanShot, DensityIsRecordedAsTheIndexStageClampsIt)
{
    // Negative densities become 0 instead of wrapping: a plain cast of -5 would give 4294967291.
    // The upper limit 1000 passes unchanged, and 5000 comes back as 1000.
    const std::pair<std::int32_t, std::uint32_t> cases[] = {{-5, 0}, {0, 0}, {500, 500}, {1000, 1000}, {5000, 1000}};
    for (const auto& [given, recorded] : cases) {
        ScanImportData scan;
        scan.density = given;
        EXPECT_EQ(describeConvertedScan(scan, L"a.xvs").importSettings.advanced.density, recorded) << given;
    }
}

} // namespace

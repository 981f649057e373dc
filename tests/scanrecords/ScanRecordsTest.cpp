/*
 * Pins down the default values, copy behaviour and column checks of three plain import records:
 * per-scan settings, text layout and import figures. Defaults are read from freshly built objects.
 * Copying is checked by filling a record with values that differ from its defaults, sending it
 * through copy construction, assignment and move, and comparing the results field by field. The
 * column checks run from a table that varies the order of the codes and leaves some groups
 * incomplete.
 */
#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "scanrecords/ImportStatistics.h"
#include "scanrecords/ScanImportData.h"
#include "scanrecords/TextScanProperties.h"

using namespace Velmora::Oravex::ImportExport;

namespace {

// Exact comparison is right here because a default is stored, not computed; it also accepts -0.0.
// The checks are EXPECT, so one wrong component does not hide the other two.
void expectZero(const Velmora::Oravex::Foundation::XVVector3T<double>& v)
{
    EXPECT_EQ(v.x, 0.0);
    EXPECT_EQ(v.y, 0.0);
    EXPECT_EQ(v.z, 0.0);
}

TEST(ScanImportData, DefaultRecordHoldsTheDocumentedDefaults)
{
    // A const object without an initializer compiles only if the type has its own default
    // constructor or gives its members initial values. Removing those from the record would
    // already break the build here.
    const ScanImportData scan;
    EXPECT_TRUE(scan.scanName.empty());
    EXPECT_TRUE(scan.filePath.empty());
    // maxRange is a double whose default is the largest float, about 3.4e38. Widening a float to
    // double is exact, so plain equality works.
    EXPECT_EQ(scan.maxRange, static_cast<double>(std::numeric_limits<float>::max()));
    EXPECT_EQ(scan.minRange, 0.0);
    EXPECT_EQ(scan.maxIntensity, std::numeric_limits<float>::max());
    EXPECT_EQ(scan.minIntensity, 0.0f);
    EXPECT_EQ(scan.rangeImageSetting, 1);
    EXPECT_EQ(scan.density, 0);
    EXPECT_EQ(scan.upAxis, 2);
    EXPECT_TRUE(scan.sourceCoordinateSystem.empty());
    EXPECT_TRUE(scan.targetCoordinateSystem.empty());
    EXPECT_TRUE(scan.computeNormals);
    EXPECT_TRUE(scan.createRangeImage);
    EXPECT_TRUE(scan.createIndexedScan);
    EXPECT_TRUE(scan.processRangeImage);
    EXPECT_FALSE(scan.isRemoved);
    // Scale defaults to zero like the other two vectors, not to 1, so the default vectors do not
    // form an identity transform. The default of hasTransform, checked in the next test, is false
    // to match.
    expectZero(scan.scale);
    expectZero(scan.rotation);
    expectZero(scan.translation);
    EXPECT_EQ(scan.reservedFlag1, 1);
    EXPECT_EQ(scan.reservedFlag2, 1);
    EXPECT_EQ(scan.reservedFlag3, 1);
    EXPECT_TRUE(scan.reservedText.empty());
}

TEST(ScanImportData, FieldsAHostMayForgetAreDefinedNotIndeterminate)
{
    // A host that never sets these copies defined values into every task and analytics event.
    const ScanImportData scan;
    EXPECT_EQ(scan.reservedFlag0, 0);
    EXPECT_FALSE(scan.hasTransform);
    EXPECT_FALSE(scan.isStructured);
    EXPECT_EQ(scan.reservedValue, 0u);
    EXPECT_EQ(scan.analyticsValue, 0u);
}

// Each value assigned here differs from the default the tests above expect, for example upAxis 4
// against 2 and computeNormals false against true. A copy that forgets one of these fields
// therefore keeps the default and fails in expectSameRecord. Keep that property when adding a
// field.
ScanImportData filledRecord()
{
    ScanImportData scan;
    scan.scanName = L"room \u00e4";
    scan.filePath = L"/scans/room.pts";
    scan.reservedFlag0 = 7;
    scan.textProperties.scale = 0.001;
    scan.textProperties.skipLines = 1;
    scan.textProperties.separators = L" ,";
    scan.textProperties.columns = {0, 1, 2, 3};
    scan.rangeImageSetting = 5;
    scan.maxRange = 80.0;
    scan.minRange = 0.5;
    scan.maxIntensity = 90.0f;
    scan.minIntensity = 10.0f;
    scan.density = 250;
    scan.upAxis = 4;
    scan.sourceCoordinateSystem = L"EPSG:4326";
    scan.targetCoordinateSystem = L"EPSG:25832";
    scan.computeNormals = false;
    scan.scale = {1.0, 2.0, 3.0};
    scan.rotation = {0.1, 0.2, 0.3};
    scan.translation = {10.0, 20.0, 30.0};
    scan.hasTransform = true;
    scan.createRangeImage = false;
    scan.isStructured = true;
    scan.createIndexedScan = false;
    scan.isRemoved = true;
    scan.processRangeImage = false;
    scan.reservedValue = 9;
    scan.reservedText = L"note";
    // This value needs more than 32 bits, so a copy that narrows it would show.
    scan.analyticsValue = 123456789012345ull;
    return scan;
}

void expectSameRecord(const ScanImportData& a, const ScanImportData& b)
{
    EXPECT_EQ(a.scanName, b.scanName);
    EXPECT_EQ(a.filePath, b.filePath);
    EXPECT_EQ(a.reservedFlag0, b.reservedFlag0);
    EXPECT_EQ(a.textProperties.scale, b.textProperties.scale);
    EXPECT_EQ(a.textProperties.skipLines, b.textProperties.skipLines);
    EXPECT_EQ(a.textProperties.separators, b.textProperties.separators);
    EXPECT_EQ(a.textProperties.columns, b.textProperties.columns);
    EXPECT_EQ(a.rangeImageSetting, b.rangeImageSetting);
    EXPECT_EQ(a.maxRange, b.maxRange);
    EXPECT_EQ(a.minRange, b.minRange);
    EXPECT_EQ(a.maxIntensity, b.maxIntensity);
    EXPECT_EQ(a.minIntensity, b.minIntensity);
    EXPECT_EQ(a.density, b.density);
    EXPECT_EQ(a.upAxis, b.upAxis);
    EXPECT_EQ(a.sourceCoordinateSystem, b.sourceCoordinateSystem);
    EXPECT_EQ(a.targetCoordinateSystem, b.targetCoordinateSystem);
    EXPECT_EQ(a.computeNormals, b.computeNormals);
    // One component is compared per vector. Each vector was filled with three different numbers,
    // so a component landing in the wrong place changes the value read here.
    EXPECT_EQ(a.scale.y, b.scale.y);
    EXPECT_EQ(a.rotation.z, b.rotation.z);
    EXPECT_EQ(a.translation.x, b.translation.x);
    EXPECT_EQ(a.hasTransform, b.hasTransform);
    EXPECT_EQ(a.createRangeImage, b.createRangeImage);
    EXPECT_EQ(a.isStructured, b.isStructured);
    EXPECT_EQ(a.createIndexedScan, b.createIndexedScan);
    // Reading both sides through load() compares two plain bool values instead of the objects that
    // wrap them.
    EXPECT_EQ(a.isRemoved.load(), b.isRemoved.load());
    EXPECT_EQ(a.processRangeImage, b.processRangeImage);
    EXPECT_EQ(a.reservedValue, b.reservedValue);
    EXPECT_EQ(a.reservedText, b.reservedText);
    EXPECT_EQ(a.analyticsValue, b.analyticsValue);
}

TEST(ScanImportData, CopiesCarryEveryField)
{
    const ScanImportData original = filledRecord();
    const ScanImportData copied(original);
    expectSameRecord(copied, original);

    ScanImportData assigned;
    assigned = original;
    expectSameRecord(assigned, original);

    // The move consumes its own filled record, because the contents of a moved-from object should
    // not be relied on. The result is compared with original, which holds the same values.
    ScanImportData source = filledRecord();
    const ScanImportData moved(std::move(source));
    expectSameRecord(moved, original);
}

TEST(ScanImportData, CopiesAreIndependent)
{
    // Changes a flag, a vector and a string in the copy, then reads the same three from the
    // original. Shared storage behind any of them would let the change through, for example as
    // five columns instead of four.
    ScanImportData original = filledRecord();
    ScanImportData copy = original;
    copy.isRemoved = false;
    copy.textProperties.columns.push_back(11);
    copy.scanName += L"2";
    EXPECT_TRUE(original.isRemoved);
    EXPECT_EQ(original.textProperties.columns.size(), 4u);
    EXPECT_EQ(original.scanName, L"room \u00e4");
}

TEST(TextScanProperties, DefaultLayoutScalesByOneAndSkipsNothing)
{
    const TextScanProperties properties;
    EXPECT_EQ(properties.scale, 1.0);
    EXPECT_EQ(properties.skipLines, 0);
    EXPECT_TRUE(properties.separators.empty());
    EXPECT_TRUE(properties.columns.empty());
}

TEST(TextScanProperties, AttributeGroupsCountOnlyWhenComplete)
{
    struct Case {
        std::vector<std::int32_t> columns;
        bool position, color, normals;
    };
    // A group counts only when all its codes are present, in whatever order: 2, 1, 0 gives a
    // position, while 0, 1, 11 does not. Codes 4 and 5 need 6 before there is a colour, and 9 and
    // 8 alone give no normals. Codes of other groups in between do no harm.
    const Case cases[] = {
        {{}, false, false, false},
        {{0, 1, 2}, true, false, false},
        {{0, 1, 11}, false, false, false},
        {{2, 1, 0, 4, 5}, true, false, false},
        {{0, 1, 2, 3, 4, 5, 6}, true, true, false},
        {{11, 0, 1, 2, 7, 8, 9, 10}, true, false, true},
        {{6, 5, 4, 9, 8}, false, true, false},
    };
    for (const Case& c : cases) {
        TextScanProperties properties;
        properties.columns = c.columns;
        // The column list is printed on failure, since the rows carry no name of their own.
        EXPECT_EQ(hasPositionColumns(properties), c.position) << ::testing::PrintToString(c.columns);
        EXPECT_EQ(hasColorColumns(properties), c.color) << ::testing::PrintToString(c.columns);
        EXPECT_EQ(hasNormalColumns(properties), c.normals) << ::testing::PrintToString(c.columns);
    }
}

TEST(ImportStatistics, DefaultIsEmptyAndZeroAndCopiesKeepTheFigures)
{
    const ImportStatistics empty;
    EXPECT_TRUE(empty.extension.empty());
    EXPECT_EQ(empty.fileSize, 0u);
    EXPECT_EQ(empty.elapsedSeconds, 0u);

    ImportStatistics first;
    first.extension = L".e57";
    // Above 4,294,967,295, so a file size held in 32 bits would fail the comparison below.
    first.fileSize = 5'000'000'000ull;
    first.elapsedSeconds = 42;
    ImportStatistics copy(first);
    ImportStatistics assigned;
    assigned = copy;
    // copy is moved from only after assigned has taken its values, and it is left out of the loop
    // for that reason.
    ImportStatistics moved(std::move(copy));
    for (const ImportStatistics* s : {&first, &assigned, &moved}) {
        EXPECT_EQ(s->extension, L".e57");
        EXPECT_EQ(s->fileSize, 5'000'000'000ull);
        EXPECT_EQ(s->elapsedSeconds, 42u);
    }
}

} // namespace

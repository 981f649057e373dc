/*
 * Runs single points through the import filters and checks both the verdict and the output record.
 * The shared contract is that a kept point is written whole, while a rejected one leaves the
 * output untouched; outputs therefore start from a recognisable sentinel and are compared as raw
 * bytes. Range and intensity limits come from one table. The coordinate filter has to be set up
 * before it passes any point, and its tests also cover refused set-ups and points that cannot be
 * transformed.
 */
#include <cmath>
#include <cstring>
#include <cwchar>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "scanrecords/filters/CoordinateReferenceSystemFilter.h"
#include "scanrecords/filters/IntensityFilter.h"
#include "scanrecords/filters/NullFilter.h"
#include "scanrecords/filters/RangeFilter.h"

namespace {

using namespace Velmora::Oravex::ImportExport;

// Gives the remaining fields fixed nonzero values, so a filter that copies only part of the record
// is caught. The intensity byte travels as the fourth colour component, separate from the float
// intensity, which stays at 0.25.
BasicOctreeImportPoint pointAt(double x, double y, double z, unsigned char intensityByte = 0)
{
    BasicOctreeImportPoint p;
    p.position = {x, y, z};
    p.normalIndex = 321;
    p.segmentId = 7;
    p.color = {10, 20, 30, intensityByte};
    p.intensity = 0.25f;
    p.classification = 5;
    p.reserved[0] = 0xA1;
    p.reserved[1] = 0xB2;
    p.primitiveClassification = 0xC3;
    return p;
}

// A sentinel output that a rejected point must leave byte for byte as it was.
BasicOctreeImportPoint sentinel()
{
    BasicOctreeImportPoint p = pointAt(-1.0, -2.0, -3.0, 99);
    // pointAt gives 321 here, so the sentinel cannot be mistaken for a copied input.
    p.normalIndex = 0xFFFF;
    return p;
}

// Comparing bytes covers fields that no test names and treats a NaN as equal to its own copy,
// which == would not. It relies on the record having no padding: its fields add up to exactly 40
// bytes.
bool sameBytes(const BasicOctreeImportPoint& a, const BasicOctreeImportPoint& b)
{
    return std::memcmp(&a, &b, sizeof(BasicOctreeImportPoint)) == 0;
}

// The filter is held by shared_ptr because an initializer list copies its elements into the
// vector, which unique_ptr would not allow.
struct FilterCase {
    const char* name;
    std::shared_ptr<IPointCloudFilter> filter;
    BasicOctreeImportPoint point;
    bool kept;
};

// Range is the distance from the origin: (6, 8, 0) gives the square root of 36 + 64, exactly 10,
// and the inclusive limit keeps it. With limits 20 and 10 the maximum is raised to 20, so only a
// distance of 20 passes. Intensity is the byte as a percentage of 255: 25 gives 9.8, below a
// minimum of 10. The NaN row matters because every ordered comparison with NaN is false, so a test
// written as "reject if below or above" would keep the point.
std::vector<FilterCase> bandFilterCases()
{
    const auto range = [](double lo, double hi) { return std::make_shared<RangeFilter>(lo, hi); };
    const auto intensity = [](double lo, double hi) { return std::make_shared<IntensityFilter>(lo, hi); };
    const double floatMax = static_cast<double>(std::numeric_limits<float>::max());
    std::vector<FilterCase> cases = {
        {"negative minimum becomes 0: origin kept", range(-5, 10), pointAt(0, 0, 0), true},
        {"upper limit inclusive", range(-5, 10), pointAt(6, 8, 0), true},
        {"just beyond the upper limit", range(-5, 10), pointAt(0, 0, 10.001), false},
        {"lower limit inclusive", range(2, 10), pointAt(0, -2, 0), true},
        {"just inside the lower limit rejected", range(2, 10), pointAt(0, 1.999, 0), false},
        {"swapped limits keep exactly the minimum", range(20, 10), pointAt(0, 20, 0), true},
        {"swapped limits reject below", range(20, 10), pointAt(0, 15, 0), false},
        {"swapped limits reject above", range(20, 10), pointAt(0, 20.5, 0), false},
        {"record defaults keep a far point", range(0, floatMax), pointAt(1e6, -1e6, 1e6), true},
        {"NaN position rejected", range(0, floatMax), pointAt(std::nan(""), 0, 0), false},
        {"byte 127 is 49.8 percent", intensity(0, 50), pointAt(0, 0, 0, 127), true},
        {"byte 128 is 50.2 percent", intensity(0, 50), pointAt(0, 0, 0, 128), false},
        {"byte 0 at a 0 minimum", intensity(0, 50), pointAt(0, 0, 0, 0), true},
        {"byte 255 inclusive at 100", intensity(10, 100), pointAt(0, 0, 0, 255), true},
        {"below the minimum", intensity(10, 100), pointAt(0, 0, 0, 25), false},
        {"record defaults keep byte 255", intensity(0, floatMax), pointAt(0, 0, 0, 255), true},
        {"null filter keeps everything", std::make_shared<NullFilter>(), pointAt(1e300, 0, 0, 3), true},
    };
    return cases;
}

TEST(PointFilters, BandLimitsAreInclusiveAndRejectedPointsLeaveOutputUntouched)
{
    for (const FilterCase& c : bandFilterCases()) {
        SCOPED_TRACE(c.name);
        // A new sentinel for each case, so output from an earlier kept point cannot mask a filter
        // that wrote nothing.
        BasicOctreeImportPoint out = sentinel();
        const bool kept = c.filter->applyFilter(c.point, out);
        EXPECT_EQ(kept, c.kept);
        if (kept)
            EXPECT_TRUE(sameBytes(out, c.point)) << "a kept point is copied whole";
        else
            EXPECT_TRUE(sameBytes(out, sentinel())) << "a rejected point leaves out as it was";
    }
}

TEST(PointFilters, SwappedIntensityLimitsDropEveryByteValue)
{
    // Only exactly 10 percent would pass, and no byte value gives it.
    IntensityFilter filter(10, 5);
    EXPECT_EQ(filter.getMaxIntensity(), 10.0);
    // The counter is an int because an unsigned char never exceeds 255 and the loop would not end.
    for (int b = 0; b <= 255; ++b) {
        BasicOctreeImportPoint out;
        EXPECT_FALSE(filter.applyFilter(pointAt(0, 0, 0, static_cast<unsigned char>(b)), out)) << b;
    }
}

TEST(PointFilters, IntensityFilterIgnoresTheFloatIntensity)
{
    IntensityFilter filter(0, 50);
    // Byte 200 is 78.4 percent and must be rejected, although the float intensity of 0 set below
    // would lie within the limits.
    BasicOctreeImportPoint p = pointAt(0, 0, 0, 200);
    p.intensity = 0.0f;
    BasicOctreeImportPoint out;
    EXPECT_FALSE(filter.applyFilter(p, out));
}

// A negative minimum becomes 0, then a maximum below the minimum is raised to it. The limits are
// not exchanged: 20 and 10 become 20 and 20, not 10 and 20.
TEST(PointFilters, RangeFilterNormalisesItsLimits)
{
    const RangeFilter negative(-5, 10);
    EXPECT_EQ(negative.getMinRange(), 0.0);
    EXPECT_EQ(negative.getMaxRange(), 10.0);
    const RangeFilter swapped(20, 10);
    EXPECT_EQ(swapped.getMinRange(), 20.0);
    EXPECT_EQ(swapped.getMaxRange(), 20.0);
}

TEST(PointFilters, NamesAreFixed)
{
    EXPECT_EQ(RangeFilter(0, 1).getFilterName(), L"RangeImportFilter");
    EXPECT_EQ(IntensityFilter(0, 1).getFilterName(), L"IntensityImportFilter");
    EXPECT_EQ(NullFilter().getFilterName(), L"NullImportFilter");
    // This filter has no fixed name: it is empty until a set-up succeeds and then equals the
    // target system, as the next test shows.
    EXPECT_EQ(CoordinateReferenceSystemFilter().getFilterName(), L"");
}

// Positions go in as longitude in x and latitude in y, although EPSG:4326 itself defines latitude
// first. Exchanging them would move this point to latitude 15 and fail the easting check. The
// output is in metres, so the tolerance of 1e-3 is the millimetre of the name.
TEST(CoordinateReferenceSystemFilter, MapsGeographicToUtmWithinAMillimetre)
{
    CoordinateReferenceSystemFilter filter;
    ASSERT_TRUE(filter.setCoordinateSystem(L"EPSG:4326", L"EPSG:32633"));
    // Longitude 15 is the central meridian of zone 33: easting 500000 on the equator.
    const BasicOctreeImportPoint in = pointAt(15.0, 0.0, 12.5, 77);
    BasicOctreeImportPoint out = sentinel();
    ASSERT_TRUE(filter.applyFilter(in, out));
    EXPECT_NEAR(out.position.x, 500000.0, 1e-3);
    EXPECT_NEAR(out.position.y, 0.0, 1e-3);
    EXPECT_NEAR(out.position.z, 12.5, 1e-3);
    // Every other field comes from the input.
    BasicOctreeImportPoint expected = in;
    // Taking over the computed position leaves the byte comparison to judge the remaining fields
    // only.
    expected.position = out.position;
    EXPECT_TRUE(sameBytes(out, expected));

    EXPECT_TRUE(filter.getOriginalCSIsValid());
    EXPECT_EQ(filter.getOriginalCS(), L"EPSG:4326");
    EXPECT_EQ(filter.getFilterName(), L"EPSG:32633");
}

TEST(CoordinateReferenceSystemFilter, RefusesUnknownFileNamingAndEmptySystems)
{
    const struct {
        const wchar_t* source;
        const wchar_t* target;
    } refused[] = {
        {L"EPSG:4326", L""},
        {L"", L"EPSG:32633"},
        {L"EPSG:4326", L"EPSG:999999"},
        {L"not a system", L"EPSG:32633"},
        {L"+proj=longlat +datum=WGS84 +nadgrids=/tmp/evil.gsb", L"EPSG:32633"},
        {L"EPSG:4326", L"+init=/tmp/epsg:1"},
        {L"/etc/passwd", L"EPSG:32633"},
    };
    for (const auto& pair : refused) {
        // Narrows the wide text one character at a time, which works because the rows are plain
        // ASCII.
        SCOPED_TRACE(std::string(pair.source, pair.source + std::wcslen(pair.source)));
        CoordinateReferenceSystemFilter filter;
        EXPECT_FALSE(filter.setCoordinateSystem(pair.source, pair.target));
        EXPECT_FALSE(filter.getOriginalCSIsValid());
        EXPECT_EQ(filter.getOriginalCS(), L"");
        EXPECT_EQ(filter.getFilterName(), L"");
        BasicOctreeImportPoint out = sentinel();
        EXPECT_FALSE(filter.applyFilter(pointAt(15, 0, 0), out)) << "no set-up drops points";
        EXPECT_TRUE(sameBytes(out, sentinel()));
    }
}

// The new pair must be accepted completely before it replaces the old one. If the filter cleared
// its state first, either refusal would leave it dropping every point.
TEST(CoordinateReferenceSystemFilter, ARefusedSecondSetUpKeepsTheWorkingOne)
{
    CoordinateReferenceSystemFilter filter;
    ASSERT_TRUE(filter.setCoordinateSystem(L"EPSG:4326", L"EPSG:32633"));
    EXPECT_FALSE(filter.setCoordinateSystem(L"EPSG:4326", L""));
    EXPECT_FALSE(filter.setCoordinateSystem(L"EPSG:4326", L"EPSG:999999"));
    EXPECT_TRUE(filter.getOriginalCSIsValid());
    EXPECT_EQ(filter.getFilterName(), L"EPSG:32633");
    BasicOctreeImportPoint out;
    ASSERT_TRUE(filter.applyFilter(pointAt(15.0, 0.0, 0.0), out));
    EXPECT_NEAR(out.position.x, 500000.0, 1e-3);
}

// Guards against keeping the validity flag in shared or static storage, where creating the second
// filter would reset the first.
TEST(CoordinateReferenceSystemFilter, ValidityIsPerFilter)
{
    CoordinateReferenceSystemFilter first;
    ASSERT_TRUE(first.setCoordinateSystem(L"EPSG:4326", L"EPSG:32633"));
    CoordinateReferenceSystemFilter second;
    EXPECT_FALSE(second.getOriginalCSIsValid());
    EXPECT_TRUE(first.getOriginalCSIsValid()) << "creating a filter never changes another";
    EXPECT_EQ(first.getOriginalCS(), L"EPSG:4326");
}

TEST(CoordinateReferenceSystemFilter, DropsAPointItCannotTransform)
{
    CoordinateReferenceSystemFilter filter;
    ASSERT_TRUE(filter.setCoordinateSystem(L"EPSG:4326", L"EPSG:32633"));
    // One point has no usable longitude and the other a latitude far beyond 90 degrees. Both are
    // dropped without writing a partly transformed position to the output.
    for (const BasicOctreeImportPoint& bad : {pointAt(std::nan(""), 0, 0), pointAt(15, 1e9, 0)}) {
        BasicOctreeImportPoint out = sentinel();
        EXPECT_FALSE(filter.applyFilter(bad, out));
        EXPECT_TRUE(sameBytes(out, sentinel()));
    }
}

} // namespace

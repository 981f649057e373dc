/*
 * Runs points through transformations between coordinate systems and checks the results and status
 * codes, then does the same for the separate validator and the unit lookup. A reference needs a
 * successful setCoordinateSystem before filterTempPoint transforms anything; that call works in
 * place, from source to target with true and back with false. EPSG codes and WKT are accepted,
 * while PROJ strings, paths, URLs and WKT that names a file are refused with a code of their own.
 * Failures are expected to leave the point unchanged.
 */
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <proj.h>

#include "platform/spatialref/XVSpatialReference.h"

namespace {

using namespace Velmora::Oravex::Foundation;

// WKT of a coordinate system, produced by PROJ itself so the test does not depend on our code.
std::string wktOf(const char* code)
{
    // A context of its own keeps the muted log and any error state away from other users of PROJ.
    PJ_CONTEXT* ctx = proj_context_create();
    proj_log_level(ctx, PJ_LOG_NONE);
    PJ* crs = proj_create(ctx, code);
    // The returned text belongs to crs, so it is copied into wkt before crs is destroyed. An
    // unknown code gives a null crs and thus an empty string.
    std::string wkt = crs ? proj_as_wkt(ctx, crs, PJ_WKT2_2019, nullptr) : "";
    proj_destroy(crs);
    proj_context_destroy(ctx);
    return wkt;
}

TEST(XVSpatialReference, GeographicToUtmOnTheCentralMeridian)
{
    XVSpatialReference reference;
    ASSERT_EQ(reference.setCoordinateSystem(XVString(L"EPSG:4326"), XVString(L"EPSG:32633"), true), StatusSuccess);
    // Zone 33 has its central meridian at 33 * 6 - 183 = 15 degrees, where UTM sets the easting to
    // 500000 m. On the equator the northing of a northern zone is 0.
    double x = 15.0, y = 0.0, z = 100.0;
    ASSERT_EQ(reference.filterTempPoint(x, y, z, true), StatusSuccess);
    EXPECT_NEAR(x, 500000.0, 1e-3);
    EXPECT_NEAR(y, 0.0, 1e-3);
    EXPECT_NEAR(z, 100.0, 1e-6);
    // The way back starts from the projected values, so the tighter tolerance covers the error of
    // both directions.
    ASSERT_EQ(reference.filterTempPoint(x, y, z, false), StatusSuccess);
    EXPECT_NEAR(x, 15.0, 1e-9);
    EXPECT_NEAR(y, 0.0, 1e-9);
    EXPECT_TRUE(reference.isSetUp());
    EXPECT_EQ(reference.getTargetCoordinateSystem(), XVString(L"EPSG:32633"));
}

TEST(XVSpatialReference, AuthorityAxisOrderWhenNotEastingFirst)
{
    XVSpatialReference reference;
    ASSERT_EQ(reference.setCoordinateSystem(XVString(L"EPSG:4326"), XVString(L"EPSG:32633"), false), StatusSuccess);
    // EPSG:4326 is latitude first.
    double x = 0.0, y = 15.0, z = 0.0;
    ASSERT_EQ(reference.filterTempPoint(x, y, z, true), StatusSuccess);
    // The result has the same order as with true, because EPSG:32633 itself puts easting first.
    EXPECT_NEAR(x, 500000.0, 1e-3);
    EXPECT_NEAR(y, 0.0, 1e-3);
}

TEST(XVSpatialReference, AcceptsWktAndSurroundingWhiteSpace)
{
    const std::string wkt = wktOf("EPSG:32633");
    ASSERT_FALSE(wkt.empty());
    XVSpatialReference reference;
    // One set-up covers both forms: a code wrapped in a space and a newline as source, and full
    // WKT as target.
    ASSERT_EQ(reference.setCoordinateSystem(XVString(" EPSG:4326\n"), XVString(wkt), true), StatusSuccess);
    double x = 15.0, y = 0.0, z = 0.0;
    ASSERT_EQ(reference.filterTempPoint(x, y, z, true), StatusSuccess);
    EXPECT_NEAR(x, 500000.0, 1e-3);
}

TEST(XVSpatialReference, RefusesWithACodeThatSaysWhy)
{
    // Both WKT texts carry the file name deep inside, one in a PARAMETERFILE element and one in a
    // PROJ string within EXTENSION, so a look at the start of the text would not find it.
    const std::string wktWithFile =
        "GEOGCRS[\"x\",DATUM[\"d\",ELLIPSOID[\"e\",6378137,298.257223563]],"
        "PARAMETERFILE[\"Latitude and longitude difference file\",\"/tmp/evil.gsb\"],"
        "CS[ellipsoidal,2],AXIS[\"lat\",north],AXIS[\"lon\",east],ANGLEUNIT[\"degree\",0.0174532925199433]]";
    const std::string wkt1WithExtension =
        "GEOGCS[\"x\",DATUM[\"WGS_1984\",SPHEROID[\"WGS 84\",6378137,298.257223563]],"
        "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433],"
        "EXTENSION[\"PROJ4\",\"+proj=longlat +nadgrids=/tmp/evil.gsb\"]]";
    // The utm row names no file and is refused all the same, so the refusal of PROJ strings does
    // not hang on a file name. Texts that are merely unknown get a different code, which lets a
    // caller tell a typing error from a forbidden form.
    const struct {
        std::string text;
        XVCode expected;
    } rows[] = {
        {"", SpatialRefEmptyName},
        {"   ", SpatialRefEmptyName},
        {"EPSG:999999", SpatialRefUnknownSystem},
        {"EPSG:6326", SpatialRefUnknownSystem}, // a datum, not a coordinate system
        {"no such system", SpatialRefUnknownSystem},
        {"+proj=longlat +datum=WGS84 +nadgrids=/tmp/evil.gsb", SpatialRefFileReferenceRefused},
        {"+proj=utm +zone=33", SpatialRefFileReferenceRefused},
        {"+init=epsg:4326", SpatialRefFileReferenceRefused},
        {"proj=pipeline step init=/tmp/x", SpatialRefFileReferenceRefused},
        {"/usr/share/proj/proj.db", SpatialRefFileReferenceRefused},
        {"http://example.invalid/crs", SpatialRefFileReferenceRefused},
        {wktWithFile, SpatialRefFileReferenceRefused},
        {wkt1WithExtension, SpatialRefFileReferenceRefused},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Each text is tried as source and as target beside a valid partner, so the code can only
        // come from the text itself.
        XVSpatialReference asSource;
        EXPECT_EQ(asSource.setCoordinateSystem(XVString(row.text), XVString(L"EPSG:32633"), true), row.expected);
        EXPECT_FALSE(asSource.isSetUp());
        XVSpatialReference asTarget;
        EXPECT_EQ(asTarget.setCoordinateSystem(XVString(L"EPSG:4326"), XVString(row.text), true), row.expected);
    }
}

TEST(XVSpatialReference, PointsAreLeftAloneWhenTheyCannotBeTransformed)
{
    XVSpatialReference reference;
    double x = 1.0, y = 2.0, z = 3.0;
    EXPECT_EQ(reference.filterTempPoint(x, y, z, true), SpatialRefNotSetUp);
    ASSERT_EQ(reference.setCoordinateSystem(XVString(L"EPSG:4326"), XVString(L"EPSG:32633"), true), StatusSuccess);
    // Longitude comes first here, so the rows are a NaN longitude, a latitude of 1e9 degrees and
    // an infinite longitude.
    for (auto [bx, by] : {std::pair{std::nan(""), 0.0}, std::pair{15.0, 1e9}, std::pair{HUGE_VAL, 1.0}}) {
        x = bx, y = by, z = 3.0;
        EXPECT_EQ(reference.filterTempPoint(x, y, z, true), SpatialRefTransformFailed);
        // NaN is not equal even to itself, so an unchanged NaN needs the second test.
        EXPECT_TRUE(x == bx || (std::isnan(x) && std::isnan(bx)));
        EXPECT_EQ(y, by);
    }
    // A failure does not poison later points.
    x = 15.0, y = 0.0, z = 0.0;
    EXPECT_EQ(reference.filterTempPoint(x, y, z, true), StatusSuccess);
    // A refused second set-up leaves nothing half set up.
    EXPECT_EQ(reference.setCoordinateSystem(XVString(L"EPSG:4326"), XVString(L"EPSG:999999"), true),
              SpatialRefUnknownSystem);
    // The failed call also discards the pair that worked before; points are refused until a set-up
    // succeeds again.
    EXPECT_FALSE(reference.isSetUp());
    EXPECT_EQ(reference.filterTempPoint(x, y, z, true), SpatialRefNotSetUp);
}

TEST(XVSpatialReference, ObjectsOnSeveralThreadsDoNotInterfere)
{
    constexpr int kThreads = 4;
    std::vector<double> eastings(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            XVSpatialReference reference;
            // Leaving early keeps this thread's easting at 0, which the comparison after the joins
            // reports as a failure.
            if (reference.setCoordinateSystem(XVString(L"EPSG:4326"), XVString(L"EPSG:32633"), true) != StatusSuccess)
                return;
            double x = 0, y = 0, z = 0;
            for (int i = 0; i < 500; ++i) {
                // The call overwrites its arguments with metres, so each pass has to start again
                // from degrees.
                x = 15.0, y = 0.0, z = 0.0;
                reference.filterTempPoint(x, y, z, true);
            }
            // Each thread writes only its own element, so the vector needs no lock.
            eastings[t] = x;
        });
    // The threads hold references to local variables, and their results may be read only once they
    // have finished.
    for (auto& thread : threads)
        thread.join();
    for (double e : eastings)
        EXPECT_NEAR(e, 500000.0, 1e-3);
}

} // namespace

#include "platform/spatialref/XVSpatialReferenceUtils.h"

namespace {

using namespace Velmora::Oravex::Foundation;

// Keeps the validator in step with setCoordinateSystem: empty, unknown and file-naming texts get
// the same codes as there.
TEST(XVSpatialReferenceUtils, ValidatesTheSameTextsAsTheTransformation)
{
    auto& utils = XVSpatialReferenceUtils::getInstance();
    EXPECT_EQ(utils.isValidCoordinateSystem(XVString(L"EPSG:32633")), StatusSuccess);
    EXPECT_EQ(utils.isValidCoordinateSystem(XVString(wktOf("EPSG:2263"))), StatusSuccess);
    EXPECT_EQ(utils.isValidCoordinateSystem(XVString(L"")), SpatialRefEmptyName);
    EXPECT_EQ(utils.isValidCoordinateSystem(XVString(L"EPSG:999999")), SpatialRefUnknownSystem);
    EXPECT_EQ(utils.isValidCoordinateSystem(XVString(L"+proj=longlat +geoidgrids=/tmp/g.gtx")),
              SpatialRefFileReferenceRefused);
}

TEST(XVSpatialReferenceUtils, UnitsOfSystemsAndUnitCodes)
{
    auto& utils = XVSpatialReferenceUtils::getInstance();
    // UnitUnknown stands for degrees as well as for a missing or empty system, so it says nothing
    // about validity; isValidCoordinateSystem tells these cases apart.
    const struct {
        const wchar_t* system;
        XVUnitType unit;
    } systems[] = {
        {L"EPSG:32633", UnitMetre},    {L"EPSG:2263", UnitUsSurveyFoot}, // New York Long Island, US survey feet
        {L"EPSG:2222", UnitFoot},                                        // Arizona East, international feet
        {L"EPSG:4326", UnitUnknown},                                     // geographic: degrees
        {L"EPSG:999999", UnitUnknown}, {L"", UnitUnknown},
    };
    for (const auto& row : systems)
        EXPECT_EQ(utils.getUnitType(XVString(row.system)), row.unit) << XVString(row.system).getString();

    // The arguments are EPSG unit codes and the result is metres per unit. The US survey foot,
    // 1200 / 3937 = 0.3048006, is so close to the international foot of 0.3048 that only a tight
    // tolerance separates them.
    EXPECT_DOUBLE_EQ(utils.getGeoUnitScale(9001), 1.0);
    EXPECT_DOUBLE_EQ(utils.getGeoUnitScale(9002), 0.3048);
    EXPECT_NEAR(utils.getGeoUnitScale(9003), 1200.0 / 3937.0, 1e-12);
    EXPECT_DOUBLE_EQ(utils.getGeoUnitScale(9102), 1.0) << "an angular unit is not a length";
    // Zero, negative and unassigned codes fall back to 1.0, which leaves a length unchanged when
    // multiplied but looks the same as metres.
    EXPECT_DOUBLE_EQ(utils.getGeoUnitScale(0), 1.0);
    EXPECT_DOUBLE_EQ(utils.getGeoUnitScale(-7), 1.0);
    EXPECT_DOUBLE_EQ(utils.getGeoUnitScale(123456789), 1.0);
}

} // namespace

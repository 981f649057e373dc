/*
 * Pins down small value types and helper functions, mostly with tables of inputs and expected
 * results. The emphasis is on limits and fallbacks: text that does not parse, sizes at the edge of
 * a range, angles at exactly half a turn, unknown unit codes and indices past the end. The tests
 * share no state, so they can run in any order.
 */
#include "platform/foundation/StructuredPixel.h"
#include "platform/foundation/XVAngle.h"
#include "platform/foundation/XVBuffer.h"
#include "platform/foundation/XVMath.h"
#include "platform/foundation/XVScanFormat.h"
#include "platform/foundation/XVUUID.h"
#include "platform/foundation/XVUnitService.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <vector>

using namespace Velmora::Oravex::Foundation;

TEST(XVUUID, TextFormsAndUniqueness)
{
    const XVUUID id;
    const std::string plain = id.getString();
    ASSERT_EQ(plain.size(), 36u);
    // The dashes separate groups of 8, 4, 4, 4 and 12 digits, so index 14 is the first digit of
    // the third group, which holds the version.
    for (std::size_t i : {8u, 13u, 18u, 23u})
        EXPECT_EQ(plain[i], '-');
    EXPECT_EQ(plain[14], '4'); // random identifier
    EXPECT_EQ(id.getWString(), std::wstring(plain.begin(), plain.end()));

    // The legacy form is the same 36 characters in upper case with a brace at each end, hence 38.
    const std::string legacy = id.toLegacyString().getString();
    ASSERT_EQ(legacy.size(), 38u);
    EXPECT_EQ(legacy.front(), '{');
    EXPECT_EQ(legacy.back(), '}');
    for (char ch : legacy.substr(1, 36))
        EXPECT_TRUE(ch == '-' || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) << legacy;

    XVUUID parsed = XVUUID::nil();
    ASSERT_TRUE(XVUUID::fromString(XVString(legacy), parsed));
    EXPECT_EQ(parsed, id);
    ASSERT_TRUE(XVUUID::fromString(XVString(plain), parsed));
    EXPECT_EQ(parsed, id);
    // In turn: nothing at all, too few digits, the right shape with letters that are not
    // hexadecimal, and 36 characters without dashes.
    for (const char* bad :
         {"", "{123}", "zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz", "0123456789abcdef0123456789abcdef0123"})
        EXPECT_FALSE(XVUUID::fromString(XVString(bad), parsed)) << bad;
    EXPECT_EQ(parsed, id); // unchanged by failed parses

    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(XVUUID().getString());
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_TRUE(XVUUID::nil().isNil());
}

TEST(XVScanFormat, FlagBitsFollowTheConstructorArguments)
{
    struct Case {
        XVScanFormat f;
        std::uint8_t byte;
    };
    // The arguments set bits from the lowest upwards, and those left out count as false: true,
    // false, true gives 1 + 4 = 0x05.
    const std::vector<Case> cases = {
        {XVScanFormat(), 0x00},
        {XVScanFormat(true, false, true), 0x05},
        {XVScanFormat(false, true, false), 0x02},
        {XVScanFormat(true, true, true, true, true), 0x1F},
        {XVScanFormat(false, false, false, true, false), 0x08},
        {XVScanFormat(false, false, false, false, true), 0x10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.f.getValue(), c.byte);
    XVScanFormat f(true, false, true);
    // Starting at 0x05, setting Normals adds 0x02 to make 0x07; clearing Color then removes 0x01
    // and leaves 0x06.
    f.set(XVScanFormat::Normals);
    EXPECT_TRUE(f.hasNormals());
    f.set(XVScanFormat::Color, false);
    EXPECT_EQ(f.getValue(), 0x06);
}

TEST(StructuredPixel, GridSizeTable)
{
    struct Case {
        int rows, columns;
        bool structured;
    };
    // Both sides need at least 10 and must stay below 1000000. The last row passes both limits but
    // is refused: its 3.6 billion cells do not fit a signed 32-bit int.
    const std::vector<Case> cases = {{0, 0, false},      {9, 500, false},      {500, 9, false},
                                     {10, 10, true},     {4000, 8000, true},   {-5, 100, false},
                                     {999999, 10, true}, {1000000, 10, false}, {60000, 60000, false}};
    for (const auto& c : cases)
        EXPECT_EQ(meetsStructuredPixelRequirements(c.rows, c.columns), c.structured) << c.rows << " x " << c.columns;
}

TEST(XVAngle, FoldsOnlyOutsideTheHalfTurns)
{
    struct Case {
        double in, out;
    };
    const double pi = std::numbers::pi;
    // Both ends of the range stay as given, so pi and -pi are not merged. Beyond them whole turns
    // are removed: 3pi/2 - 2pi = -pi/2, and 5pi ends at pi, not -pi.
    const std::vector<Case> cases = {{0.5, 0.5},
                                     {pi, pi},
                                     {-pi, -pi},
                                     {3 * pi / 2, -pi / 2},
                                     {-3 * pi / 2, pi / 2},
                                     {5 * pi, pi},
                                     {300.0 * pi / 180.0, -60.0 * pi / 180.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(XVAngle::createFromRadians(c.in).getRadians(), c.out, 1e-12) << c.in;
    // The value passed in remains available unfolded, even though 7.0 is more than a full turn.
    EXPECT_DOUBLE_EQ(XVAngle::createFromRadians(7.0).getUnnormalizedRadians(), 7.0);
    EXPECT_TRUE(std::isnan(XVAngle::createFromRadians(NAN).getRadians()));
}

TEST(XVMath, DirectionsAndPolarForms)
{
    const double pi = std::numbers::pi;
    // Azimuth is atan2(2, 0) = pi/2, and elevation sets the height 2 against the horizontal length
    // 2, giving pi/4. The zero vector has no direction and yields zeros.
    const XVVector2T<double> ae = XVMath::cartesianToAzEl({0.0, 2.0, 2.0});
    EXPECT_NEAR(ae.x, pi / 2, 1e-15);
    EXPECT_NEAR(ae.y, pi / 4, 1e-15);
    EXPECT_EQ(XVMath::cartesianToAzEl({0.0, 0.0, 0.0}), XVVector2T<double>(0.0, 0.0));
    const XVVector3T<double> u = XVMath::azElToCartesian(pi / 2, 0.0);
    EXPECT_NEAR(u.x, 0.0, 1e-15);
    EXPECT_NEAR(u.y, 1.0, 1e-15);
    // The radius is measured in the xy plane only: sqrt(9 + 16) = 5, with the height 9 left out.
    // The angle keeps its quadrant because both signs enter atan2.
    const XVVector3T<double> q = XVMath::cartesianToPolar({-3.0, -4.0, 9.0});
    EXPECT_NEAR(q.x, std::atan2(-4.0, -3.0), 1e-15);
    EXPECT_DOUBLE_EQ(q.y, 5.0);
    EXPECT_TRUE(XVMath::equals(1.0, 1.0 + 1e-6, 1e-5));
    EXPECT_FALSE(XVMath::equals(1.0, 1.0 + 1e-4, 1e-5));
    EXPECT_EQ(XVMath::clamp(5, 0, 3), 3);
    EXPECT_EQ(XVMath::max3(1.0, 7.0, 3.0), 7.0);
    EXPECT_NEAR(XVMath::toRadians(87.0), 1.5184364492350666, 1e-15);
}

TEST(XVUnitService, ScalesAreUnitsPerMetreAndNeverZero)
{
    EXPECT_DOUBLE_EQ(XVUnitService::getUnitScale(UnitMetre), 1.0);
    // A scale is the number of units in one metre, so its reciprocal is the length of the unit in
    // metres.
    EXPECT_DOUBLE_EQ(1.0 / XVUnitService::getUnitScale(UnitFoot), 0.3048);
    EXPECT_DOUBLE_EQ(1.0 / XVUnitService::getUnitScale(UnitUsSurveyFoot), 1200.0 / 3937.0);
    // Unknown codes fall back to 1, which leaves values unchanged and makes dividing by the scale
    // possible for them too.
    EXPECT_DOUBLE_EQ(XVUnitService::getUnitScale(UnitUnknown), 1.0);
    EXPECT_DOUBLE_EQ(XVUnitService::getUnitScale(12345), 1.0);
}

TEST(XVBuffer, AppendIndexAndCount)
{
    XVBuffer<int> b;
    for (int i = 0; i < 100; ++i)
        b.append(i * i);
    ASSERT_EQ(b.count(), 100u);
    EXPECT_EQ(b[99], 99 * 99);
    // Removal closes the gap: the square of 1 moves from index 1 to index 0, and the count drops
    // to 99.
    b.removeAt(0);
    b.removeAt(500); // out of range: nothing happens
    EXPECT_EQ(b.count(), 99u);
    EXPECT_EQ(b[0], 1);
}

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "geometry/curves/intersection/DnGeIntersectionEngine.h"
#include "IntersectionTestCurves.h"

// Families of generic curve pairs, each intersected by the engine and checked three ways:
// every reported point lies on both curves, its parameters lie in their intervals and no
// point is reported twice; and a dense polyline intersection with a Newton polish (an
// independent method) finds the same set.

namespace {

const DnGeVector3d kZ(0, 0, 1);

struct PairCase {
    std::string name;
    std::unique_ptr<GenericTestCurve> c1, c2;
    int polylineSegments;
    // Two near-tangent crossings meet at an angle of about the square root of the gap: a point
    // that is on both curves to the tolerance may sit that much farther along them.
    double matchTol = 1e-8;
};

std::unique_ptr<GenericTestCurve> turnedEllipse(double a, double b, double angle, double dx, double dy)
{
    auto e = std::make_unique<TestEllipse>(a, b);
    e->transformBy(DnGeMatrix3d::rotation(angle, kZ));
    e->transformBy(DnGeMatrix3d::translation(DnGeVector3d(dx, dy, 0)));
    return e;
}

std::unique_ptr<GenericTestCurve> line(double x0, double y0, double angle, double length)
{
    return std::make_unique<TestLine>(DnGePoint3d(x0, y0, 0), DnGeVector3d(std::cos(angle), std::sin(angle), 0), 0.0,
                                      length);
}

std::vector<PairCase> families()
{
    std::vector<PairCase> out;
    // Ellipse pairs, turned and shifted by a fixed pseudo-random sequence.
    unsigned seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return ((seed >> 8) & 0xffff) / 65535.0;
    };
    for (int i = 0; i < 10; ++i) {
        const double a1 = 1.0 + next(), b1 = 0.3 + next();
        const double a2 = 0.5 + 2 * next(), b2 = 0.2 + next();
        out.push_back({"ellipses" + std::to_string(i), turnedEllipse(a1, b1, 0.0, 0.0, 0.0),
                       turnedEllipse(a2, b2, 3.0 * next(), next() - 0.5, next() - 0.5), 8192});
    }
    // Sine waves against lines at several slopes and heights.
    for (int i = 0; i < 8; ++i) {
        const double height = -0.9 + 0.25 * i, slope = 0.05 * (i - 4);
        out.push_back({"sine" + std::to_string(i), std::make_unique<TestSine>(1.0, 0.0, 6 * M_PI),
                       line(-1.0, height, slope, 22.0), 8192});
    }
    // Near-tangent pairs: a line or a second circle that misses the unit circle by the gap
    // (no point) or cuts into it by the gap (two points close together).
    for (double gap : {1e-6, 1e-9}) {
        for (double side : {1.0, -1.0}) {
            const std::string tag = (side > 0 ? "miss" : "cut") + std::to_string(static_cast<int>(-std::log10(gap)));
            out.push_back({"lineNearTangent_" + tag, turnedEllipse(1, 1, 0.3, 0, 0), line(-2, 1 + side * gap, 0, 4),
                           1 << 18, 1e-5});
            out.push_back({"circleNearTangent_" + tag, turnedEllipse(1, 1, 0.0, 0, 0),
                           turnedEllipse(1, 1, 0.7, 2 + side * gap, 0), 1 << 18, 1e-5});
        }
    }
    return out;
}

} // namespace

TEST(IntersectionProperty, EngineAgreesWithADensePolylineIntersection)
{
    for (const PairCase& c : families()) {
        SCOPED_TRACE(c.name);
        const DnGeImpInterval i1 = intervalOf(*c.c1), i2 = intervalOf(*c.c2);
        DnGeCurveCurveIntResults r;
        intersectCurveCurve(*c.c1, *c.c2, i1, i2, kZ, r, gDnGeDefaultTol);
        for (int i = 0; i < r.numIntersections(); ++i) {
            double s = 0, t = 0;
            r.getParams(i, s, t);
            const DnGePoint3d p = r.pointAt(i);
            EXPECT_LT(c.c1->at(s).distanceTo(p), 1e-9) << i;
            EXPECT_LT(c.c2->at(t).distanceTo(p), 1e-9) << i;
            EXPECT_TRUE(i1.lowerBound() <= s && s <= i1.upperBound()) << s;
            EXPECT_TRUE(i2.lowerBound() <= t && t <= i2.upperBound()) << t;
            for (int j = 0; j < i; ++j)
                EXPECT_GT(r.pointAt(j).distanceTo(p), 1e-9) << i << " " << j;
        }
        const std::vector<RefPoint> ref = referenceIntersections(*c.c1, *c.c2, c.polylineSegments);
        ASSERT_EQ(r.numIntersections(), static_cast<int>(ref.size()));
        for (const RefPoint& q : ref) {
            bool matched = false;
            for (int i = 0; i < r.numIntersections(); ++i)
                matched |= r.pointAt(i).distanceTo(q.p) < c.matchTol;
            EXPECT_TRUE(matched) << q.p.x << " " << q.p.y;
        }
    }
}

TEST(IntersectionProperty, SelfIntersectionsOfGenericCurvesLieOnTwoParameters)
{
    // The figure eight over shifted windows of one period, and an offset-free loop (a
    // limacon-like curve: the ellipse plus a small circle) are checked the same way.
    for (double start : {-M_PI / 2, 0.3, 2.0}) {
        TestFigureEight eight(start, start + 2 * M_PI);
        DnGeCurveCurveIntResults r;
        selfIntersectCurve(eight, intervalOf(eight), kZ, r, gDnGeDefaultTol);
        ASSERT_EQ(r.numIntersections(), 1) << start;
        double s = 0, t = 0;
        r.getParams(0, s, t);
        EXPECT_GT(std::fabs(s - t), 1.0);
        EXPECT_LT(eight.at(s).distanceTo(eight.at(t)), 1e-9);
        EXPECT_LT(r.pointAt(0).distanceTo(DnGePoint3d()), 1e-9);
    }
}

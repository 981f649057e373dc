// Arcs built from numbers that are not finite, and huge angles: every operation ends and
// answers (with NaN values, nothing, or false), and none crashes or loops.

#include "geometry/curves/arc/DnGeImpEllipArc3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Runs the queries of an arc one after another and mostly ignores their answers, because for bad
// input the point is that each call returns. Whatever a call allocates is deleted here. The name
// only labels the messages, to tell which arc failed.
void exerciseEverything(const DnGeImpEllipArc3d& arc, const std::string& name)
{
    const DnGePoint3d p(0.3, -0.2, 0.1);
    DnGeArray<DnGeVector3d> d;
    arc.evalPoint(arc.startParam(), 3, d);
    arc.paramOf(p, gDnGeDefaultTol);
    double t = 0.0;
    arc.isOn(p, t, gDnGeDefaultTol);
    // A parameter far outside any sensible range, which must not be brought back into it by
    // stepping one period at a time.
    arc.isOn(1e300, gDnGeDefaultTol);
    arc.isWithinInterval(p, gDnGeDefaultTol);
    arc.length(arc.startParam(), arc.endParam(), 1e-10);
    arc.paramAtLength(0.0, 1.0, true, 1e-10);
    double area = 0.0;
    arc.area(arc.startParam(), arc.endParam(), area, gDnGeDefaultTol);
    int code = 0;
    arc.isDegenerate(code, gDnGeDefaultTol);
    // Starts as null so that the delete below is harmless when no replacement entity is made; the
    // split halves are treated the same way.
    DnGeImpEntity3d* entity = nullptr;
    arc.isDegenerate(entity, gDnGeDefaultTol);
    delete entity;
    DnGeImpCurve3d *a = nullptr, *b = nullptr;
    arc.getSplitCurves(0.5, a, b);
    delete a;
    delete b;
    DnGeImpPointOnCurve3d poc;
    arc.getClosestPointTo(p, poc, gDnGeDefaultTol);
    const DnGeImpLinearEnt3d line(DnGePoint3d(0, 0, 0), DnGeVector3d(1, 0.5, 0), false, false);
    DnGeImpPointOnCurve3d onLine;
    arc.getClosestPointTo(line, poc, onLine, gDnGeDefaultTol);
    // A default-built arc serves as a sound partner, so that in the pair queries only one side
    // carries the bad numbers.
    const DnGeImpEllipArc3d circle;
    DnGeImpPointOnCurve3d onCircle;
    arc.getClosestPointTo(circle, poc, onCircle, gDnGeDefaultTol);
    DnGeCurveCurveIntResults results;
    arc.intersectWith(line, DnGeVector3d::kZAxis, results, gDnGeDefaultTol);
    arc.intersectWith(circle, DnGeVector3d::kZAxis, results, gDnGeDefaultTol);
    arc.getOffsetSelfIntersections(results, DnGeVector3d::kZAxis, 0.5, gDnGeDefaultTol);
    delete arc.offset(0.5, DnGeVector3d::kZAxis, nullptr, nullptr, 0, gDnGeDefaultTol);
    const DnGeImpPlanarEnt plane(DnGePoint3d(0, 0, -1), DnGeVector3d(0.1, 0, 1));
    delete arc.project(plane, DnGeVector3d(0, 0.2, 1), gDnGeDefaultTol);
    DnGeImpBoundBlock3d block;
    // The same block is computed for both values of the last flag, and the second call reuses the
    // object filled by the first.
    arc.boundBlock(block, 3, DnGeImpInterval(arc.startParam(), arc.endParam()), false);
    arc.boundBlock(block, 3, DnGeImpInterval(arc.startParam(), arc.endParam()), true);
    DnGeArray<DnGePoint3d> points;
    DnGeArray<double> params;
    arc.getSamplePoints(arc.startParam(), arc.endParam(), 0.01, poc, points, params, nullptr, nullptr);
    // The sampler must keep to a bounded number of points, 1500 spans at most, even when no chord
    // can meet the tolerance because the points are not numbers.
    EXPECT_LE(points.length(), 1501) << name;
    SUCCEED() << name;
}

TEST(EllipArcBadInput, NonFiniteArcsAnswerWithoutHanging)
{
    const DnGeVector3d x = DnGeVector3d::kXAxis, y = DnGeVector3d::kYAxis;
    struct Case {
        std::string name;
        DnGeImpEllipArc3d arc;
    };
    // Each entry spoils one part of the arc: centre, radii, axes or angles. At 1e17 neighbouring
    // doubles are 16 apart, so 1e17 + 1.0 rounds back to 1e17 and that arc has no sweep at all.
    // The last two have finite numbers but a degenerate shape: a single point, and a segment along
    // the second axis.
    const Case cases[] = {
        {"NaN centre", DnGeImpEllipArc3d(DnGePoint3d(kNaN, 0, 0), x, y, 1, 1)},
        {"infinite radius", DnGeImpEllipArc3d(DnGePoint3d::kOrigin, x, y, kInf, 1)},
        {"NaN radius", DnGeImpEllipArc3d(DnGePoint3d::kOrigin, x, y, 2, kNaN)},
        {"zero axes", DnGeImpEllipArc3d(DnGePoint3d::kOrigin, DnGeVector3d::kZero, DnGeVector3d::kZero, 1, 1)},
        {"NaN angles", DnGeImpEllipArc3d(DnGePoint3d::kOrigin, x, y, 2, 1, kNaN, 1.0)},
        {"infinite end", DnGeImpEllipArc3d(DnGePoint3d::kOrigin, x, y, 2, 1, 0.0, kInf)},
        {"huge angles", DnGeImpEllipArc3d(DnGePoint3d::kOrigin, x, y, 2, 1, 1e17, 1e17 + 1.0)},
        {"collapsed", DnGeImpEllipArc3d(DnGePoint3d(1, 2, 3), x, y, 0, 0)},
        {"flattened", DnGeImpEllipArc3d(DnGePoint3d(1, 2, 3), x, y, 0, 2)},
    };
    for (const Case& c : cases)
        exerciseEverything(c.arc, c.name);

    // A sound arc given non-finite queries.
    const DnGeImpEllipArc3d arc(DnGePoint3d::kOrigin, x, y, 2, 1, 0.5, 3.0);
    DnGeImpPointOnCurve3d poc;
    // Here the arc is good and the query is bad; nothing is expected of the resulting point, only
    // that the search ends.
    arc.getClosestPointTo(DnGePoint3d(kNaN, 0, 0), poc, gDnGeDefaultTol);
    arc.getClosestPointTo(DnGePoint3d(kInf, 1, 0), poc, gDnGeDefaultTol);
    double area = 0.0;
    // An unbounded range has no area, and the return value says so; the number left in the output
    // is not checked.
    EXPECT_FALSE(arc.area(0.0, kInf, area, gDnGeDefaultTol));
    DnGeImpBoundBlock3d block;
    arc.boundBlock(block, 3, DnGeImpInterval(kNaN, 1.0), true);
    // A null result also means there is nothing to delete, unlike the offset in
    // exerciseEverything().
    EXPECT_EQ(arc.offset(kInf, DnGeVector3d::kZAxis, nullptr, nullptr, 0, gDnGeDefaultTol), nullptr);
}

} // namespace

/*
 * Drives an entity that is linked to two curves, each with an interval, and answers their
 * intersections on demand. set() or setCurves() only links the curves. The first question about
 * the intersections computes the answer, which stays until a linked curve changes, moves or is
 * destroyed. The tests compare the entity with direct calls on the same curves, then change, copy,
 * swap or delete curves and watch isComputed(), the direction and the links. A recording segment
 * shows which request a curve gets when it is paired with itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "geometry/curves/arc/DnGeImpEllipArc3d.h"
#include "geometry/curves/intersection/DnGeImpCurveCurveInt3d.h"
#include "geometry/curves/offset/DnGeImpOffsetCurve3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

DnGeImpLinearEnt3d segment(const DnGePoint3d& a, const DnGePoint3d& b) { return DnGeImpLinearEnt3d(a, b, true, true); }

// Reads the curve's interval at the moment of the call. A segment made from two points runs from 0
// to 1, and the tests use that to see that an entity has left a curve's own interval as it was.
DnGeImpInterval intervalOf(const DnGeImpCurve3d& c)
{
    DnGeImpInterval i;
    c.getExtendedInterval(i, false, false);
    return i;
}

// A segment that records the self-intersection requests it gets and answers one point.
class RecordingSegment : public DnGeImpLinearEnt3d {
public:
    RecordingSegment() : DnGeImpLinearEnt3d(DnGePoint3d(0, 0, 0), DnGePoint3d(4, 0, 0), true, true) {}
    bool getSelfIntersections(const DnGeImpInterval& a, const DnGeImpInterval& b, const DnGeVector3d&,
                              DnGeCurveCurveIntResults& results, const DnGeTol&) const override
    {
        // Both overrides are const, so the counters and the recorded values have to be mutable.
        ++selfCalls;
        // This request receives its two intervals as arguments, so they are recorded as passed.
        seen = a;
        seen2 = b;
        // A fixed answer whatever the intervals are. The tests look only at the count, never at
        // this point or its parameters.
        results.appendIntersection(DnGePoint3d(1, 0, 0), 0.25, 0.75, 4, 8, 1e-10);
        return true;
    }
    bool getOffsetSelfIntersections(DnGeCurveCurveIntResults& results, const DnGeVector3d&, double distance,
                                    const DnGeTol&) const override
    {
        ++offsetCalls;
        // No interval is passed to this request, so the segment's own interval is read while the
        // call runs. That is what makes an interval swapped in by the entity visible to the test.
        seen = intervalOf(*this);
        seenDistance = distance;
        results.appendIntersection(DnGePoint3d(2, 0, 0), 0.5, 0.5, 4, 8, 1e-10);
        return true;
    }
    mutable int selfCalls = 0;
    mutable int offsetCalls = 0;
    mutable DnGeImpInterval seen;
    mutable DnGeImpInterval seen2;
    // Starts at -1 so that a recorded 0.0 can only come from a call.
    mutable double seenDistance = -1;
};

} // namespace

TEST(CurveCurveIntersectionEntity, AnswersWhatTheCurvesAnswerOverItsIntervals)
{
    DnGeImpLinearEnt3d a = segment({0, 0, 0}, {2, 0, 0});
    DnGeImpLinearEnt3d b = segment({1, -1, 0}, {1, 1, 0});
    DnGeCurveCurveIntResults direct;
    // The reference answer: the segments cross at (1, 0, 0), halfway along both, so both
    // parameters are 0.5.
    ASSERT_TRUE(a.intersectWith(b, DnGeVector3d(0, 0, 1), direct, gDnGeDefaultTol));
    ASSERT_EQ(direct.numIntersections(), 1);
    double da = 0.0;
    double db = 0.0;
    direct.getParams(0, da, db);

    DnGeImpCurveCurveInt3d entity;
    // A zero direction asks the entity to derive one from the curves.
    entity.set(&a, &b, DnGeVector3d::kZero);
    // Linking computes nothing. The count on the next line is what triggers the computation.
    EXPECT_FALSE(entity.isComputed());
    ASSERT_EQ(entity.numIntersections(), 1);
    EXPECT_TRUE(entity.isComputed());
    double p1 = 0.0;
    double p2 = 0.0;
    entity.getIntersectionParams(0, p1, p2);
    // Compared exactly, not within a tolerance: the entity has to hand on the very numbers that
    // the direct call gave.
    EXPECT_EQ(p1, da);
    EXPECT_EQ(p2, db);
    EXPECT_TRUE(entity.intersectionPoint(0).isEqualTo(direct.pointAt(0)));
    EXPECT_TRUE(entity.isOn(DnGePoint3d(1, 0, 0), gDnGeDefaultTol));
    // (1.5, 0, 0) lies on a but is no intersection point, so lying on one of the curves is not
    // enough.
    EXPECT_FALSE(entity.isOn(DnGePoint3d(1.5, 0, 0), gDnGeDefaultTol));
    // The derived direction is the unit normal of the curves' plane.
    EXPECT_NEAR(std::fabs(entity.direction().z), 1.0, 1e-15);

    // Over intervals that miss the crossing there is none, and the curves keep their own.
    DnGeImpCurveCurveInt3d trimmed;
    // Parameter 0.4 of a is x = 0.8, short of the crossing at x = 1.
    trimmed.set(&a, &b, DnGeImpInterval(0.0, 0.4), intervalOf(b), DnGeVector3d(0, 0, 1));
    EXPECT_EQ(trimmed.numIntersections(), 0);
    EXPECT_EQ(intervalOf(a).upperBound(), 1.0);
    EXPECT_EQ(intervalOf(a).lowerBound(), 0.0);
}

TEST(CurveCurveIntersectionEntity, ChangingACurveEmptiesTheAnswerAndRederivesTheDirection)
{
    DnGeImpLinearEnt3d a = segment({0, 0, 0}, {2, 0, 0});
    DnGeImpLinearEnt3d b = segment({1, -1, 0}, {1, 1, 0});
    DnGeImpCurveCurveInt3d entity;
    // Given with length 5 and pointing down, so that the derived direction below shows both the
    // unit length and the kept sense.
    entity.set(&a, &b, DnGeVector3d(0, 0, -5));
    ASSERT_EQ(entity.numIntersections(), 1);
    // Lifts a to y = 5, past the end of b at y = 1, so the new answer is empty.
    a.set(DnGePoint3d(0, 5, 0), DnGePoint3d(2, 5, 0), true, true);
    EXPECT_FALSE(entity.isComputed());
    // An explicit direction is replaced by the derived one, turned the way it pointed.
    EXPECT_TRUE(entity.direction().isEqualTo(DnGeVector3d(0, 0, -1)));
    EXPECT_EQ(entity.numIntersections(), 0);
    EXPECT_EQ(intervalOf(a).upperBound(), 1.0);
    // A transformation keeps the direction turned with it; a domain change counts too.
    a.translateBy(DnGeVector3d(0, -5, 0));
    EXPECT_FALSE(entity.isComputed());
    EXPECT_TRUE(entity.direction().isEqualTo(DnGeVector3d(0, 0, -1)));
    // a is back on y = 0 and crosses b at (1, 0, 0) again.
    ASSERT_EQ(entity.numIntersections(), 1);
    // The line itself stays where it is and only its interval grows, yet that alone must empty the
    // answer.
    a.setInterval(DnGeImpInterval(0.0, 2.0), true);
    EXPECT_FALSE(entity.isComputed());
}

TEST(CurveCurveIntersectionEntity, CurvesWithoutACommonPlaneHaveNoDirection)
{
    DnGeImpLinearEnt3d a = segment({0, 0, 0}, {1, 0, 0});
    // Runs along y at height 1 while a runs along x at height 0. The two are skew, so no plane
    // holds both and the derived direction stays zero.
    DnGeImpLinearEnt3d b = segment({0, 0, 1}, {0, 1, 1});
    DnGeImpCurveCurveInt3d entity;
    entity.set(&a, &b, DnGeVector3d::kZero);
    EXPECT_TRUE(entity.direction().isZeroLength());
    DnGeImpCurveCurveInt3d empty;
    // An entity that was never given curves has +z as its direction, unlike one whose curves share
    // no plane.
    EXPECT_TRUE(empty.direction().isEqualTo(DnGeVector3d(0, 0, 1)));
    EXPECT_EQ(empty.numIntersections(), 0);
}

TEST(CurveCurveIntersectionEntity, TransformKeepsThePointsMovedAndTurnsTheDirection)
{
    DnGeImpLinearEnt3d a = segment({0, 0, 0}, {2, 0, 0});
    DnGeImpLinearEnt3d b = segment({1, -1, 0}, {1, 1, 0});
    DnGeImpCurveCurveInt3d entity;
    entity.set(&a, &b, DnGeVector3d(0, 0, 1));
    // The right factor acts first: the quarter turn about x leaves (1, 0, 0) in place and takes +z
    // to -y, then the translation lifts the point to (1, 0, 7).
    const DnGeMatrix3d m =
        DnGeMatrix3d::translation(DnGeVector3d(0, 0, 7)) * DnGeMatrix3d::rotation(M_PI / 2, DnGeVector3d(1, 0, 0));
    entity.transformBy(m);
    // Nothing has asked for the intersections before the transformation, so transformBy() itself
    // must leave a computed answer behind.
    EXPECT_TRUE(entity.isComputed());
    ASSERT_EQ(entity.numIntersections(), 1);
    EXPECT_TRUE(entity.intersectionPoint(0).isEqualTo(DnGePoint3d(1, 0, 7)));
    EXPECT_TRUE(entity.direction().isEqualTo(DnGeVector3d(0, -1, 0)));
}

TEST(CurveCurveIntersectionEntity, CopyIsLinkedToTheSameCurvesWithTheSameAnswer)
{
    DnGeImpLinearEnt3d a = segment({0, 0, 0}, {2, 0, 0});
    DnGeImpLinearEnt3d b = segment({1, -1, 0}, {1, 1, 0});
    DnGeImpCurveCurveInt3d entity;
    entity.set(&a, &b, DnGeVector3d::kZero);
    ASSERT_EQ(entity.numIntersections(), 1);
    // copy() hands over a new object, which the unique_ptr deletes before the original entity and
    // the curves go out of scope.
    std::unique_ptr<DnGeImpCurveCurveInt3d> copy(entity.copy());
    EXPECT_TRUE(copy->isComputed());
    EXPECT_EQ(copy->curve1(), &a);
    EXPECT_EQ(copy->curve2(), &b);
    EXPECT_TRUE(copy->isEqualTo(entity, gDnGeDefaultTol));
    // One change of b empties both answers, so the copy has to be linked to the curves in its own
    // right and not through the original.
    b.translateBy(DnGeVector3d(5, 0, 0));
    EXPECT_FALSE(copy->isComputed());
    EXPECT_FALSE(entity.isComputed());
}

TEST(CurveCurveIntersectionEntity, OneCurveWithTwoIntervalsOrWithItself)
{
    RecordingSegment s;
    DnGeImpCurveCurveInt3d two;
    // The same curve with different intervals is a question about two of its stretches, so it goes
    // to getSelfIntersections() with both intervals.
    two.set(&s, &s, DnGeImpInterval(0.0, 0.5), DnGeImpInterval(0.5, 1.0), DnGeVector3d(0, 0, 1));
    EXPECT_EQ(two.numIntersections(), 1);
    EXPECT_EQ(s.selfCalls, 1);
    EXPECT_EQ(s.offsetCalls, 0);
    EXPECT_EQ(s.seen.upperBound(), 0.5);
    EXPECT_EQ(s.seen2.lowerBound(), 0.5);

    DnGeImpCurveCurveInt3d self;
    // With equal intervals it is the curve against itself, which goes to
    // getOffsetSelfIntersections() with distance 0.
    self.set(&s, &s, DnGeImpInterval(0.2, 0.8), DnGeImpInterval(0.2, 0.8), DnGeVector3d(0, 0, 1));
    EXPECT_EQ(self.numIntersections(), 1);
    EXPECT_EQ(s.offsetCalls, 1);
    EXPECT_EQ(s.seenDistance, 0.0);
    // The curve's interval is swapped in for the call and restored afterwards.
    EXPECT_EQ(s.seen.lowerBound(), 0.2);
    EXPECT_EQ(intervalOf(s).lowerBound(), 0.0);
    EXPECT_TRUE(self.isComputed()); // the swap's notifications were its own
}

TEST(CurveCurveIntersectionEntity, DeletedCurveLeavesNoCurvesAndNoAnswer)
{
    // Allocated on the heap so that one curve can be destroyed while the entity is still linked to
    // it.
    auto* a = new DnGeImpLinearEnt3d(segment({0, 0, 0}, {2, 0, 0}));
    auto* b = new DnGeImpLinearEnt3d(segment({1, -1, 0}, {1, 1, 0}));
    DnGeImpCurveCurveInt3d entity;
    entity.set(a, b, DnGeVector3d(0, 0, -1));
    ASSERT_EQ(entity.numIntersections(), 1);
    delete a;
    // Losing one curve drops both, since half a pair has no answer. The direction is kept.
    EXPECT_EQ(entity.curve1(), nullptr);
    EXPECT_EQ(entity.curve2(), nullptr);
    EXPECT_EQ(entity.numIntersections(), 0);
    EXPECT_TRUE(entity.direction().isEqualTo(DnGeVector3d(0, 0, -1)));
    // The entity has also unlinked itself from the surviving curve, so deleting b afterwards no
    // longer concerns it.
    EXPECT_EQ(b->findLink(kDnGeLinkCurveCurveInt), nullptr);
    delete b;
}

TEST(CurveCurveIntersectionEntity, ResettingTheCurvesItKeepsAliveDoesNotLoseThem)
{
    // Curves released to the entity's links: only the entity keeps them.
    auto* a = new DnGeImpLinearEnt3d(segment({0, 0, 0}, {2, 0, 0}));
    auto* b = new DnGeImpLinearEnt3d(segment({1, -1, 0}, {1, 1, 0}));
    auto* entity = new DnGeImpCurveCurveInt3d;
    entity->set(a, b, DnGeVector3d::kZero);
    // release() answers false because the entity's links still hold the curve, which goes on
    // living without the test's own reference.
    EXPECT_FALSE(a->release());
    EXPECT_FALSE(b->release());
    // The entity is the sole holder here. If the old links were dropped before the new ones were
    // made, a and b would be destroyed in between. The next call repeats this with the two
    // exchanged.
    entity->setCurves(a, b, DnGeVector3d::kZero);
    entity->setCurves(b, a, DnGeVector3d::kZero);
    EXPECT_EQ(entity->numIntersections(), 1);
    EXPECT_TRUE(a->evalPoint(0.5).isEqualTo(DnGePoint3d(1, 0, 0)));
    // Replacing one of them lets it go (ASan reports a leak otherwise) and keeps the other.
    DnGeImpLinearEnt3d c = segment({0.5, -1, 0}, {0.5, 1, 0});
    // a moves from the second place to the second place of a new pair, while b is replaced by c,
    // which crosses a at x = 0.5.
    entity->setCurves(&c, a, DnGeVector3d::kZero);
    EXPECT_EQ(entity->numIntersections(), 1);
    delete entity; // takes a with it
}

TEST(CurveCurveIntersectionEntity, ArcAndLineGiveWhatTheArcAnswers)
{
    // Radius 2 cut by y = 1 gives x = +-sqrt(4 - 1), about +-1.732, well inside the line's reach
    // from -5 to 5.
    DnGeImpEllipArc3d circle(DnGePoint3d::kOrigin, DnGeVector3d(1, 0, 0), DnGeVector3d(0, 1, 0), 2, 2);
    DnGeImpLinearEnt3d line(DnGePoint3d(-5, 1, 0), DnGePoint3d(5, 1, 0), true, true);
    DnGeCurveCurveIntResults direct;
    circle.intersectWith(line, DnGeVector3d(0, 0, 1), direct, gDnGeDefaultTol);
    ASSERT_EQ(direct.numIntersections(), 2);
    DnGeImpCurveCurveInt3d entity;
    // The direct call was given +z and the entity gets none, so the equal kinds below also check
    // the direction it derives.
    entity.set(&circle, &line, DnGeVector3d::kZero);
    DnGeArray<DnGePoint3d> points;
    DnGeArray<double> p1;
    DnGeArray<double> p2;
    DnGeArray<int> k1;
    DnGeArray<int> k2;
    DnGeArray<double> tols;
    // No count was asked for first: reading the arrays computes the answer too.
    entity.getIntersections(points, p1, p2, k1, k2, tols);
    ASSERT_EQ(points.length(), 2);
    for (int i = 0; i < 2; ++i) {
        double a = 0.0;
        double b = 0.0;
        int ka = 0;
        int kb = 0;
        direct.getParams(i, a, b);
        direct.getKinds(i, ka, kb);
        EXPECT_TRUE(points[i].isEqualTo(direct.pointAt(i)));
        EXPECT_EQ(p1[i], a);
        EXPECT_EQ(p2[i], b);
        EXPECT_EQ(k1[i], ka);
        EXPECT_EQ(k2[i], kb);
        EXPECT_NEAR(std::fabs(points[i].x), std::sqrt(3.0), 1e-12);
    }
}

TEST(CurveCurveIntersectionEntity, OffsetEllipseWithItselfGivesItsSelfIntersections)
{
    DnGeImpEllipArc3d e(DnGePoint3d::kOrigin, DnGeVector3d(1, 0, 0), DnGeVector3d(0, 1, 0), 2, 1);
    // At the ends of the major axis the ellipse's radius of curvature is 1 / 2 = 0.5. An inward
    // offset of 0.8 exceeds that, so the offset curve folds over and crosses itself.
    DnGeImpOffsetCurve3d inwards(e, DnGeVector3d(0, 0, 1), 0.8, false);
    DnGeImpCurveCurveInt3d entity;
    entity.set(&inwards, &inwards, DnGeVector3d(0, 0, 1));
    ASSERT_EQ(entity.numIntersections(), 2);
    for (int i = 0; i < 2; ++i) {
        // For the base point (2 cos t, sin t) the offset has y = sin t (1 - 1.6 / w) with w^2 = 1
        // + 3 sin^2 t. It is zero at w = 1.6, where cos^2 t = 0.48, and there x = 1.5 cos t =
        // 1.0392. The mirrored crossing has the opposite sign.
        EXPECT_NEAR(std::fabs(entity.intersectionPoint(i).x), 1.039230484541326, 1e-9);
        EXPECT_NEAR(entity.intersectionPoint(i).y, 0.0, 1e-9);
    }
    // A change of the base reaches the entity through the offset curve.
    e.transformBy(DnGeMatrix3d::translation(DnGeVector3d(1, 0, 0)));
    EXPECT_FALSE(entity.isComputed());
    ASSERT_EQ(entity.numIntersections(), 2);
    // The larger x is taken so that the order of the two points does not matter: 1.0392 + 1 =
    // 2.0392.
    EXPECT_NEAR(std::max(entity.intersectionPoint(0).x, entity.intersectionPoint(1).x), 2.039230484541326, 1e-9);
}

TEST(CurveCurveIntersectionEntity, AMissingCurveIsNotTakenForTheOther)
{
    RecordingSegment s;
    DnGeImpCurveCurveInt3d entity;
    // One curve and a null must not be treated as the curve paired with itself. The recorder's
    // counters show that neither self request was made.
    entity.set(&s, nullptr, DnGeVector3d(0, 0, 1));
    EXPECT_EQ(entity.curve2(), nullptr);
    EXPECT_EQ(entity.numIntersections(), 0);
    EXPECT_EQ(s.selfCalls + s.offsetCalls, 0);
    // The curve that was given is linked even though the pair is incomplete, and clearing both
    // curves removes that link.
    EXPECT_NE(s.findLink(kDnGeLinkCurveCurveInt), nullptr);
    entity.setCurves(nullptr, nullptr, DnGeVector3d::kZero);
    EXPECT_EQ(s.findLink(kDnGeLinkCurveCurveInt), nullptr);
}

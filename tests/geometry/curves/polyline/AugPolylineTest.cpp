/*
 * Checks polylines that sample a source curve to a given sag and carry its derivatives at the
 * knots. The samples keep a pointer to their source, can fetch derivatives from it later, and
 * react to its changes through links. Held only by a sample-points link, they follow near-rigid
 * motions and disappear after other changes; held by their creator as well, they stay alive and
 * drop the pointer when the source is deleted. The remaining tests split, move and project the
 * samples as curves in their own right, derivatives included.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "geometry/curves/TestCurves.h"
#include "geometry/curves/polyline/DnGeImpAugPolyline3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

// Returns void because ASSERT leaves the enclosing function with a plain return; a failure ends
// this helper but not the calling test. First derivatives are compared even for samples built with
// none, which covers filling them in on request.
void expectSamplesOf(const DnGeImpAugPolyline3d& samples, const TestCircle& source, int derivs)
{
    DnGeArray<DnGeVector3d> d1;
    DnGeArray<DnGeVector3d> d2;
    samples.getFirstDerivs(d1);
    samples.getSecondDerivs(d2);
    ASSERT_EQ(samples.numKnots(), samples.numControlPoints());
    ASSERT_EQ(d1.length(), samples.numKnots());
    ASSERT_EQ(d2.length(), samples.numKnots());
    DnGeImpPointOnCurve3d poc(&source);
    for (int i = 0; i < samples.numKnots(); ++i) {
        poc.setParameter(samples.knotAt(i));
        EXPECT_TRUE(samples.controlPointAt(i).isEqualTo(poc.point(), DnGeTol(1e-12, 1e-12))) << i;
        EXPECT_TRUE(d1[i].isEqualTo(poc.deriv(1), DnGeTol(1e-12, 1e-12))) << i;
        // Below 2 only the number of second derivatives is checked, by the length test above.
        if (derivs >= 2) {
            EXPECT_TRUE(d2[i].isEqualTo(poc.deriv(2), DnGeTol(1e-12, 1e-12))) << i;
        }
    }
}

// A source on the heap with a cache held by a "Curve_SamplePoints" link.
struct CachedSource {
    CachedSource() : source(new TestCircle(2.0, 0.0, M_PI))
    {
        auto* cache = new DnGeImpAugPolyline3d(*source, 0.0, M_PI, 1e-3, 1);
        // Linking comes before the release, so that the object has a second holder when its
        // creator lets go. EXPECT is used since the return inside ASSERT is not allowed in a
        // constructor.
        EXPECT_TRUE(source->addLink(cache, kDnGeLinkCurveSamplePoints));
        EXPECT_FALSE(cache->release()); // the link keeps it now
    }
    ~CachedSource() { delete source; }
    // Looked up anew on each call, because a change of the source may have removed the cache; a
    // stored pointer could dangle. The cast relies on the constructor putting this very type under
    // the link kind.
    DnGeImpAugPolyline3d* cache() const
    {
        DnGeLink* l = source->findLink(kDnGeLinkCurveSamplePoints);
        return l != nullptr ? static_cast<DnGeImpAugPolyline3d*>(l->secondObject()) : nullptr;
    }
    TestCircle* source;
};

} // namespace

TEST(AugPolyline, DerivativesEqualTheSourcesAtEveryVertex)
{
    const TestCircle circle(2.0, 0.0, 2.0 * M_PI);
    for (int derivs : {0, 1, 2}) {
        const DnGeImpAugPolyline3d samples(circle, 0.0, 2.0 * M_PI, 1e-3, derivs);
        EXPECT_GT(samples.numControlPoints(), 8);
        EXPECT_EQ(samples.sourceCurve(), &circle);
        EXPECT_EQ(samples.sag(), 1e-3);
        EXPECT_EQ(samples.knotAt(0), 0.0);
        // The first knot must be the given start exactly; this one may differ by a few units of
        // rounding.
        EXPECT_DOUBLE_EQ(samples.knotAt(samples.numKnots() - 1), 2.0 * M_PI);
        EXPECT_EQ(samples.endParam(), 0.0); // the caller sets the interval
        expectSamplesOf(samples, circle, derivs);
    }
}

TEST(AugPolyline, SecondDerivativesOnDemandFillBothArraysOncePerKnot)
{
    const TestCircle circle(1.0, 0.0, 1.0);
    const DnGeImpAugPolyline3d samples(circle, 0.0, 1.0, 1e-2, 0);
    DnGeArray<DnGeVector3d> d2;
    // The second derivatives are asked for first, with neither array filled. If the later request
    // for the first ones appended to an array already filled here, its length would exceed the
    // knot count.
    samples.getSecondDerivs(d2);
    DnGeArray<DnGeVector3d> d1;
    samples.getFirstDerivs(d1);
    EXPECT_EQ(d1.length(), samples.numKnots());
    EXPECT_EQ(d2.length(), samples.numKnots());
    // At t = 0 the unit circle (cos t, sin t) has the second derivative (-1, 0, 0).
    EXPECT_TRUE(d2[0].isEqualTo(DnGeVector3d(-1, 0, 0)));
}

TEST(AugPolyline, CacheFollowsNearRigidMotionsOfItsSource)
{
    CachedSource s;
    const DnGeMatrix3d motions[] = {DnGeMatrix3d::rotation(0.7, DnGeVector3d(0, 0, 1), DnGePoint3d(1, 2, 0)),
                                    DnGeMatrix3d::scaling(1.05)};
    for (const DnGeMatrix3d& m : motions) {
        // The motions add up, and the cache has to survive both. Its knots stay valid because
        // moving the curve does not change its parameter, so they can be evaluated on the moved
        // source.
        s.source->transformBy(m);
        ASSERT_NE(s.cache(), nullptr);
        DnGeImpPointOnCurve3d poc(s.source);
        for (int i = 0; i < s.cache()->numKnots(); ++i) {
            EXPECT_TRUE(s.cache()->controlPointAt(i).isEqualTo(poc.point(s.cache()->knotAt(i)), DnGeTol(1e-12, 1e-12)));
        }
    }
    // A scale of 1.05 kept the cache and 1.2 drops it, so the limit lies between them.
    s.source->transformBy(DnGeMatrix3d::scaling(1.2));
    EXPECT_EQ(s.cache(), nullptr);
}

TEST(AugPolyline, CacheGoesWhenItsSourceIsModified)
{
    CachedSource s;
    s.source->notifyModified();
    EXPECT_EQ(s.cache(), nullptr);
}

TEST(AugPolyline, NotificationsThroughOtherLinksOrToAnOwnedObjectLeaveItAlone)
{
    auto* source = new TestCircle(1.0, 0.0, 1.0);
    DnGeImpAugPolyline3d owned(*source, 0.0, 1.0, 1e-2, 1);
    // A link of another kind, from the samples to the source: the notification that follows must
    // not be taken for a stale cache.
    ASSERT_TRUE(owned.addLink(source, kDnGeLinkExactOffsetCurve));
    source->notifyModified();
    // The same kind of link as in CachedSource, but the creator's reference is not released here,
    // so the link is not the only holder. The object is on the stack and must never be deleted
    // through it.
    ASSERT_TRUE(source->addLink(&owned, kDnGeLinkCurveSamplePoints));
    // The creator owns this one: a change of the source must not make it delete itself.
    source->notifyModified();
    source->transformBy(DnGeMatrix3d::scaling(3.0));
    EXPECT_GT(owned.numControlPoints(), 1);
    // The source's deletion leaves no dangling source behind.
    delete source;
    EXPECT_EQ(owned.sourceCurve(), nullptr);
    DnGeArray<DnGeVector3d> d2;
    // Built with first derivatives only, so second ones would have to come from the source. With
    // that gone the result is empty.
    owned.getSecondDerivs(d2);
    EXPECT_TRUE(d2.isEmpty());
}

TEST(AugPolyline, SplitInterpolatesTheFirstDerivative)
{
    const TestCircle circle(1.0, 0.0, 1.0);
    DnGeImpAugPolyline3d samples(circle, 0.0, 1.0, 0.1, 1);
    ASSERT_GE(samples.numControlPoints(), 3);
    DnGeArray<DnGeVector3d> d1;
    samples.getFirstDerivs(d1);
    // Halfway between knots 1 and 2, so the first piece has vertices 0, 1 and the split point,
    // three in all. The size check above guarantees that knot 2 exists.
    const double mid = 0.5 * (samples.knotAt(1) + samples.knotAt(2));
    DnGeImpCurve3d* a = nullptr;
    DnGeImpCurve3d* b = nullptr;
    samples.getSplitCurves(mid, a, b);
    // The caller owns both pieces.
    std::unique_ptr<DnGeImpCurve3d> first(a), second(b);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isKindOf(41, false));
    const auto* pa = static_cast<const DnGeImpAugPolyline3d*>(a);
    const auto* pb = static_cast<const DnGeImpAugPolyline3d*>(b);
    DnGeArray<DnGeVector3d> da;
    DnGeArray<DnGeVector3d> db;
    pa->getFirstDerivs(da);
    pb->getFirstDerivs(db);
    ASSERT_EQ(da.length(), 3);
    // Linear interpolation at the midpoint is the plain average of the neighbours, not the
    // circle's true derivative there. Both pieces carry it, one at its end and the other at its
    // start.
    const DnGeVector3d expected = (d1[1] + d1[2]) * 0.5;
    EXPECT_TRUE(da[2].isEqualTo(expected));
    EXPECT_TRUE(db[0].isEqualTo(expected));
    EXPECT_EQ(db.length(), pb->numControlPoints());
    EXPECT_EQ(pa->sourceCurve(), nullptr);
}

TEST(AugPolyline, TransformMovesVerticesAndTurnsDerivatives)
{
    const TestCircle circle(1.0, 0.0, 1.0);
    DnGeImpAugPolyline3d samples(circle, 0.0, 1.0, 0.1, 2);
    // An independent copy that keeps the old vertices. Being equal now, it shows that the later
    // inequality comes from the transform.
    const DnGeImpAugPolyline3d before(samples);
    EXPECT_TRUE(samples.isEqualTo(before, gDnGeDefaultTol));
    // The right-hand factor acts first: a vertex (1, 0, 0) turns to (0, 1, 0), then moves to (5,
    // 1, 0). A derivative (0, 1, 0) becomes (-1, 0, 0), untouched by the translation.
    const DnGeMatrix3d m =
        DnGeMatrix3d::translation(DnGeVector3d(5, 0, 0)) * DnGeMatrix3d::rotation(M_PI / 2, DnGeVector3d(0, 0, 1));
    samples.transformBy(m);
    DnGeArray<DnGeVector3d> d1;
    DnGeArray<DnGeVector3d> d1Before;
    samples.getFirstDerivs(d1);
    before.getFirstDerivs(d1Before);
    for (int i = 0; i < samples.numControlPoints(); ++i) {
        EXPECT_TRUE(samples.controlPointAt(i).isEqualTo(m * before.controlPointAt(i)));
        EXPECT_TRUE(d1[i].isEqualTo(m * d1Before[i]));
    }
    EXPECT_FALSE(samples.isEqualTo(before, gDnGeDefaultTol));
    EXPECT_EQ(samples.type(false), 41);
    EXPECT_TRUE(samples.isKindOf(40, false));
}

TEST(AugPolyline, ProjectionFlattensVerticesAndDerivativesAndKeepsTheInterval)
{
    const TestCircle helix(1.0, 0.0, 3.0, 0.5);
    DnGeImpAugPolyline3d samples(helix, 0.0, 3.0, 1e-2, 2);
    // Set by hand, since construction leaves the end parameter at 0; otherwise there would be no
    // interval to see preserved.
    samples.setInterval(DnGeImpInterval(0.0, 3.0), false);
    std::unique_ptr<DnGeImpEntity3d> flat(samples.project(DnGeImpPlanarEnt(), DnGeVector3d(0, 0, 1), gDnGeDefaultTol));
    ASSERT_NE(flat, nullptr);
    ASSERT_TRUE(flat->isKindOf(41, false));
    const auto* p = static_cast<const DnGeImpAugPolyline3d*>(flat.get());
    DnGeArray<DnGeVector3d> d1;
    p->getFirstDerivs(d1);
    ASSERT_EQ(d1.length(), p->numControlPoints());
    for (int i = 0; i < p->numControlPoints(); ++i) {
        EXPECT_EQ(p->controlPointAt(i).z, 0.0);
        EXPECT_EQ(d1[i].z, 0.0);
    }
    // Chord-length knots of the flattened vertices; the interval stays as it was.
    EXPECT_EQ(p->knotAt(0), 0.0);
    // The knots were source parameters before and are lengths now, so the first one equals the
    // first chord.
    EXPECT_NEAR(p->knotAt(1), p->controlPointAt(1).distanceTo(p->controlPointAt(0)), 1e-15);
    EXPECT_EQ(p->endParam(), 3.0);
}

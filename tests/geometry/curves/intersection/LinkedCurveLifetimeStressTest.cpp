// Splines, arcs, offset curves and intersection entities created, linked, modified and destroyed
// in random order. Meant for the sanitizer build, which reports any use after free or leak;
// the plain build checks that the links stay consistent with the entities' curve pointers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "geometry/curves/arc/DnGeImpEllipArc3d.h"
#include "geometry/curves/intersection/DnGeImpCurveCurveInt3d.h"
#include "geometry/curves/offset/DnGeImpOffsetCurve3d.h"
#include "geometry/curves/polyline/DnGeImpPolyline3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeMatrix3d.h"

namespace {

// Owns raw pointers to curves and to intersection entities, and changes them by one random
// operation per step. An entity also refers to its curves through links, so a curve can be deleted
// while entities and offset curves still refer to it, and a curve outside the pool can live on an
// entity's link alone. The seed fixes the sequence of operations for a given build, so a failing
// run can be repeated.
class Pool {
public:
    explicit Pool(unsigned seed) : m_rng(seed) {}
    // Entities go first, which drops their links while the pool's curves still exist. The curves
    // then go in list order: an offset curve is appended after its base, so a base is deleted
    // before the offsets built on it.
    ~Pool()
    {
        for (DnGeImpCurveCurveInt3d* e : m_entities)
            delete e;
        for (DnGeImpCurve3d* c : m_curves)
            delete c;
    }

    void step()
    {
        // pick(12) gives 0 to 11 and 10 is the one value without a case, so each operation has a
        // chance of 1 in 12. Three operations add curves and one deletes them, and the same holds
        // for entities, so both lists tend to grow: by about 1,700 each over 10,000 steps.
        switch (pick(12)) {
            case 0:
                m_curves.push_back(polyline());
                break;
            case 11:
                m_curves.push_back(arc());
                break;
            case 1:
                offsetOfAny();
                break;
            case 2:
                entityOfAny();
                break;
            case 3:
                entityKeepingItsOwnCurve();
                break;
            case 4:
                modifyAny();
                break;
            case 5:
                deleteCurve();
                break;
            case 6:
                deleteEntity();
                break;
            case 7:
                query();
                break;
            case 8:
                copyEntity();
                break;
            case 9:
                resetCurves();
                break;
            default:
                evaluateAny();
                break;
        }
    }

    // Counts the curve links of each entity and compares them with its two curve pointers. If a
    // deleted curve took away only its link or only the pointer, the count would no longer match.
    void checkEntities() const
    {
        for (const DnGeImpCurveCurveInt3d* e : m_entities) {
            int links = 0;
            for (DnGeLink* l = e->findLink(kDnGeLinkCurveCurveInt); l != nullptr;
                 l = e->findNextLink(l, kDnGeLinkCurveCurveInt)) {
                ++links;
                EXPECT_TRUE(l->secondObject() == e->curve1() || l->secondObject() == e->curve2());
            }
            // A curve used on both sides counts once: two different curves need 2 links, the same
            // curve twice needs 1, and two null pointers need 0.
            const int expected =
                (e->curve1() != nullptr ? 1 : 0) + (e->curve2() != nullptr && e->curve2() != e->curve1() ? 1 : 0);
            EXPECT_EQ(links, expected);
        }
    }

private:
    // Both ends of the distribution are included, hence n - 1. n must be at least 1, so callers
    // test for an empty list first.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_rng); }
    double value() { return std::uniform_real_distribution<double>(-5.0, 5.0)(m_rng); }
    // About one point in four leaves the XY plane, so both planar and spatial polylines occur.
    DnGePoint3d point() { return DnGePoint3d(value(), value(), pick(4) == 0 ? value() : 0.0); }

    DnGeImpPolyline3d* polyline()
    {
        DnGeArray<DnGePoint3d> v;
        // One to six points, so a polyline of a single point occurs too.
        const int n = 1 + pick(6);
        for (int i = 0; i < n; ++i)
            v.append(point());
        return new DnGeImpPolyline3d(v);
    }

    // Circles and ellipses in the XY plane, whose intersections have closed forms.
    DnGeImpEllipArc3d* arc()
    {
        // Radii run from 0.5 to 5.5, so an arc cannot shrink to a point. About half are circles;
        // for the others b is drawn on its own and may be larger than a.
        const double a = 0.5 + std::fabs(value());
        const double b = pick(2) ? a : 0.5 + std::fabs(value());
        return new DnGeImpEllipArc3d(DnGePoint3d(value(), value(), 0), DnGeVector3d(1, 0, 0), DnGeVector3d(0, 1, 0), a,
                                     b);
    }

    DnGeImpCurve3d* anyCurve()
    {
        return m_curves.empty() ? nullptr : m_curves[pick(static_cast<int>(m_curves.size()))];
    }
    DnGeImpCurveCurveInt3d* anyEntity()
    {
        return m_entities.empty() ? nullptr : m_entities[pick(static_cast<int>(m_entities.size()))];
    }

    void offsetOfAny()
    {
        DnGeImpCurve3d* base = anyCurve();
        if (base == nullptr)
            return;
        // The base may itself be an offset curve, so chains of offsets build up over the rounds.
        m_curves.push_back(
            new DnGeImpOffsetCurve3d(*base, DnGeVector3d(0, 0, pick(2) ? 1 : -1), value(), pick(2) == 0));
    }

    void entityOfAny()
    {
        DnGeImpCurve3d* a = anyCurve();
        if (a == nullptr)
            return;
        auto* e = new DnGeImpCurveCurveInt3d;
        // At least a third of the entities get the same curve on both sides, the case where two
        // pointers share one link.
        e->set(a, pick(3) == 0 ? a : anyCurve(), DnGeVector3d::kZero);
        m_entities.push_back(e);
    }

    // The entity's link is the only hold on a new polyline (or offset of one).
    void entityKeepingItsOwnCurve()
    {
        DnGeImpCurve3d* own = polyline();
        if (pick(2) == 0) {
            auto* p = static_cast<DnGeImpPolyline3d*>(own);
            own = new DnGeImpOffsetCurve3d(*p, DnGeVector3d(0, 0, 1), value(), false);
            // Releasing the polyline only after the offset curve has linked to it leaves that link
            // as its holder; released earlier, it would have none.
            p->release();
        }
        auto* e = new DnGeImpCurveCurveInt3d;
        // The first anyCurve() only tests for an empty pool; the second draws again and supplies
        // the curve. With an empty pool the entity gets its own curve twice.
        e->set(own, anyCurve() != nullptr ? anyCurve() : own, DnGeVector3d::kZero);
        // Has to follow set(), which makes the link that keeps the curve alive from here on. The
        // curve is not in m_curves, so the pool must not delete it.
        own->release();
        m_entities.push_back(e);
    }

    void modifyAny()
    {
        DnGeImpCurve3d* c = anyCurve();
        if (c == nullptr)
            return;
        switch (pick(5)) {
            case 0:
                c->transformBy(DnGeMatrix3d::rotation(value(), DnGeVector3d(0, 0, 1)));
                break;
            case 1:
                c->reverseParam();
                break;
            case 2:
                c->setInterval(DnGeImpInterval(0.0, std::fabs(value())), true);
                break;
            case 3:
                c->resetInterval();
                break;
            default:
                // The kind test guards the cast, as the pool mixes curve types. Index 0 exists
                // because polyline() makes at least one point.
                if (c->isKindOf(kDnGePolylineCode, false)) {
                    static_cast<DnGeImpPolyline3d*>(c)->setControlPointAt(0, point());
                } else {
                    c->notifyModified();
                }
        }
    }

    void deleteCurve()
    {
        if (m_curves.empty())
            return;
        const int i = pick(static_cast<int>(m_curves.size()));
        // Deletes the curve outright, whatever still links to it, so entities and offset curves
        // have to cope with losing it.
        delete m_curves[i];
        m_curves.erase(m_curves.begin() + i);
    }

    void deleteEntity()
    {
        if (m_entities.empty())
            return;
        const int i = pick(static_cast<int>(m_entities.size()));
        // May drop the last hold on a curve made by entityKeepingItsOwnCurve(), which then has to
        // be freed along with the entity.
        delete m_entities[i];
        m_entities.erase(m_entities.begin() + i);
    }

    // The answers are thrown away: what counts is that computing them touches no freed curve, even
    // when one or both curves of the entity are gone.
    void query()
    {
        DnGeImpCurveCurveInt3d* e = anyEntity();
        if (e == nullptr)
            return;
        for (int i = 0; i < e->numIntersections(); ++i)
            (void)e->intersectionPoint(i);
        (void)e->isOn(point(), gDnGeDefaultTol);
        if (e->curve1() != nullptr) {
            DnGeImpPointOnCurve3d poc(e->curve1(), 0.5);
            (void)poc.point();
        }
    }

    void copyEntity()
    {
        DnGeImpCurveCurveInt3d* e = anyEntity();
        if (e != nullptr)
            m_entities.push_back(e->copy());
    }

    void resetCurves()
    {
        DnGeImpCurveCurveInt3d* e = anyEntity();
        if (e == nullptr)
            return;
        // Often the curves it already has, in either order: the case where a link that keeps
        // a curve alive is replaced by one to the same curve.
        DnGeImpCurve3d* a = pick(2) ? e->curve1() : anyCurve();
        // Either curve may be null here, since an entity's curve may have been deleted and
        // anyCurve() returns null for an empty pool.
        DnGeImpCurve3d* b = pick(2) ? e->curve2() : anyCurve();
        if (pick(2))
            std::swap(a, b);
        e->setCurves(a, b, DnGeVector3d::kZero);
    }

    void evaluateAny()
    {
        DnGeImpCurve3d* c = anyCurve();
        if (c == nullptr)
            return;
        // The parameter is drawn from -5 to 5 without regard to the curve's interval, so
        // evaluation outside it is covered as well.
        DnGeImpPointOnCurve3d poc(c, value());
        (void)poc.point();
        (void)poc.deriv(2);
    }

    std::mt19937 m_rng;
    // Curves the pool deletes itself; one held only by an entity's link must not be added, or it
    // would be deleted twice.
    std::vector<DnGeImpCurve3d*> m_curves;
    std::vector<DnGeImpCurveCurveInt3d*> m_entities;
};

} // namespace

TEST(LinkedCurveLifetime, RandomCreationLinkingChangeAndDestructionStaysConsistent)
{
    Pool pool(20261227);
    for (int round = 0; round < 10000; ++round) {
        pool.step();
        // Checks after rounds 0, 500 and so on up to 9500; the call after the loop covers the
        // final state.
        if (round % 500 == 0)
            pool.checkEntities();
    }
    pool.checkEntities();
}

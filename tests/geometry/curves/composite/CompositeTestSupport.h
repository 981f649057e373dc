#pragma once
// Small builders of composite curves for the composite tests: chains of segments through
// points, and a composite over curves made here (the composite's links keep them).

#include <initializer_list>
#include <memory>

#include "geometry/curves/arc/DnGeImpEllipArc3d.h"
#include "geometry/curves/composite/DnGeImpCompositeCurve3d.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"

namespace composite_test {

struct ObjectDeleter {
    void operator()(DnGeImpObject* o) const { delete o; }
};
using CompositePtr = std::unique_ptr<DnGeImpCompositeCurve3d, ObjectDeleter>;
using CurvePtr = std::unique_ptr<DnGeImpCurve3d, ObjectDeleter>;
using EntityPtr = std::unique_ptr<DnGeImpEntity3d, ObjectDeleter>;

inline DnGeImpLinearEnt3d* segment(const DnGePoint3d& a, const DnGePoint3d& b)
{
    return new DnGeImpLinearEnt3d(a, b, true, true);
}

// A composite over new curves; each is released to the composite's link.
inline CompositePtr compositeOf(std::initializer_list<DnGeImpCurve3d*> curves, bool explode = false)
{
    DnGeArray<DnGeImpCurve3d*> list;
    for (DnGeImpCurve3d* c : curves)
        list.append(c);
    CompositePtr result(new DnGeImpCompositeCurve3d(list, explode));
    for (DnGeImpCurve3d* c : curves)
        c->release();
    return result;
}

// Segments through the points in order.
inline CompositePtr chain(std::initializer_list<DnGePoint3d> points)
{
    DnGeArray<DnGeImpCurve3d*> list;
    const DnGePoint3d* previous = nullptr;
    for (const DnGePoint3d& p : points) {
        if (previous != nullptr)
            list.append(segment(*previous, p));
        previous = &p;
    }
    CompositePtr result(new DnGeImpCompositeCurve3d(list, false));
    for (int i = 0; i < list.length(); ++i)
        list[i]->release();
    return result;
}

// The counterclockwise unit square in the XY plane from the origin.
inline CompositePtr unitSquare() { return chain({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}); }

inline DnGeImpEllipArc3d* circularArc(const DnGePoint3d& c, double r, double a0, double a1)
{
    return new DnGeImpEllipArc3d(c, DnGeVector3d(1, 0, 0), DnGeVector3d(0, 1, 0), r, r, a0, a1);
}

} // namespace composite_test

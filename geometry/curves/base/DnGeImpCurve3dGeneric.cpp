// Generic curve bodies that are not available yet: the intersection dispatch. Each answers
// that it found nothing and leaves the results as they were, so that a class relying on one
// gets an honest "no result" rather than an invented one. Classes with closed forms override
// these.

#include "geometry/curves/base/DnGeImpCurve3d.h"

bool DnGeImpCurve3d::getSelfIntersections(const DnGeImpInterval&, const DnGeImpInterval&, const DnGeVector3d&,
                                          DnGeCurveCurveIntResults&, const DnGeTol&) const {
    return false;
}

bool DnGeImpCurve3d::intersectWith(const DnGeImpCurve3d&, const DnGeVector3d&, DnGeCurveCurveIntResults&,
                                   const DnGeTol&) const {
    return false;
}

bool DnGeImpCurve3d::getOffsetSelfIntersections(DnGeCurveCurveIntResults&, const DnGeVector3d&, double,
                                                const DnGeTol&) const {
    return false;
}

bool DnGeImpCurve3d::findOverlaps(const DnGeImpCurve3d&, const DnGeImpCurve3d&, DnGeCurveCurveIntResults&,
                                  const DnGeTol&) {
    return false;
}

// Generic curve bodies that are not available yet. Each answers that it found nothing and
// leaves its outputs as they were, so that a class relying on one gets an honest "no result"
// rather than an invented one. Classes with closed forms override these.

#include <limits>

#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

namespace {
constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
constexpr DnGePoint3d kNoPoint{kNoValue, kNoValue, kNoValue};

void markNoAnswer(DnGeImpPointOnCurve3d& record, const DnGeImpCurve3d* curve) {
    record.setCurve(curve);
    record.setParameterAndPoint(kNoValue, kNoPoint);
}
}  // namespace

void DnGeImpCurve3d::getInterval(DnGeImpInterval&, DnGePoint3d&, DnGePoint3d&) const {}

// The parametric closest-point forms set each record on its curve at a NaN parameter, so
// that the points read from them are NaN, not a point that merely looks like an answer.
void DnGeImpCurve3d::getClosestPointTo(const DnGeImpCurve3d& curve, DnGeImpPointOnCurve3d& pointOnThis,
                                       DnGeImpPointOnCurve3d& pointOnOther, const DnGeTol&) const {
    markNoAnswer(pointOnThis, this);
    markNoAnswer(pointOnOther, &curve);
}

void DnGeImpCurve3d::getClosestPointTo(const DnGePoint3d&, DnGeImpPointOnCurve3d& pointOnCurve, const DnGeTol&) const {
    markNoAnswer(pointOnCurve, this);
}

void DnGeImpCurve3d::getProjClosestPointTo(const DnGeImpCurve3d& curve, const DnGeVector3d&,
                                           DnGeImpPointOnCurve3d& pointOnThis, DnGeImpPointOnCurve3d& pointOnOther,
                                           const DnGeTol&) const {
    markNoAnswer(pointOnThis, this);
    markNoAnswer(pointOnOther, &curve);
}

void DnGeImpCurve3d::getProjClosestPointTo(const DnGePoint3d&, const DnGeVector3d&, DnGeImpPointOnCurve3d& pointOnCurve,
                                           const DnGeTol&) const {
    markNoAnswer(pointOnCurve, this);
}

bool DnGeImpCurve3d::getNormalPoint(const DnGePoint3d&, DnGeImpPointOnCurve3d&, const DnGeTol&) const { return false; }

DnGeImpCurve3d* DnGeImpCurve3d::offset(double, const DnGeVector3d&, DnGeArray<double>*, DnGeArray<double>*, int,
                                       const DnGeTol&) const {
    return nullptr;
}

bool DnGeImpCurve3d::isOn(double, const DnGeTol&) const { return false; }

bool DnGeImpCurve3d::isOn(const DnGePoint3d&, double&, const DnGeTol&) const { return false; }

int DnGeImpCurve3d::isInside(const DnGePoint3d&, bool&, const DnGeTol&) const { return 2; }

bool DnGeImpCurve3d::hasPositiveOrientation() const { return false; }

double DnGeImpCurve3d::paramOf(const DnGePoint3d&, const DnGeTol&) const { return kNoValue; }

bool DnGeImpCurve3d::isClosed(const DnGeTol&) const { return false; }

bool DnGeImpCurve3d::isPlanar(DnGeImpPlanarEnt&, const DnGeTol&) const { return false; }

bool DnGeImpCurve3d::isLinear(DnGeImpLinearEnt3d&, const DnGeTol&) const { return false; }

double DnGeImpCurve3d::length(double, double, double) const { return kNoValue; }

double DnGeImpCurve3d::paramAtLength(double, double, bool, double) const { return kNoValue; }

bool DnGeImpCurve3d::explode(DnGeArray<DnGeImpCurve3d*>&, DnGeArray<int>&, const DnGeImpInterval*) const {
    return false;
}

DnGePoint3d DnGeImpCurve3d::evalPoint(double, int, DnGeArray<DnGeVector3d>&) const { return kNoPoint; }

DnGePoint3d DnGeImpCurve3d::evalPoint(double) const { return kNoPoint; }

DnGePoint3d DnGeImpCurve3d::evalPointBefore(double, int, DnGeArray<DnGeVector3d>&) const { return kNoPoint; }

DnGePoint3d DnGeImpCurve3d::evalPointAfter(double, int, DnGeArray<DnGeVector3d>&) const { return kNoPoint; }

bool DnGeImpCurve3d::area(double, double, double&, const DnGeTol&) const { return false; }

void DnGeImpCurve3d::liftProjectedPoint(const DnGeImpPointOnCurve3d&, const DnGeImpPlanarEnt&, const DnGeVector3d&,
                                        DnGeImpPointOnCurve3d&, const DnGeTol&) const {}

DnGeImpBoundBlock3d& DnGeImpCurve3d::boundBlock(DnGeImpBoundBlock3d& block, int, const DnGeImpInterval&, bool) const {
    return block;
}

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

bool DnGeImpCurve3d::isCoincidentWith(const DnGeImpCurve3d&, bool&, const DnGeTol&) const { return false; }

bool DnGeImpCurve3d::isWithinInterval(const DnGePoint3d&, const DnGeTol&) const { return false; }

bool DnGeImpCurve3d::findOverlaps(const DnGeImpCurve3d&, const DnGeImpCurve3d&, DnGeCurveCurveIntResults&,
                                  const DnGeTol&) {
    return false;
}

bool DnGeImpCurve3d::closestPointsAtEnds(const DnGeImpCurve3d&, const DnGeImpCurve3d&, DnGePoint3d&, DnGePoint3d&,
                                         double&, double&, const DnGeTol&) {
    return false;
}

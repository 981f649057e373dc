#pragma once
// The library's straight curve: one class for the unbounded line (stored code 19), the
// segment (23) and the ray (27); the 2-d variants are the same object with z = 0 and the
// codes -18, -22, -26. The point at parameter t is point + t * direction; the direction is not
// normalised, and the interval (tolerance 1e-12) gives the parameter range: a segment runs
// from t = 0 to t = 1. Most curve operations have closed forms here; the others keep the
// curve base's generic bodies.

#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/kernel/DnGeCurveEvalRecord.h"

class DnGeImpLinearEnt3d : public DnGeImpCurve3d {
public:
    // Through the origin along x, unbounded.
    DnGeImpLinearEnt3d();
    // Along x from the origin: [0, 1] with both flags, [0, +inf) or (-inf, 0] with one, else
    // unbounded.
    DnGeImpLinearEnt3d(bool boundedBelow, bool boundedAbove);
    // boundedBelow sets the lower end 0, boundedAbove the upper end 1.
    DnGeImpLinearEnt3d(const DnGePoint3d& point, const DnGeVector3d& direction, bool boundedBelow, bool boundedAbove);
    // direction = point2 - point1: a segment runs from point1 (t = 0) to point2 (t = 1).
    DnGeImpLinearEnt3d(const DnGePoint3d& point1, const DnGePoint3d& point2, bool boundedBelow, bool boundedAbove);
    DnGeImpLinearEnt3d(const DnGeImpLinearEnt3d& other);
    DnGeImpLinearEnt3d& operator=(const DnGeImpLinearEnt3d& other);
    ~DnGeImpLinearEnt3d() override;

    // Keeps the stored code while the shape (line, segment, ray) is unchanged, else takes the
    // 3-d code of the new shape; notifies a modification.
    DnGeImpLinearEnt3d& set(const DnGePoint3d& point, const DnGeVector3d& direction, bool boundedBelow,
                            bool boundedAbove);
    DnGeImpLinearEnt3d& set(const DnGePoint3d& point1, const DnGePoint3d& point2, bool boundedBelow, bool boundedAbove);

    const DnGePoint3d& point3d() const { return m_point; }
    const DnGeVector3d& rawDirection() const { return m_direction; }
    const DnGeImpInterval& interval() const { return m_interval; }
    // Unit direction (global tolerance).
    DnGeVector3d direction() const;
    // Parameter of the foot of p, clamped to the bounded ends; 0 (foot at the line's point)
    // for a degenerate line.
    double closestParam(const DnGePoint3d& p, DnGePoint3d& foot) const;
    // The other's point lies on the unbounded line through this one and the directions are
    // parallel.
    bool isColinearTo(const DnGeImpLinearEnt3d& line, const DnGeTol& tol = gDnGeDefaultTol) const;
    // The line lies in the unbounded plane of the planar entity.
    bool isOnPlane(const DnGeImpPlanarEnt& plane, const DnGeTol& tol = gDnGeDefaultTol) const;
    // Smallest interval holding closestParam of the block's eight corners.
    void getParamRange(const DnGeImpBoundBlock3d& block, DnGeImpInterval& range) const;
    // A new copy of this line over the first overlap's range on it, or null and false.
    bool overlap(const DnGeImpLinearEnt3d& line, DnGeImpLinearEnt3d*& result,
                 const DnGeTol& tol = gDnGeDefaultTol) const;
    // Intersection point of two linear entities within their bounded ends.
    bool intersectWith(const DnGeImpLinearEnt3d& line, DnGePoint3d& point, const DnGeTol& tol = gDnGeDefaultTol) const;

    // Entity operations.
    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override;
    DnGeImpLinearEnt3d* copy(const DnGeImpObject* owner) const override;
    DnGeImpLinearEnt3d* copy() const override;
    // Same shape code, points and directions (the intervals are not compared).
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const override;
    void transformBy(const DnGeMatrix3d& matrix) override;
    void translateBy(const DnGeVector3d& vector) override;
    // The point equals its own foot within tol.
    bool isOn(const DnGePoint3d& point, const DnGeTol& tol) const override;
    void* createExternalObject() const override;

    // Curve operations.
    using DnGeImpCurve3d::closestPointTo;
    using DnGeImpCurve3d::evalPoint;
    using DnGeImpCurve3d::getClosestPointTo;
    using DnGeImpCurve3d::getProjClosestPointTo;
    using DnGeImpCurve3d::intersectWith;
    using DnGeImpCurve3d::isDegenerate;
    using DnGeImpCurve3d::isOn;
    void attachAs2d(DnGeEntity2d* handle) override;
    void attachAs3d(DnGeEntity3d* handle) override;
    void getInterval(DnGeImpInterval& interval, DnGePoint3d& start, DnGePoint3d& end) const override;
    void getExtendedInterval(DnGeImpInterval& interval, bool extendBackward, bool extendForward) const override;
    void resetInterval() override;
    void setInterval(const DnGeImpInterval& interval, bool notify) override;
    void reverseParam() override;
    DnGePoint3d closestPointTo(const DnGeImpCurve3d& curve, DnGePoint3d& pointOnCurve,
                               const DnGeTol& tol) const override;
    DnGePoint3d closestPointTo(const DnGePoint3d& point, const DnGeTol& tol) const override;
    void getClosestPointTo(const DnGeImpCurve3d& curve, DnGeImpPointOnCurve3d& pointOnThis,
                           DnGeImpPointOnCurve3d& pointOnOther, const DnGeTol& tol) const override;
    void getClosestPointTo(const DnGePoint3d& point, DnGeImpPointOnCurve3d& pointOnCurve,
                           const DnGeTol& tol) const override;
    void getProjClosestPointTo(const DnGePoint3d& point, const DnGeVector3d& direction,
                               DnGeImpPointOnCurve3d& pointOnCurve, const DnGeTol& tol) const override;
    bool getNormalPoint(const DnGePoint3d& point, DnGeImpPointOnCurve3d& pointOnCurve,
                        const DnGeTol& tol) const override;
    DnGeImpEntity3d* project(const DnGeImpPlanarEnt& plane, const DnGeVector3d& direction,
                             const DnGeTol& tol) const override;
    DnGeImpCurve3d* offset(double distance, const DnGeVector3d& planeNormal, DnGeArray<double>* rangesA,
                           DnGeArray<double>* rangesB, int joinKind, const DnGeTol& tol) const override;
    bool isOn(double param, const DnGeTol& tol) const override;
    bool isOn(const DnGePoint3d& point, double& param, const DnGeTol& tol) const override;
    double paramOf(const DnGePoint3d& point, const DnGeTol& tol) const override;
    bool isClosed(const DnGeTol& tol = gDnGeDefaultTol) const override;
    bool isPlanar(DnGeImpPlanarEnt& plane, const DnGeTol& tol) const override;
    bool isLinear(DnGeImpLinearEnt3d& line, const DnGeTol& tol) const override;
    bool isPeriodic(double& period, bool wholeCurve) const override;
    double length(double fromParam, double toParam, double tol) const override;
    double paramAtLength(double fromParam, double length, bool forward, double tol) const override;
    bool isDegenerate(DnGeImpEntity3d*& entity, const DnGeTol& tol) const override;
    bool isDegenerate(int& typeCode, const DnGeTol& tol) const override;
    void getSplitCurves(double param, DnGeImpCurve3d*& piece1, DnGeImpCurve3d*& piece2) const override;
    DnGePoint3d evalPoint(double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs) const override;
    DnGePoint3d evalPoint(double param) const override;
    bool area(double fromParam, double toParam, double& area, const DnGeTol& tol) const override;
    void liftProjectedPoint(const DnGeImpPointOnCurve3d& projected, const DnGeImpPlanarEnt& plane,
                            const DnGeVector3d& direction, DnGeImpPointOnCurve3d& pointOnCurve,
                            const DnGeTol& tol) const override;
    DnGeImpBoundBlock3d& boundBlock(DnGeImpBoundBlock3d& block, int dimension, const DnGeImpInterval& interval,
                                    bool keepOriented) const override;
    bool getSelfIntersections(const DnGeImpInterval& interval1, const DnGeImpInterval& interval2,
                              const DnGeVector3d& planeNormal, DnGeCurveCurveIntResults& results,
                              const DnGeTol& tol) const override;
    bool intersectWith(const DnGeImpCurve3d& curve, const DnGeVector3d& planeNormal, DnGeCurveCurveIntResults& results,
                       const DnGeTol& tol) const override;
    bool getOffsetSelfIntersections(DnGeCurveCurveIntResults& results, const DnGeVector3d& planeNormal, double distance,
                                    const DnGeTol& tol) const override;
    bool isCoincidentWith(const DnGeImpCurve3d& curve, bool& sameDirection, const DnGeTol& tol) const override;
    void evaluate(int order, DnGeCurveEvalRecord& record) const override;
    bool isWithinInterval(const DnGePoint3d& point, const DnGeTol& tol) const override;

private:
    void setShape(bool boundedBelow, bool boundedAbove);
    // The closed-form closest pair of two non-parallel lines within their intervals.
    bool closestPointsOfLines(const DnGeImpLinearEnt3d& other, DnGePoint3d& onThis, DnGePoint3d& onOther) const;

    DnGePoint3d m_point;
    DnGeVector3d m_direction{1.0, 0.0, 0.0};
    DnGeImpInterval m_interval{1e-12};
};

// Evaluation cache of a line: a copy of it, transformed by the record's transform.
class DnGeLineEvalData : public DnGeEvaluatorDataCurve {
public:
    explicit DnGeLineEvalData(const DnGeImpLinearEnt3d& line) : line(line) {}
    DnGeImpLinearEnt3d line;
};

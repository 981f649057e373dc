#pragma once
// Implementation base of every curve. It holds no data beyond the entity and continues the
// entity's virtual order (slots 0 to 17) with the curve operations, slots 18 to 70, in the
// order declared below; every curve class keeps that order. Most operations have a generic
// body that works through point evaluation alone (a DnGeImpPointOnCurve3d on the curve, whose
// record `evaluate` fills); a class overrides an operation where it knows a closed form.
//
// Pure at this level: the entity's type, copy, isEqualTo and transformBy, and the curve's
// getExtendedInterval, resetInterval, setInterval, reverseParam, isPeriodic, both
// isDegenerate forms, getSplitCurves and evaluate.
//
// Generic bodies answer "nothing found" for input they cannot work on (a NaN point, a
// parameter or bound that is not finite): false, a null curve, NaN for a number, a record at
// a NaN parameter.

#include <cstdint>

#include "geometry/kernel/DnGeArray.h"
#include "geometry/kernel/DnGeImpEntity3d.h"
#include "geometry/kernel/DnGeInterval.h"

class DnGeCurveCurveIntResults;
class DnGeCurveEvalRecord;
class DnGeEntity2d;
class DnGeEntity3d;
class DnGeImpBoundBlock3d;
class DnGeImpLinearEnt3d;
class DnGeImpPlanarEnt;
class DnGeImpPointOnCurve3d;
class DnGeImpPointOnSurface;
class DnGeSampleNodeList;
class DnGeImpSurface;

class DnGeImpCurve3d : public DnGeImpEntity3d {
public:
    DnGeImpCurve3d();
    DnGeImpCurve3d(const DnGeImpCurve3d& other);
    // The entity assignment (the stored type code); curve classes call it first.
    DnGeImpCurve3d& operator=(const DnGeImpCurve3d& other);
    ~DnGeImpCurve3d() override;

    // Code 15 (with useStored: 14 for a 2-d variant, else 15), otherwise the entity's answer.
    bool isKindOf(int code, bool useStored) const override;
    // isOn(point, param, tol) with a scratch parameter.
    bool isOn(const DnGePoint3d& point, const DnGeTol& tol) const override;

    // 18, 19: make this the 2-d variant (z parts zero, stored code negated) or the 3-d form
    // and attach the handle. The base does nothing.
    virtual void attachAs2d(DnGeEntity2d* handle);
    virtual void attachAs3d(DnGeEntity3d* handle);

    // 20: the interval and the points at its bounded ends; a missing end takes the other
    // end's point; both stay as given for a curve unbounded at both ends.
    virtual void getInterval(DnGeImpInterval& interval, DnGePoint3d& start, DnGePoint3d& end) const;
    // 21: the interval; a periodic curve may give one period ending at its end (backward) or
    // starting at its start (forward).
    virtual void getExtendedInterval(DnGeImpInterval& interval, bool extendBackward, bool extendForward) const = 0;
    // 22 to 24.
    virtual void resetInterval() = 0;
    virtual void setInterval(const DnGeImpInterval& interval, bool notify) = 0;
    virtual void reverseParam() = 0;

    // 25 to 27: distance between the closest points that the matching closestPointTo finds.
    virtual double distanceTo(const DnGeImpSurface& surface, const DnGeTol& tol) const;
    virtual double distanceTo(const DnGeImpCurve3d& curve, const DnGeTol& tol) const;
    virtual double distanceTo(const DnGePoint3d& point, const DnGeTol& tol) const;
    // 28: asks the surface for its closest point to this curve; the surface's point goes out,
    // the point on this curve is returned.
    virtual DnGePoint3d closestPointTo(const DnGeImpSurface& surface, DnGePoint3d& pointOnSurface,
                                       const DnGeTol& tol) const;
    // 29, 30: closest pair of two curves (the other curve's point goes out); closest point to
    // a point. Both through the matching getClosestPointTo.
    virtual DnGePoint3d closestPointTo(const DnGeImpCurve3d& curve, DnGePoint3d& pointOnCurve,
                                       const DnGeTol& tol) const;
    virtual DnGePoint3d closestPointTo(const DnGePoint3d& point, const DnGeTol& tol) const;
    // 31: passed on to the surface's getClosestPointTo(curve, ...).
    virtual void getClosestPointTo(const DnGeImpSurface& surface, DnGeImpPointOnCurve3d& pointOnCurve,
                                   DnGeImpPointOnSurface& pointOnSurface, const DnGeTol& tol) const;
    // 32, 33: closest pair as parametric records, each set on its own curve.
    virtual void getClosestPointTo(const DnGeImpCurve3d& curve, DnGeImpPointOnCurve3d& pointOnThis,
                                   DnGeImpPointOnCurve3d& pointOnOther, const DnGeTol& tol) const;
    virtual void getClosestPointTo(const DnGePoint3d& point, DnGeImpPointOnCurve3d& pointOnCurve,
                                   const DnGeTol& tol) const;
    // 34, 35: closest points measured perpendicular to the direction, through the matching
    // getProjClosestPointTo.
    virtual DnGePoint3d projClosestPointTo(const DnGeImpCurve3d& curve, const DnGeVector3d& direction,
                                           DnGePoint3d& pointOnCurve, const DnGeTol& tol) const;
    virtual DnGePoint3d projClosestPointTo(const DnGePoint3d& point, const DnGeVector3d& direction,
                                           const DnGeTol& tol) const;
    // 36, 37: parametric forms.
    virtual void getProjClosestPointTo(const DnGeImpCurve3d& curve, const DnGeVector3d& direction,
                                       DnGeImpPointOnCurve3d& pointOnThis, DnGeImpPointOnCurve3d& pointOnOther,
                                       const DnGeTol& tol) const;
    virtual void getProjClosestPointTo(const DnGePoint3d& point, const DnGeVector3d& direction,
                                       DnGeImpPointOnCurve3d& pointOnCurve, const DnGeTol& tol) const;
    // 38: a curve point whose tangent is perpendicular to the line to the point, nearest the
    // record's parameter (the start guess).
    virtual bool getNormalPoint(const DnGePoint3d& point, DnGeImpPointOnCurve3d& pointOnCurve,
                                const DnGeTol& tol) const;
    // 39: projection onto the plane along the direction; null in the base.
    virtual DnGeImpEntity3d* project(const DnGeImpPlanarEnt& plane, const DnGeVector3d& direction,
                                     const DnGeTol& tol) const;
    // 40: offset in the plane of the normal; rangesA/rangesB (either may be null) receive the
    // ranges where the offset runs backwards.
    virtual DnGeImpCurve3d* offset(double distance, const DnGeVector3d& planeNormal, DnGeArray<double>* rangesA,
                                   DnGeArray<double>* rangesB, int joinKind, const DnGeTol& tol) const;
    // 41: the second object of the first "ExactOffsetCurve_Curve" link whose first object is
    // this curve, or null.
    virtual DnGeImpCurve3d* exactOffsetBaseCurve() const;
    // 42 to 49.
    virtual bool isOn(double param, const DnGeTol& tol) const;
    virtual bool isOn(const DnGePoint3d& point, double& param, const DnGeTol& tol) const;
    // 0 inside, 1 outside, 2 undecided (XY projection of a closed curve).
    virtual int isInside(const DnGePoint3d& point, bool& counterclockwise, const DnGeTol& tol) const;
    virtual bool hasPositiveOrientation() const;
    virtual double paramOf(const DnGePoint3d& point, const DnGeTol& tol) const;
    virtual bool isClosed(const DnGeTol& tol = gDnGeDefaultTol) const;
    virtual bool isPlanar(DnGeImpPlanarEnt& plane, const DnGeTol& tol) const;
    virtual bool isLinear(DnGeImpLinearEnt3d& line, const DnGeTol& tol) const;
    // 50.
    virtual bool isPeriodic(double& period, bool wholeCurve) const = 0;
    // 51, 52: arc length and the parameter at an arc length.
    virtual double length(double fromParam, double toParam, double tol) const;
    virtual double paramAtLength(double fromParam, double length, bool forward, double tol) const;
    // 53, 54: a new entity of the degenerate kind, or only its type code.
    virtual bool isDegenerate(DnGeImpEntity3d*& entity, const DnGeTol& tol) const = 0;
    virtual bool isDegenerate(int& typeCode, const DnGeTol& tol) const = 0;
    // 55: two new curves split at the parameter (null where there is no piece).
    virtual void getSplitCurves(double param, DnGeImpCurve3d*& piece1, DnGeImpCurve3d*& piece2) const = 0;
    // 56 to 60.
    virtual bool explode(DnGeArray<DnGeImpCurve3d*>& curves, DnGeArray<int>& ownerFlags,
                         const DnGeImpInterval* interval) const;
    virtual DnGePoint3d evalPoint(double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs) const;
    virtual DnGePoint3d evalPoint(double param) const;
    virtual DnGePoint3d evalPointBefore(double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs) const;
    virtual DnGePoint3d evalPointAfter(double param, int numDerivs, DnGeArray<DnGeVector3d>& derivs) const;
    // 61: signed area between the arc of a planar curve and its chord.
    virtual bool area(double fromParam, double toParam, double& area, const DnGeTol& tol) const;
    // 62: the point of this curve that projects to the given point of a projected curve.
    //
    virtual void liftProjectedPoint(const DnGeImpPointOnCurve3d& projected, const DnGeImpPlanarEnt& plane,
                                    const DnGeVector3d& direction, DnGeImpPointOnCurve3d& pointOnCurve,
                                    const DnGeTol& tol) const;
    // 63: bounding block over the interval in dimension 2 or 3; keepOriented false asks for
    // the axis-aligned box.
    virtual DnGeImpBoundBlock3d& boundBlock(DnGeImpBoundBlock3d& block, int dimension, const DnGeImpInterval& interval,
                                            bool keepOriented) const;
    // 64 to 66: intersections into the result list. intersectWith first hands the pair to the
    // other curve (the results' swapped flag keeps the caller's order), so that a class with
    // a closed form answers any pair it is part of; the generic answer is the overlap search,
    // then the intersection engine.
    virtual bool getSelfIntersections(const DnGeImpInterval& interval1, const DnGeImpInterval& interval2,
                                      const DnGeVector3d& planeNormal, DnGeCurveCurveIntResults& results,
                                      const DnGeTol& tol) const;
    virtual bool intersectWith(const DnGeImpCurve3d& curve, const DnGeVector3d& planeNormal,
                               DnGeCurveCurveIntResults& results, const DnGeTol& tol) const;
    virtual bool getOffsetSelfIntersections(DnGeCurveCurveIntResults& results, const DnGeVector3d& planeNormal,
                                            double distance, const DnGeTol& tol) const;
    // 67.
    virtual bool isCoincidentWith(const DnGeImpCurve3d& curve, bool& sameDirection, const DnGeTol& tol) const;
    // 68: adaptive samples of [fromParam, toParam] whose chords stay within chordTol, in
    // increasing order; the derivative arrays are filled only when given. The point-on-curve
    // is the caller's scratch object; its curve becomes this curve.
    virtual void getSamplePoints(double fromParam, double toParam, double chordTol, DnGeImpPointOnCurve3d& pointOnCurve,
                                 DnGeArray<DnGePoint3d>& points, DnGeArray<double>& params,
                                 DnGeArray<DnGeVector3d>* firstDerivs, DnGeArray<DnGeVector3d>* secondDerivs) const;
    // 69: fills the record's point and derivatives up to order at the record's parameter.
    virtual void evaluate(int order, DnGeCurveEvalRecord& record) const = 0;
    // 70: the point's parameter lies within the interval.
    virtual bool isWithinInterval(const DnGePoint3d& point, const DnGeTol& tol) const;

    // Generic algorithms shared by the curve classes ------------------------------------
    // Stores t and p in the record (its curve stays).
    static void setPointOnCurve(DnGeImpPointOnCurve3d& record, double t, const DnGePoint3d& p);
    // The point at the start (end) of the curve's interval; false when that end is unbounded.
    static bool hasStartPoint(const DnGeImpCurve3d& curve, DnGePoint3d& point);
    static bool hasEndPoint(const DnGeImpCurve3d& curve, DnGePoint3d& point);
    // Finishes an offset: fills the backward-running ranges (when both arrays are given) and,
    // when the base is closed and the offset is not, closes the gap with a circular arc into
    // a new composite curve, which is answered (the composite then holds the offset).
    static DnGeImpCurve3d* closeOffsetGap(const DnGeImpCurve3d& base, DnGeImpCurve3d* offsetCurve,
                                          DnGeArray<double>* rangesA, DnGeArray<double>* rangesB, const DnGeTol& tol);
    // The curve's bounding block over its own interval; a degenerate curve gets the box of
    // its bounded end points (an empty block when it has none).
    static void boundBlockOrPoints(const DnGeImpCurve3d& curve, DnGeImpBoundBlock3d& block, int dimension,
                                   bool keepOriented);
    // Bounded Newton refinement of the closest pair, from the records' parameters, within the
    // intervals (null: the curves' own; unbounded ends count as +-1e21).
    static void refineClosestPair(const DnGeImpCurve3d& curve1, const DnGeImpCurve3d& curve2,
                                  DnGeImpPointOnCurve3d& pointOnCurve1, DnGeImpPointOnCurve3d& pointOnCurve2,
                                  const DnGeImpInterval* interval1, const DnGeImpInterval* interval2,
                                  const DnGeTol& tol);
    // The parameter in [a, b] where the curve comes closest to the point as seen along the
    // unit direction (the zero vector: plain distance).
    static double minimizeProjectedDistance(const DnGeImpCurve3d& curve, const DnGePoint3d& point, double a, double b,
                                            const DnGeVector3d& direction, double tol);
    // The curve's projection onto the plane along its normal (null when the class has none).
    static DnGeImpEntity3d* projectOntoPlane(const DnGeImpCurve3d& curve, const DnGeImpPlanarEnt& plane,
                                             const DnGeTol& tol);
    // Adaptive samples of [a, b]: points, parameters and the derivatives asked for.
    static void augPolylineSamples(const DnGeImpCurve3d& curve, double a, double b, double chordTol,
                                   DnGeArray<DnGePoint3d>& points, DnGeArray<double>& params,
                                   DnGeArray<DnGeVector3d>* firstDerivs, DnGeArray<DnGeVector3d>* secondDerivs);
    // Closest points of the curve and a planar entity for a curve without a closed form; the
    // point on the entity is answered, the curve's goes out (NaN points when there is none).
    static DnGePoint3d closestPointToPlane(const DnGeImpCurve3d& curve, const DnGeImpPlanarEnt& plane,
                                           DnGePoint3d& pointOnCurve, const DnGeTol& tol);
    // Signed half-crossings of the ray from point (x, y) towards +x with the record's curve
    // over [t0, t1], whose 2-d samples are the run first..last of list; 11111 when the point
    // lies within tol of the curve.
    static int countCrossings(DnGeImpPointOnCurve3d& pointOnCurve, const DnGePoint3d& point, double t0, double t1,
                              DnGeSampleNodeList& list, int first, int last, double tol);
    // When the curves coincide, appends their shared parameter ranges as overlaps and the
    // touching ends as intersection points; true when the results hold anything afterwards.
    static bool findOverlaps(const DnGeImpCurve3d& curve1, const DnGeImpCurve3d& curve2,
                             DnGeCurveCurveIntResults& results, const DnGeTol& tol);
    // Projects each bounded end of one curve onto the other and keeps the closest pair; false
    // when neither curve has a bounded end.
    static bool closestPointsAtEnds(const DnGeImpCurve3d& curve1, const DnGeImpCurve3d& curve2, DnGePoint3d& point1,
                                    DnGePoint3d& point2, double& param1, double& param2, const DnGeTol& tol);
};

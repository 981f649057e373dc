#pragma once
// The library's closed-form curve: an arc of an ellipse in 3-d space, parametrised by angle,
// P(t) = center + majorRadius cos(theta) majorAxis + minorRadius sin(theta) minorAxis with
// theta = t + angleOffset. Circles are the same class (equal radii; a circle made as such may
// carry the stored code 11, 10 for its 2-d form). Arcs are plain value objects in the object
// model: made by their constructors or by other curves' operations (offset, projection, the
// generic bodies through the curve factories), owned by whoever made them, and every mutating
// operation ends with a notification so that linked dependents update.
//
// "major" and "minor" are positional names: nothing requires majorRadius >= minorRadius, and
// radii may be negative after scaleBy with a negative factor.

#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/kernel/DnGeCurveEvalRecord.h"

class DnGeImpEllipArc3d : public DnGeImpCurve3d {
public:
    // The unit circle in the XY plane over [0, 2 pi].
    DnGeImpEllipArc3d();
    DnGeImpEllipArc3d(const DnGeImpEllipArc3d& other);
    DnGeImpEllipArc3d(const DnGePoint3d& center, const DnGeVector3d& majorAxis, const DnGeVector3d& minorAxis,
                      double majorRadius, double minorRadius);
    DnGeImpEllipArc3d(const DnGePoint3d& center, const DnGeVector3d& majorAxis, const DnGeVector3d& minorAxis,
                      double majorRadius, double minorRadius, double startAngle, double endAngle);
    DnGeImpEllipArc3d& operator=(const DnGeImpEllipArc3d& other);
    ~DnGeImpEllipArc3d() override;

    // Radii stored as magnitudes, each axis normalised and negated for a negative radius; the
    // interval becomes [0, 2 pi] (or [startAngle, endAngle], whole turns added to the end while
    // the start exceeds it) and the angle offset 0.
    void set(const DnGePoint3d& center, const DnGeVector3d& majorAxis, const DnGeVector3d& minorAxis,
             double majorRadius, double minorRadius);
    void set(const DnGePoint3d& center, const DnGeVector3d& majorAxis, const DnGeVector3d& minorAxis,
             double majorRadius, double minorRadius, double startAngle, double endAngle);
    // Angles on the ellipse (the offset subtracted gives the parameters).
    void setAngles(double startAngle, double endAngle, bool notify);

    const DnGePoint3d& center() const { return m_center; }
    const DnGeVector3d& majorAxis() const { return m_majorAxis; }
    const DnGeVector3d& minorAxis() const { return m_minorAxis; }
    double majorRadius() const { return m_majorRadius; }
    double minorRadius() const { return m_minorRadius; }
    double startParam() const { return m_startParam; }
    double endParam() const { return m_endParam; }
    double angleOffset() const { return m_angleOffset; }
    DnGeVector3d normal() const { return m_majorAxis.crossProduct(m_minorAxis); }

    DnGePoint3d startPoint() const;
    DnGePoint3d endPoint() const;
    // A circle made as such (stored code 11), or radii that agree within the point tolerance.
    bool isCircular(const DnGeTol& tol = gDnGeDefaultTol) const;
    // The unbounded plane through the centre spanned by the two axes.
    void getPlane(DnGeImpPlanarEnt& plane) const;
    // Strictly inside the full ellipse, in its plane.
    bool isInsideFullEllipse(const DnGePoint3d& point, const DnGeTol& tol = gDnGeDefaultTol) const;

    // Angle routines. Each reduces by whole turns in one step, so huge angles cost no more than
    // small ones; a non-finite angle is left as it is (and shiftIntoRange answers false).
    // Into [-0.1, 2 pi - 0.1).
    static double normalizeAngle(double angle);
    // Shifts t by whole turns to the first value not below lower - tol, then down while above
    // upper + tol; answers whether t >= lower - tol. t keeps the shifted value either way.
    static bool shiftIntoRange(double lower, double upper, double& t, double tol);
    // Brings t into the arc's range by whole turns, or, when it falls in the gap outside the
    // arc, to the representative nearer to the arc.
    void fitToArc(double& t) const;

    // Entity operations.
    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override;
    DnGeImpEllipArc3d* copy(const DnGeImpObject* owner) const override;
    DnGeImpEllipArc3d* copy() const override;
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const override;
    // Exact for any affine matrix: afterwards P(t) equals matrix * (old P(t)).
    void transformBy(const DnGeMatrix3d& matrix) override;
    void scaleBy(double factor, const DnGePoint3d& center) override;
    void* createExternalObject() const override;

    // Curve operations.
    using DnGeImpCurve3d::closestPointTo;
    using DnGeImpCurve3d::evalPoint;
    using DnGeImpCurve3d::getClosestPointTo;
    using DnGeImpCurve3d::isDegenerate;
    using DnGeImpCurve3d::isOn;
    void attachAs2d(DnGeEntity2d* handle) override;
    void attachAs3d(DnGeEntity3d* handle) override;
    void getInterval(DnGeImpInterval& interval, DnGePoint3d& start, DnGePoint3d& end) const override;
    void getExtendedInterval(DnGeImpInterval& interval, bool extendBackward, bool extendForward) const override;
    void resetInterval() override;
    void setInterval(const DnGeImpInterval& interval, bool notify) override;
    void reverseParam() override;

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
    bool getSelfIntersections(const DnGeImpInterval& interval1, const DnGeImpInterval& interval2,
                              const DnGeVector3d& planeNormal, DnGeCurveCurveIntResults& results,
                              const DnGeTol& tol) const override;
    bool isCoincidentWith(const DnGeImpCurve3d& curve, bool& sameDirection, const DnGeTol& tol) const override;
    void getSamplePoints(double fromParam, double toParam, double chordTol, DnGeImpPointOnCurve3d& pointOnCurve,
                         DnGeArray<DnGePoint3d>& points, DnGeArray<double>& params,
                         DnGeArray<DnGeVector3d>* firstDerivs, DnGeArray<DnGeVector3d>* secondDerivs) const override;
    void evaluate(int order, DnGeCurveEvalRecord& record) const override;
    bool isWithinInterval(const DnGePoint3d& point, const DnGeTol& tol) const override;

    DnGePoint3d closestPointTo(const DnGePoint3d& point, const DnGeTol& tol) const override;
    void getClosestPointTo(const DnGeImpCurve3d& curve, DnGeImpPointOnCurve3d& pointOnThis,
                           DnGeImpPointOnCurve3d& pointOnOther, const DnGeTol& tol) const override;
    void getClosestPointTo(const DnGePoint3d& point, DnGeImpPointOnCurve3d& pointOnCurve,
                           const DnGeTol& tol) const override;
    bool getNormalPoint(const DnGePoint3d& point, DnGeImpPointOnCurve3d& pointOnCurve,
                        const DnGeTol& tol) const override;
    DnGeImpEntity3d* project(const DnGeImpPlanarEnt& plane, const DnGeVector3d& direction,
                             const DnGeTol& tol) const override;
    DnGeImpCurve3d* offset(double distance, const DnGeVector3d& planeNormal, DnGeArray<double>* rangesA,
                           DnGeArray<double>* rangesB, int joinKind, const DnGeTol& tol) const override;
    void liftProjectedPoint(const DnGeImpPointOnCurve3d& projected, const DnGeImpPlanarEnt& plane,
                            const DnGeVector3d& direction, DnGeImpPointOnCurve3d& pointOnCurve,
                            const DnGeTol& tol) const override;
    DnGeImpBoundBlock3d& boundBlock(DnGeImpBoundBlock3d& block, int dimension, const DnGeImpInterval& interval,
                                    bool keepOriented) const override;
    bool intersectWith(const DnGeImpCurve3d& curve, const DnGeVector3d& planeNormal, DnGeCurveCurveIntResults& results,
                       const DnGeTol& tol) const override;
    bool getOffsetSelfIntersections(DnGeCurveCurveIntResults& results, const DnGeVector3d& planeNormal, double distance,
                                    const DnGeTol& tol) const override;

    // Closed-form pieces of the operations above. Each fills count (0 to 2) points and says
    // whether the contact is tangential; the answer is count > 0.
    bool intersectPlane(const DnGeImpPlanarEnt& plane, int& count, DnGePoint3d& p1, DnGePoint3d& p2, bool& tangent,
                        const DnGeTol& tol) const;
    bool intersectLine(const DnGeImpLinearEnt3d& line, int& count, DnGePoint3d& p1, DnGePoint3d& p2, bool& tangent,
                       const DnGeTol& tol) const;
    bool intersectCircle(const DnGeImpEllipArc3d& other, int& count, DnGePoint3d& p1, DnGePoint3d& p2, bool& tangent,
                         const DnGeTol& tol) const;
    // The arc point that the projection maps onto point; false when no arc point does.
    bool liftPoint(const DnGePoint3d& point, const DnGeMatrix3d& projection, const DnGeVector3d& direction,
                   DnGeImpPointOnCurve3d& pointOnCurve, const DnGeTol& tol) const;
    void closestPointsToLine(const DnGeImpLinearEnt3d& line, DnGeImpPointOnCurve3d& pointOnThis,
                             DnGeImpPointOnCurve3d& pointOnLine, const DnGeTol& tol) const;
    void closestPointsToCircle(const DnGeImpEllipArc3d& other, DnGeImpPointOnCurve3d& pointOnThis,
                               DnGeImpPointOnCurve3d& pointOnOther, const DnGeTol& tol) const;

    // The Lagrange condition of the closest point to a point in the ellipse's frame (larger
    // radius first): f(lambda) = u A / (A + lambda)^2 + v B / (B + lambda)^2 - 1 with u, v the
    // squared coordinates of the point and A, B the squared radii. The context is the record.
    struct ClosestPointRecord {
        double u, v, a, b;
    };
    static double closestPointFunction(void* record, double lambda);

    // Registers the arc with the curve factories of the generic bodies.
    static void registerFactories();

private:
    friend class DnGeEllipEvalData;

    DnGePoint3d m_center;
    DnGeVector3d m_majorAxis{1.0, 0.0, 0.0};
    DnGeVector3d m_minorAxis{0.0, 1.0, 0.0};
    double m_minorRadius = 1.0;
    double m_majorRadius = 1.0;
    double m_startParam = 0.0;
    double m_endParam = 6.283185307179586;
    double m_angleOffset = 0.0;
};

// Evaluation cache of an arc in one record: a working copy of the arc under the record's
// transform, with its axes pre-multiplied by their radii, and the cosine and sine of the
// angle last evaluated (and the parameter they belong to).
class DnGeEllipEvalData : public DnGeEvaluatorDataCurve {
public:
    explicit DnGeEllipEvalData(const DnGeImpEllipArc3d& arc) : arc(arc) {}
    DnGeImpEllipArc3d arc;
    double cosine = 1.0;
    double sine = 0.0;
    double angleParam = 0.0;
    bool hasAngle = false;
};

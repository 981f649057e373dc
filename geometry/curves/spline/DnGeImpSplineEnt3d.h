#pragma once
// Abstract base of the piecewise curves defined by a knot vector and control points (the
// polyline and its augmented form derive from it). It answers what depends only on knots,
// control points and the parameter interval; evaluation, copying, projection, splitting and
// the degree belong to the subclass. Created by a subclass constructor with an empty knot
// vector, no control points and the interval [0, 0]; every mutation notifies the spline's
// dependents through its links. Used by one thread at a time.

#include <cstdint>

#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/curves/spline/DnGeKnotVector.h"

class DnGeImpSplineEnt3d : public DnGeImpCurve3d {
public:
    DnGeImpSplineEnt3d();
    DnGeImpSplineEnt3d(const DnGeImpSplineEnt3d& other);
    // Knots, control points, cached flags and interval; sends no notification.
    DnGeImpSplineEnt3d& operator=(const DnGeImpSplineEnt3d& other);
    ~DnGeImpSplineEnt3d() override;

    // Entity operations.
    bool isKindOf(int code, bool useStored) const override;
    // Same stored code, equal control points within tol and knots equal within 1e-16.
    bool isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const override;
    // Control points only; knots and cached flags stay.
    void transformBy(const DnGeMatrix3d& matrix) override;
    void translateBy(const DnGeVector3d& vector) override;

    // Curve operations.
    using DnGeImpCurve3d::isDegenerate;
    void getInterval(DnGeImpInterval& interval, DnGePoint3d& start, DnGePoint3d& end) const override;
    // With extendBackward the lower end is the knot range's start, with extendForward the
    // upper end its end.
    void getExtendedInterval(DnGeImpInterval& interval, bool extendBackward, bool extendForward) const override;
    void resetInterval() override;
    // Trimming a periodic spline away from its knot range clears its periodic flag for good.
    void setInterval(const DnGeImpInterval& interval, bool notify) override;
    // Mirrors the knots within their range and reverses the control points; the interval stays.
    void reverseParam() override;
    bool isClosed(const DnGeTol& tol = gDnGeDefaultTol) const override;
    // The best-fit plane or line of the control points goes out; a negative answer is cached
    // until a control point changes, for the tolerance it was found with and smaller ones.
    bool isPlanar(DnGeImpPlanarEnt& plane, const DnGeTol& tol) const override;
    bool isLinear(DnGeImpLinearEnt3d& line, const DnGeTol& tol) const override;
    bool isPeriodic(double& period, bool wholeCurve) const override;
    // A copy for a spline without knots or control points or with a stationary knot; a new
    // position for an interval that has shrunk to a point.
    bool isDegenerate(DnGeImpEntity3d*& entity, const DnGeTol& tol) const override;
    bool isDegenerate(int& typeCode, const DnGeTol& tol) const override;
    // The generic block, cut down (unless oriented) to the box of the control points that
    // govern the interval.
    DnGeImpBoundBlock3d& boundBlock(DnGeImpBoundBlock3d& block, int dimension, const DnGeImpInterval& interval,
                                    bool keepOriented) const override;
    // Degree 1: the point at fromParam, every vertex whose knot lies strictly between the two
    // parameters, and the point at toParam. Other degrees: the generic adaptive sampler.
    void getSamplePoints(double fromParam, double toParam, double chordTol, DnGeImpPointOnCurve3d& pointOnCurve,
                         DnGeArray<DnGePoint3d>& points, DnGeArray<double>& params,
                         DnGeArray<DnGeVector3d>* firstDerivs, DnGeArray<DnGeVector3d>* secondDerivs) const override;

    // Spline operations, in slot order after the curve's.
    virtual void resetIntervalToKnots();
    virtual int degree() const = 0;
    virtual int order() const;
    // degree - multiplicity of knot index, knots compared within tol.equalPoint() / order.
    virtual int continuityAtKnot(int index, const DnGeTol& tol) const;
    virtual double startParam() const;
    virtual double endParam() const;
    virtual DnGePoint3d startPoint() const;
    virtual DnGePoint3d endPoint() const;
    virtual double knotRangeStart() const;
    virtual double knotRangeEnd() const;
    virtual bool isPolyline() const = 0;
    // The origin for an index outside the control points.
    virtual DnGePoint3d controlPointAt(int index) const;
    // Ignores an index outside the control points.
    virtual void setControlPointAt(int index, const DnGePoint3d& point);
    virtual bool rebuildKnots() = 0;

    int numKnots() const { return m_knots.length(); }
    int numControlPoints() const { return m_controlPoints.length(); }
    // 0 for an index outside the knots.
    double knotAt(int index) const;
    const DnGeKnotVector& knots() const { return m_knots; }
    const DnGeArray<DnGePoint3d>& controlPoints() const { return m_controlPoints; }
    const DnGeImpInterval& interval() const { return m_interval; }
    void clearPeriodic();
    void invalidateShape();

protected:
    static constexpr std::uint8_t kPeriodic = 1u << 1;
    static constexpr std::uint8_t kColinear = 1u << 3;
    static constexpr std::uint8_t kCoplanar = 1u << 4;

    DnGeKnotVector& knotVector() { return m_knots; }
    DnGeArray<DnGePoint3d>& controlPointArray() { return m_controlPoints; }
    void setPeriodicFlag() { m_flags |= kPeriodic; }
    // Point and derivatives through a scratch evaluation record.
    DnGePoint3d pointAt(double t) const;
    DnGeVector3d derivAt(double t, int order) const;

private:
    DnGeKnotVector m_knots{gDnGeKnotTol};
    DnGeArray<DnGePoint3d> m_controlPoints{0, 8};
    mutable std::uint8_t m_flags = 0;
    mutable std::uint8_t m_knownFlags = 0;
    // Tolerances the cached colinear and coplanar answers were found with.
    mutable double m_colinearTol = 0.0;
    mutable double m_coplanarTol = 0.0;
    DnGeImpInterval m_interval{0.0, 0.0, kDnGeSplineIntervalTol};
};

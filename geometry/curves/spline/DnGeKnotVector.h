#pragma once
// Knot vector of a spline: non-decreasing parameter values with the tolerance under which two
// knots are one. A spline owns one by value and edits it in place (rebuilding, reversing);
// it answers the span, multiplicity and distinct-knot questions of evaluation and trimming.
// A plain value, used by one thread at a time.

#include "geometry/curves/spline/DnGeSplineConstants.h"
#include "geometry/kernel/DnGeArray.h"
#include "geometry/kernel/DnGePoint3d.h"

class DnGeInterval;

class DnGeKnotVector {
public:
    explicit DnGeKnotVector(double tolerance = gDnGeKnotTol);
    DnGeKnotVector(const DnGeKnotVector& other);
    ~DnGeKnotVector();
    // Knots and tolerance.
    DnGeKnotVector& operator=(const DnGeKnotVector& other);
    // The values only; the tolerance stays.
    DnGeKnotVector& operator=(const DnGeArray<double>& values);

    int length() const { return m_knots.length(); }
    bool isEmpty() const { return m_knots.isEmpty(); }
    // Sets the number of knots (new knots are 0); the length never exceeds what could be
    // allocated.
    DnGeKnotVector& setLength(int n);
    double operator[](int i) const { return m_knots[i]; }
    double& operator[](int i) { return m_knots[i]; }
    double first() const { return m_knots[0]; }
    double last() const { return m_knots.last(); }
    int append(double knot) { return m_knots.append(knot); }
    const DnGeArray<double>& values() const { return m_knots; }

    double tolerance() const { return m_tolerance; }
    void setTolerance(double tol) { m_tolerance = tol; }

    // Index i of the span [knot[i], knot[i + 1]] that holds t, searched over the spans that
    // a spline of this order uses; a t outside them gives the nearest end span. Writes the
    // span's range into span when given. -1 (span untouched) for an empty vector; a vector of
    // one knot answers 0 with the span [knot, knot].
    int findSpan(int order, double t, DnGeInterval* span = nullptr) const;
    int findSpan(int order, double t, DnGeInterval& span) const { return findSpan(order, t, &span); }
    // Number of consecutive knots around index i that lie strictly within the tolerance of
    // knot i (knot i itself included); 0 for an index outside the vector or a zero tolerance.
    int multiplicity(int i) const;
    // The knots with repeats removed (each knot compared with its predecessor); empty for an
    // empty vector.
    void getDistinctKnots(DnGeArray<double>& out) const;
    // Same length and every pair within this vector's tolerance.
    bool isEqualTo(const DnGeKnotVector& other) const;
    // Reverses the order and mirrors the knots within [first, last], which stays unchanged.
    DnGeKnotVector& reverse();

    // In-place reversal of plain arrays (knot values, control points).
    static void reverseArray(DnGeArray<double>& values);
    static void reverseArray(DnGeArray<DnGePoint3d>& points);

private:
    DnGeArray<double> m_knots{0, 8};
    double m_tolerance;
};

#pragma once
// A cone of directions in 2 or 3 dimensions: the non-negative combinations of its generators
// axis - edge_i and axis + edge_i (one edge: a wedge; two: a four-sided pyramid; none: the
// ray along the axis). An axis of length 0 is the empty cone, which bounds nothing; contains,
// containsLine and isDisjoint are asked of non-empty cones only.

#include "geometry/curves/numerics/NmMatrix.h"
#include "geometry/curves/numerics/NmVector.h"

class DnGeSampleNodeList;

class DnGeDirectionCone {
public:
    DnGeDirectionCone() = default;
    DnGeDirectionCone(int n, const double* axis, int edgeCount, const double* const* edges);

    // An all-zero axis, or generators that surround the origin, give the empty cone.
    void set(int n, const double* axis, int edgeCount, const double* const* edges);
    void clear();

    bool isEmpty() const { return m_axis.size() == 0; }
    const NmVector& axis() const { return m_axis; }
    int edgeCount() const { return m_edgeCount; }
    const NmVector& edge(int i) const { return m_edges[i]; }

    void transform(const NmMatrix& m);
    bool contains(const double* direction, double tol) const;
    // The direction or its negation lies in the cone.
    bool containsLine(const double* direction, double tol) const;
    // No non-zero direction lies in both cones.
    static bool isDisjoint(const DnGeDirectionCone& a, const DnGeDirectionCone& b, double tol);
    // a shares no direction with b nor with b's negation; false when either is empty.
    static bool isLineDisjoint(const DnGeDirectionCone& a, const DnGeDirectionCone& b, double tol);
    static DnGeDirectionCone negated(const DnGeDirectionCone& cone);
    // The widest angle between a pair of generators, in radians; 0 without edges.
    double openingAngle() const;

    // The cone of the unit tangents of the run first..last (records of width 2n: position,
    // then tangent). False with out untouched when the eigen solve fails; false with an empty
    // cone when the tangents spread over (almost) a half-space; otherwise true when every
    // tangent pointed into the first one's half-space and false when some had to be flipped
    // (the cone then bounds the tangents up to sign).
    static bool fromSamples(const DnGeSampleNodeList& list, int n, int first, int last, DnGeDirectionCone& out);

private:
    NmVector m_axis;
    int m_edgeCount = 0;
    NmVector m_edges[2];
};

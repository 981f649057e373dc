#pragma once
// Refinement of a start guess x = (s, t) for two curve pieces into a common point: a Newton
// iteration on the parameter pair, bounded by the pieces' intervals, that matches positions
// (first order) or positions and speed-scaled tangents (second order), and falls back to a
// bounded minimisation of the squared distance when it bounces between the ends of a range.
// The subdivision calls it with points-on-curve that evaluate in its working frame; the
// second partner may be the straight segment A + t (B - A), t in [0, 1]. Everything lives
// for one call; the points-on-curve are the caller's scratch objects.

#include "geometry/curves/numerics/NmVector.h"
#include "geometry/kernel/DnGeInterval.h"

class DnGeImpPointOnCurve3d;

// The two partners of a refinement. With a segment, curve2 is null (or ignored) and A, B hold
// its end points; otherwise A and B are empty.
struct DnGeRefinePair {
    DnGeImpPointOnCurve3d* curve1 = nullptr;
    DnGeImpPointOnCurve3d* curve2 = nullptr;
    int n = 3;
    bool isSegment = false;
    NmVector A;
    NmVector B;
    DnGeImpInterval interval1{1e-12};
    DnGeImpInterval interval2{1e-12};
};

// First-order refinement, then a second-order pass on a copy that replaces x when it
// succeeds. False when the first-order pass fails.
bool refineParams(const DnGeRefinePair& pair, NmVector& x, double tol);
bool refineParamsFirstOrder(const DnGeRefinePair& pair, NmVector& x, double tol);
// The bounded Newton iteration of the given order (1 or 2). False at once for a start outside
// the bounds; x is left where the iteration stopped.
bool newtonRefine(const DnGeRefinePair& pair, int order, NmVector& x, double tol);
// The correction of one step from the jets (point, first and, for order 2, second
// derivative) of both partners.
void newtonStep(int order, const NmVector* jet1, const NmVector* jet2, NmVector& delta);
// Bounded conjugate-gradient minimisation of the squared distance from x; true when the
// minimum distance is below tol.
bool minimizeDistance(const DnGeRefinePair& pair, NmVector& x, double tol);

// Objective and gradient of minimizeDistance over a DnGeRefinePair context: the squared
// distance between the partners' points at (x[0], x[1]) in the first n coordinates.
double squaredDistance(void* pair, const NmVector& x);
NmVector squaredDistanceGradient(void* pair, const NmVector& x);

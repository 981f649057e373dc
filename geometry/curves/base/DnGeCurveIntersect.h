#pragma once
// The pieces the curve intersection operations share: the plane that holds two curves, the
// end parameters and end snapping behind the overlap search, the joining of two consecutive
// curves at their intersection (used by composite curves), and the filter that keeps
// candidate points inside both curves' intervals. The overlap search itself is
// DnGeImpCurve3d::findOverlaps; the numerical search is the intersection engine.

#include "geometry/kernel/DnGeArray.h"
#include "geometry/kernel/DnGePoint3d.h"
#include "geometry/kernel/DnGeTol.h"
#include "geometry/kernel/DnGeVector3d.h"

class DnGeImpCurve3d;
class DnGeImpPlanarEnt;

// The plane of two 2-d curves is the XY plane; otherwise it comes from the curves' lines and
// planes. Two lines share a plane when their normalised skew distance is below the point
// tolerance; parallel lines always do.
bool commonPlane(const DnGeImpCurve3d& curve1, const DnGeImpCurve3d& curve2, DnGeImpPlanarEnt& plane,
                 const DnGeTol& tol);

// The parameters on curve1 of curve2's start and end points (snapped onto curve1's ends);
// an unbounded end of curve2 gives -1e50 or 1e50, in curve1's sense when sameDirection.
void endParamsOnCurve(const DnGeImpCurve3d& curve1, const DnGeImpCurve3d& curve2, bool sameDirection,
                      double& startParam, double& endParam, const DnGeTol& tol);
// Moves a parameter of curve1 that lies on one of its ends exactly onto that end; on a closed
// curve the tangents of both curves decide which end (atStart: otherParam is curve2's start).
void snapToEnd(const DnGeImpCurve3d& curve1, const DnGeImpCurve3d& curve2, double& param, double otherParam,
               bool atStart, const DnGeTol& tol);

// Moves the joint of consecutive curves to their intersection nearest the parameters s (on
// curve1, after which curve1 ends) and t (on curve2, before which curve2 starts): curve1's
// interval then ends and curve2's begins there. False when there is no such intersection.
bool joinAtIntersection(DnGeImpCurve3d& curve1, DnGeImpCurve3d& curve2, double s, double t,
                        const DnGeVector3d& planeNormal, const DnGeTol& tol);

// Keeps the pairs (points1[i], points2[i]) whose points lie within their curves' intervals;
// the others are removed from both arrays and count is lowered.
void keepPointsWithinIntervals(const DnGeImpCurve3d& curve1, const DnGeImpCurve3d& curve2, int& count,
                               DnGeArray<DnGePoint3d>& points1, DnGeArray<DnGePoint3d>& points2, const DnGeTol& tol);
// The same with one array of points that both curves must hold.
void keepPointsWithinIntervals(const DnGeImpCurve3d& curve1, const DnGeImpCurve3d& curve2, int& count,
                               DnGeArray<DnGePoint3d>& points, const DnGeTol& tol);
// curve's isWithinInterval, as a plain function.
bool isPointWithinInterval(const DnGeImpCurve3d& curve, const DnGePoint3d& point, const DnGeTol& tol);

#pragma once
// The numerical curve-curve intersection: the generic answer for two curves (or a curve and
// itself) that have no closed-form intersection. An entry point chooses a working frame (the
// 2-d frame of the curves' common plane, else 3-d), finds or builds each curve's sample data
// with its box tree, lets the subdivision and the parameter refinement produce candidate
// parameter pairs, and writes each new candidate into the result list, classified by
// classifyContact when the curves are coplanar. Both entry points clear the results first.
//
// Everything lives for one call, except sample data while the process-wide caching switch is
// on: that is then linked to its curve and kept until the curve changes. Results depend on
// the inputs alone (same points, same order, whatever thread runs the call).

#include <cstdint>

#include "geometry/kernel/DnGeInterval.h"
#include "geometry/kernel/DnGeMatrix3d.h"
#include "geometry/kernel/DnGeTol.h"
#include "geometry/kernel/DnGeVector3d.h"

class DnGeCurveCurveIntResults;
class DnGeCurveSampleData;
class DnGeImpCurve3d;
class DnGeImpPointOnCurve3d;
struct DnGeSubdivisionStats;

// The intersections of curve1 over interval1 with curve2 over interval2 (the curves may be one
// curve). True when the subdivision produced a candidate, even one that was already known.
bool intersectCurveCurve(const DnGeImpCurve3d& curve1, const DnGeImpCurve3d& curve2, const DnGeImpInterval& interval1,
                         const DnGeImpInterval& interval2, const DnGeVector3d& planeNormal,
                         DnGeCurveCurveIntResults& results, const DnGeTol& tol, DnGeSubdivisionStats* stats = nullptr);

// The self-intersections of the curve over the interval; a periodic curve over one period
// does not report the joint where it closes. True when a candidate remains.
bool selfIntersectCurve(const DnGeImpCurve3d& curve, const DnGeImpInterval& interval, const DnGeVector3d& planeNormal,
                        DnGeCurveCurveIntResults& results, const DnGeTol& tol, DnGeSubdivisionStats* stats = nullptr);

// The kind of the contact of A and B at the two points' current parameters: 8 or 4 for a
// crossing whose tangent cross product tA x tB points along or not along the normal; for a
// tangent contact 32 when A bends more to the left than B, 16 when B does; 2 when a
// derivative vanishes there or the signed curvatures agree within 1e-10. The engine stores
// classifyContact (curve 2, curve 1) for curve 1 and classifyContact (curve 1, curve 2) for
// curve 2.
int classifyContact(const DnGeImpPointOnCurve3d& pointOnCurveA, const DnGeImpPointOnCurve3d& pointOnCurveB,
                    const DnGeVector3d& planeNormal, const DnGeTol& tol);

// Some intersection of the results lies at the point (within tol) with parameters within
// 1e-6 of s and t.
bool isKnownIntersection(const DnGePoint3d& point, double s, double t, const DnGeCurveCurveIntResults& results,
                         const DnGeTol& tol);

// The curve's sample data for the interval in dimension n and the frame: a linked one whose
// root interval equals the interval (re-expressed when its frame or dimension differ), else
// new sample data, linked to the curve while caching is on. owned tells whether the caller
// must delete it (it was made for this call only). Null when memory runs out.
DnGeCurveSampleData* getSampleData(DnGeImpPointOnCurve3d& pointOnCurve, const DnGeImpInterval& interval, int n,
                                   const DnGeMatrix3d& matrix, double level, bool& owned);
// Maps the samples, boxes and cones of the sample data into the frame matrix with the level
// and dimension.
void reprojectSampleData(DnGeCurveSampleData& sampleData, const DnGeMatrix3d& matrix, double level, int n);

// The process-wide caching switch (0 at load; no operation of the library sets it).
void setSampleDataCaching(std::uint16_t value);
std::uint16_t sampleDataCaching();

#pragma once
// Boxes around runs of curve samples in 2 or 3 dimensions, and the sampler that fills and
// refines such runs for the intersection engine and the curve bounding block.
//
// DnGeSampleBox has three forms: axis-aligned (upper non-empty: lower <= x <= upper), a
// parallelepiped (upper empty, numAxes >= 1: lower + sum t_j axes[j], t_j in [0, 1]) and a
// point (upper empty, no axes). Sizes are not tested: callers pass points of the box's
// dimension.

#include "geometry/curves/numerics/NmMatrix.h"
#include "geometry/curves/numerics/NmVector.h"

class DnGeImpPointOnCurve3d;
class DnGeSampleNodeList;

class DnGeSampleBox {
public:
    DnGeSampleBox() = default;
    DnGeSampleBox(int n, const double* base, int numAxes, const double* const* axisData);
    DnGeSampleBox(const DnGeSampleBox& other);
    DnGeSampleBox& operator=(const DnGeSampleBox& other);
    ~DnGeSampleBox();

    // Axis-aligned box of two corners (in any order).
    DnGeSampleBox& set(int n, const NmVector& a, const NmVector& b);
    // The point box (upper is left as it is).
    DnGeSampleBox& set(int n, const NmVector& point);
    // Parallelepiped at base spanned by numAxes axes of n doubles each.
    DnGeSampleBox& set(int n, const double* base, int numAxes, const double* const* axisData);
    DnGeSampleBox& set(int n, const NmVector& base, int numAxes, const NmVector* axes);
    // set(size of box's lower, box's lower, k, edges).
    DnGeSampleBox& setFromAxes(const DnGeSampleBox& box, int k, const NmVector* edges);

    bool isAxisAligned() const { return m_upper.size() > 0; }
    bool isPoint() const { return m_upper.size() == 0 && m_numAxes == 0; }
    const NmVector& lower() const { return m_lower; }
    const NmVector& upper() const { return m_upper; }
    int numAxes() const { return m_numAxes; }
    const NmVector& axis(int j) const { return m_axes[j]; }
    int dimension() const { return m_lower.size(); }

    // Corners (axis-aligned) or base and axes mapped by m; vectors take m's row count.
    void transform(const NmMatrix& m);
    void translate(const NmVector& v);
    // Axis-aligned: exact comparisons; otherwise a feasibility search with tol.
    bool contains(const NmVector& point, double tol) const;
    // In the box, or below it along the first coordinate.
    bool containsOrBelow(const NmVector& point, double tol) const;
    // The two boxes cannot meet.
    static bool isDisjoint(const DnGeSampleBox& a, const DnGeSampleBox& b, double tol);

private:
    bool setAxes(int numAxes);
    void releaseAxes();

    NmVector m_lower;
    NmVector m_upper;
    int m_numAxes = 0;
    NmVector* m_axes = nullptr;
};

// Samples [t0, t1] of the point-on-curve's curve into list as records of width 2n (point,
// then tangent). An empty list gets nine uniform samples (first = 0, last = tail, middle the
// fifth); a run first..last of evenly spaced samples gets the midpoint of each gap, and
// middle the node that lay halfway along it.
void sampleInterval(DnGeImpPointOnCurve3d& pointOnCurve, double t0, double t1, int n, DnGeSampleNodeList& list,
                    int& first, int& last, int& middle);

// Oriented box around the run first..last (h: the parameter step between samples), grown by
// the fraction inflation of each edge at both ends. False, with box unchanged, when the eigen
// solve fails, when a tangent-extended side grows the box by more than an eighth of the
// samples' extent, or when the samples span fewer axes than their tangents leave along (both
// tests at most 1000 samples; the caller then refines and tries again), or when memory runs
// out.
bool fitSampleBox(const DnGeSampleNodeList& list, int n, int first, int last, double h, DnGeSampleBox& box,
                  double inflation);

// Refinements a caller may spend on a run whose box fit keeps failing (an eigen solve that
// fails on non-finite samples never succeeds, however dense the samples).
inline constexpr int kDnGeMaxBoxRefinements = 12;

// The fit-and-refine loop of the box users: fits the run first..last of the samples of
// [t0, t1] (refining a run of fewer than five samples first), and after each failed fit refines
// the run once and tries again, at most maxRefinements times. False, with box unchanged, when
// no fit succeeded within the bound.
bool fitSampleBoxRefining(DnGeImpPointOnCurve3d& pointOnCurve, double t0, double t1, int n, DnGeSampleNodeList& list,
                          int& first, int& last, int& middle, DnGeSampleBox& box, double inflation,
                          int maxRefinements = kDnGeMaxBoxRefinements);

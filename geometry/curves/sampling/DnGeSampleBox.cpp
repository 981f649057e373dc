/*
 * Builds boxes around runs of curve samples and answers containment and separation queries on
 * them. sampleInterval fills a node list with point-and-tangent records or halves the gaps of an
 * existing run, fitSampleBox derives an oriented box from such a run, and fitSampleBoxRefining
 * alternates the two until a fit is accepted or refining stops helping. Axis-aligned boxes are
 * compared coordinate by coordinate, while queries on parallelepipeds are written as linear
 * systems and handed to findFeasibleTableau. Whether m_upper is empty decides which of the two
 * paths a box takes.
 */
#include "geometry/curves/sampling/DnGeSampleBox.h"

#include <cmath>
#include <initializer_list>
#include <new>

#include "geometry/curves/numerics/NmIntVector.h"
#include "geometry/curves/numerics/NmLinearAlgebra.h"
#include "geometry/curves/numerics/NmTableau.h"
#include "geometry/curves/sampling/DnGeSampleNodeList.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"

DnGeSampleBox::DnGeSampleBox(int n, const double* base, int numAxes, const double* const* axisData)
{
    set(n, base, numAxes, axisData);
}

DnGeSampleBox::DnGeSampleBox(const DnGeSampleBox& other) : m_lower(other.m_lower), m_upper(other.m_upper)
{
    if (setAxes(other.m_numAxes)) {
        for (int j = 0; j < m_numAxes; ++j)
            m_axes[j] = other.m_axes[j];
    }
}

DnGeSampleBox& DnGeSampleBox::operator=(const DnGeSampleBox& other)
{
    // Without this test setAxes would free the very axes that are about to be copied.
    if (this == &other)
        return *this;
    m_lower = other.m_lower;
    m_upper = other.m_upper;
    if (setAxes(other.m_numAxes)) {
        for (int j = 0; j < m_numAxes; ++j)
            m_axes[j] = other.m_axes[j];
    }
    return *this;
}

DnGeSampleBox::~DnGeSampleBox() { releaseAxes(); }

void DnGeSampleBox::releaseAxes()
{
    delete[] m_axes;
    m_axes = nullptr;
    m_numAxes = 0;
}

// The count is set only after the allocation succeeds, so m_numAxes never exceeds the array. Old
// axes are freed first, so data passed on to the setters must not point into this box's own axes.
bool DnGeSampleBox::setAxes(int numAxes)
{
    releaseAxes();
    if (numAxes <= 0)
        return true;
    m_axes = new (std::nothrow) NmVector[static_cast<std::size_t>(numAxes)];
    if (m_axes == nullptr)
        return false;
    m_numAxes = numAxes;
    return true;
}

// The corner a must not be this box's m_lower: m_lower[i] is overwritten before a[i] is read again
// for the maximum. Any earlier axes are dropped.
DnGeSampleBox& DnGeSampleBox::set(int n, const NmVector& a, const NmVector& b)
{
    m_lower.resize(n);
    m_upper.resize(n);
    for (int i = 0; i < n; ++i) {
        m_lower[i] = std::fmin(a[i], b[i]);
        m_upper[i] = std::fmax(a[i], b[i]);
    }
    releaseAxes();
    return *this;
}

DnGeSampleBox& DnGeSampleBox::set(int n, const NmVector& point)
{
    m_lower = NmVector(n, point.data());
    releaseAxes();
    return *this;
}

DnGeSampleBox& DnGeSampleBox::set(int n, const double* base, int numAxes, const double* const* axisData)
{
    m_lower = NmVector(n, base);
    // Emptying m_upper is what switches the box out of the axis-aligned form.
    m_upper.resize(0);
    if (setAxes(numAxes)) {
        for (int j = 0; j < m_numAxes; ++j)
            m_axes[j] = NmVector(n, axisData[j]);
    }
    return *this;
}

DnGeSampleBox& DnGeSampleBox::set(int n, const NmVector& base, int numAxes, const NmVector* axes)
{
    m_lower = NmVector(n, base.data());
    m_upper.resize(0);
    if (setAxes(numAxes)) {
        for (int j = 0; j < m_numAxes; ++j)
            m_axes[j] = NmVector(n, axes[j].data());
    }
    return *this;
}

DnGeSampleBox& DnGeSampleBox::setFromAxes(const DnGeSampleBox& box, int k, const NmVector* edges)
{
    // A copy, because box may be the object being set, whose m_lower is about to be overwritten.
    const NmVector base = box.m_lower;
    return set(base.size(), base, k, edges);
}

void DnGeSampleBox::transform(const NmMatrix& m)
{
    if (isAxisAligned()) {
        NmVector a = m * m_lower;
        // The mapped corners go through set() to be sorted again: a scale of -1 turns the range
        // 1..2 into -1 and -2, which is stored as -2..-1.
        NmVector b = m * m_upper;
        set(a.size(), a, b);
        return;
    }
    m_lower = m * m_lower;
    for (int j = 0; j < m_numAxes; ++j)
        m_axes[j] = m * m_axes[j];
}

void DnGeSampleBox::translate(const NmVector& v)
{
    // Axes are directions, so an offset moves only the base.
    m_lower += v;
    if (isAxisAligned())
        m_upper += v;
}

namespace {

// The tableau of "p = lower + sum t_j axes[j] (- s along the first coordinate), 0 <= t_j <= 1".
bool parallelepipedFeasible(const DnGeSampleBox& box, const NmVector& p, double tol, bool below)
{
    // The first n rows state the coordinate equations sum t_j axes[j] = p - lower, and the next k
    // rows the limits t_j <= 1. With lower (1, 1), axes (2, 0) and (0, 4) and p (2, 3), b is (1,
    // 2, 1, 1) and t = (0.5, 0.5) solves it, so p is inside.
    const int n = box.dimension();
    const int k = box.numAxes();
    const int cols = k + (below ? 1 : 0);
    NmMatrix t(n + k, cols);
    NmVector b(n + k);
    NmIntVector rowLabels(n + k);
    NmIntVector colLabels(cols, 3);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < k; ++j)
            t(i, j) = box.axis(j)[i];
        b[i] = p[i] - box.lower()[i];
        rowLabels[i] = 0;
    }
    // The extra unknown s lowers the first coordinate only. It gets no limit row, so p may lie any
    // distance below the box.
    if (below)
        t(0, k) = -1.0;
    for (int j = 0; j < k; ++j) {
        t(n + j, j) = 1.0;
        b[n + j] = 1.0;
        rowLabels[n + j] = 1;
    }
    return findFeasibleTableau(t, b, rowLabels, colLabels, tol);
}

} // namespace

bool DnGeSampleBox::contains(const NmVector& p, double tol) const
{
    if (isAxisAligned()) {
        for (int i = 0; i < m_upper.size(); ++i) {
            // Written as a negated test so that a NaN coordinate counts as outside.
            if (!(m_lower[i] <= p[i] && p[i] <= m_upper[i]))
                return false;
        }
        return true;
    }
    return parallelepipedFeasible(*this, p, tol, false);
}

bool DnGeSampleBox::containsOrBelow(const NmVector& p, double tol) const
{
    if (isAxisAligned()) {
        if (!(p[0] <= m_upper[0]))
            return false;
        // Coordinate 0 has already been tested against its upper bound alone, so the full range
        // test starts at 1.
        for (int i = 1; i < m_upper.size(); ++i) {
            if (!(m_lower[i] <= p[i] && p[i] <= m_upper[i]))
                return false;
        }
        return true;
    }
    return parallelepipedFeasible(*this, p, tol, true);
}

namespace {

// The axis-aligned box as a parallelepiped with one edge per coordinate.
DnGeSampleBox asParallelepiped(const DnGeSampleBox& box)
{
    const int n = box.dimension();
    NmVector edges[3];
    NmVector* heap = nullptr;
    NmVector* e = edges;
    if (n > 3) {
        heap = new (std::nothrow) NmVector[static_cast<std::size_t>(n)];
        if (heap == nullptr)
            return box;
        e = heap;
    }
    for (int i = 0; i < n; ++i) {
        e[i] = NmVector(n);
        // Edge i carries the width along coordinate i: corners (1, 2) and (4, 7) give the base (1,
        // 2) with edges (3, 0) and (0, 5).
        e[i][i] = box.upper()[i] - box.lower()[i];
    }
    DnGeSampleBox result;
    result.setFromAxes(box, n, e);
    delete[] heap;
    return result;
}

} // namespace

// Mixed pairs are first brought to a common form: an axis-aligned box is rewritten as a
// parallelepiped and the call repeated, and a point is tested with contains(). Two parallelepipeds
// are left for the joint system at the end.
bool DnGeSampleBox::isDisjoint(const DnGeSampleBox& a, const DnGeSampleBox& b, double tol)
{
    if (a.isAxisAligned() && b.isAxisAligned()) {
        for (int i = 0; i < a.m_upper.size() && i < b.m_upper.size(); ++i) {
            // Strict comparisons, so boxes that merely touch are not disjoint; tol plays no part
            // here.
            if (b.m_lower[i] > a.m_upper[i] || a.m_lower[i] > b.m_upper[i])
                return true;
        }
        return false;
    }
    if (a.isAxisAligned())
        return isDisjoint(asParallelepiped(a), b, tol);
    if (b.isAxisAligned())
        return isDisjoint(a, asParallelepiped(b), tol);
    if (a.isPoint() && b.isPoint())
        return (a.m_lower - b.m_lower).maxAbs() > tol;
    if (b.isPoint())
        return !a.contains(b.m_lower, tol);
    if (a.isPoint())
        return !b.contains(a.m_lower, tol);
    // A common point satisfies a.lower + sum s_j a_j = b.lower + sum u_l b_l, which is why b's
    // axes enter negated and the right side is b.lower - a.lower. Along one coordinate, base 0
    // with edge 2 against base 3 with edge 1 needs 2s - u = 3, which s, u in [0, 1] cannot reach,
    // so the boxes are disjoint.
    const int n = a.dimension();
    const int ka = a.m_numAxes;
    const int kb = b.m_numAxes;
    const int k = ka + kb;
    NmMatrix t(n + k, k);
    NmVector rhs(n + k);
    NmIntVector rowLabels(n + k);
    NmIntVector colLabels(k, 3);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < ka; ++j)
            t(i, j) = a.m_axes[j][i];
        for (int l = 0; l < kb; ++l)
            t(i, ka + l) = -b.m_axes[l][i];
        rhs[i] = b.m_lower[i] - a.m_lower[i];
        rowLabels[i] = 0;
    }
    for (int j = 0; j < k; ++j) {
        t(n + j, j) = 1.0;
        rhs[n + j] = 1.0;
        rowLabels[n + j] = 1;
    }
    return !findFeasibleTableau(t, rhs, rowLabels, colLabels, tol);
}

// Sampler -----------------------------------------------------------------------------------

namespace {

NmVector sampleRecord(DnGeImpPointOnCurve3d& poc, double t, int n)
{
    // This call must come first: point() and deriv(2) take no parameter and refer to the
    // evaluation at t. The tangent is not normalised, because fitSampleBox multiplies it by the
    // parameter step to get a distance.
    DnGeVector3d tangent = poc.deriv(1, t);
    const DnGePoint3d p = poc.point();
    if (tangent.length() < 1e-12)
        tangent = poc.deriv(2);
    if (tangent.length() < 1e-12)
        tangent = DnGeVector3d::kXAxis;
    NmVector r(2 * n);
    for (int i = 0; i < n; ++i) {
        r[i] = p[i];
        r[n + i] = tangent[i];
    }
    return r;
}

} // namespace

void sampleInterval(DnGeImpPointOnCurve3d& poc, double t0, double t1, int n, DnGeSampleNodeList& list, int& first,
                    int& last, int& middle)
{
    if (list.count() == 0) {
        // Eight equal steps give nine samples: on [0, 4] h is 0.5, and the sample i = 4 lies at t
        // = 2, the middle.
        const double h = (t1 - t0) * 0.125;
        double t = t0;
        for (int i = 0; i < 9; ++i) {
            if (!list.append(sampleRecord(poc, t, n)))
                break;
            if (i == 4)
                middle = list.current();
            t += h;
        }
        first = 0;
        last = list.tail();
        return;
    }
    // The number of gaps, one less than the number of nodes. Nine nodes have 8 gaps, so 8
    // midpoints are added and the run grows to 17 nodes.
    const int g = list.countBetween(first, last) - 1;
    double h = t1 - t0;
    if (g > 1)
        h /= g;
    list.setCurrent(first);
    // Steps this small are not split further. The list stays as it was, which fitSampleBoxRefining
    // recognises by the unchanged count.
    if (std::fabs(h) < 1e-12 * 0.0001)
        return;
    double t = t0 + h * 0.5;
    if (!(t < t1))
        return;
    // One midpoint per gap: the count bounds the loop where accumulated steps fall short of t1.
    for (int k = 0; k < g;) {
        if (!list.insertAfterCurrent(sampleRecord(poc, t, n)))
            return;
        // The insertion made the new midpoint current; this steps on to the old node that closes
        // the gap, so the next midpoint lands in the next gap.
        list.advance();
        ++k;
        // With 8 gaps, k == 4 is reached on the old node at t0 + 4h, halfway along the run. A
        // single gap never matches, and middle keeps its value.
        if (k == g / 2)
            middle = list.current();
        t += h;
        if (!(t < t1))
            break;
    }
}

// The box axes are the eigenvectors of the samples' scatter about their mean. Samples are
// projected on each axis, the ranges are widened where the curve may bulge between samples, and a
// range that widens too much rejects the fit as too coarsely sampled. Records must hold at least
// 2n values, the point before the tangent.
bool fitSampleBox(const DnGeSampleNodeList& list, int n, int first, int last, double h, DnGeSampleBox& box,
                  double inflation)
{
    if (n < 1 || n > 3)
        return false;
    const int m = list.countBetween(first, last);
    auto walk = [&](auto&& visit) {
        int i = first;
        for (int step = 0; step < m && i >= 0; ++step) {
            visit(i, list.recordAt(i));
            i = list.nextOf(i);
        }
    };
    double mean[3] = {0.0, 0.0, 0.0};
    walk([&](int, const double* r) {
        for (int c = 0; c < n; ++c)
            mean[c] += r[c];
    });
    for (int c = 0; c < n; ++c)
        mean[c] /= m;
    // The sums are not divided by m: only the eigenvectors and the ratios between eigenvalues are
    // used.
    NmMatrix s(n, n);
    walk([&](int, const double* r) {
        for (int a = 0; a < n; ++a) {
            for (int b = 0; b < n; ++b)
                s(a, b) += (r[a] - mean[a]) * (r[b] - mean[b]);
        }
    });
    NmVector values;
    if (!symmetricEigen(s, values))
        return false;
    // Eigenvalues below this share of the largest are rounding noise of a flat run: they
    // span no axis (a zero-width box side instead of a noise-wide one).
    double largest = 0.0;
    for (int j = 0; j < n; ++j)
        largest = std::fmax(largest, values[j]);
    // Eigenvalues are squared lengths, so a share of 1e-24 corresponds to a width of about 1e-12
    // of the longest extent.
    const double noise = largest * 1e-24;
    NmVector axes[3];
    int k = 0;
    for (int j = 0; j < n; ++j) {
        // Kept axes are packed to the front, so an index below k is not the index of the
        // eigenvalue.
        if (values[j] > noise)
            axes[k++] = s.getColumn(j);
    }
    NmVector m0(n, mean);
    // Samples that happen to line up (a sine sampled at its zeros, a loop sampled once per
    // turn) span fewer axes than the curve: no sample is extreme across them, so the tangent
    // test below cannot see the curve leave. Reaching two steps along every tangent must then
    // stay within the growth slack across the missing axes, or the run is refined.
    // A stationary curve's samples carry the fallback tangent (1, 0, 0) the sampler gives
    // where every derivative vanishes: that is no direction the curve takes.
    bool stationary = k == 0;
    walk([&](int, const double* r) {
        for (int c = 0; c < n; ++c)
            stationary = stationary && r[n + c] == (c == 0 ? 1.0 : 0.0);
    });
    if (k < n && m <= 1000 && !stationary) {
        for (int j = 0; j < n; ++j) {
            if (values[j] > noise)
                continue;
            const NmVector across = s.getColumn(j);
            bool leaves = false;
            walk([&](int, const double* r) {
                double q = 0.0;
                for (int c = 0; c < n; ++c)
                    q += across[c] * r[n + c];
                // For the curve (t, sin t) sampled at 0, pi and 2 pi, the points lie on a line but
                // the tangents are (1, 1) and (1, -1). With h = pi the reach across the line is
                // about 6.28, so the run is refined.
                if (std::fabs(2.0 * h * q) > 1e-12)
                    leaves = true;
            });
            if (leaves)
                return false;
        }
    }
    if (k == 0) {
        // With no axes and an empty upper corner the box takes its point form, placed at the mean.
        box.set(n, m0.data(), 0, nullptr);
        return true;
    }
    double lo[3], hi[3], sampleLo[3], sampleHi[3];
    int loNode[3], hiNode[3];
    auto project = [&](int axis, const double* p) {
        double q = 0.0;
        for (int c = 0; c < n; ++c)
            q += axes[axis][c] * (p[c] - mean[c]);
        return q;
    };
    for (int a = 0; a < k; ++a) {
        lo[a] = hi[a] = project(a, list.recordAt(first));
        loNode[a] = hiNode[a] = first;
    }
    walk([&](int i, const double* r) {
        if (i == first)
            return;
        for (int a = 0; a < k; ++a) {
            const double q = project(a, r);
            if (q < lo[a]) {
                lo[a] = q;
                loNode[a] = i;
            }
            if (q > hi[a]) {
                hi[a] = q;
                hiNode[a] = i;
            }
        }
    });
    for (int a = 0; a < k; ++a) {
        sampleLo[a] = lo[a];
        sampleHi[a] = hi[a];
    }
    // An interior extreme sample may hide a bulge between it and its neighbours: reach along
    // its tangent by two steps either way.
    auto extend = [&](int a, int node, bool lower) {
        // The piece stops at its end nodes, so an extreme there hides nothing beyond it.
        if (node == first || node == last)
            return;
        const double* r = list.recordAt(node);
        for (double sign : {1.0, -1.0}) {
            double q[3];
            for (int c = 0; c < n; ++c)
                q[c] = r[c] + sign * 2.0 * h * r[n + c];
            const double v = project(a, q);
            if (lower)
                lo[a] = std::fmin(lo[a], v);
            else
                hi[a] = std::fmax(hi[a], v);
        }
    };
    for (int a = 0; a < k; ++a) {
        extend(a, loNode[a], true);
        extend(a, hiNode[a], false);
    }
    for (int a = 0; a < k; ++a) {
        // One percent of the widened range is added on both sides, before the growth test, and so
        // counts towards it.
        const double e = (hi[a] - lo[a]) * 0.01;
        lo[a] -= e;
        hi[a] += e;
    }
    if (m <= 1000) {
        for (int a = 0; a < k; ++a) {
            // For samples spanning 0..10 the allowed growth is 1.25. A tangent reaching 11 gives
            // 1.22 with the padding and passes; one reaching 11.5 gives 1.73 and fails. Beyond
            // 1000 samples the test is dropped and the widened box is accepted as it is.
            if ((sampleLo[a] - lo[a]) + (hi[a] - sampleHi[a]) > (sampleHi[a] - sampleLo[a]) * 0.125 + 1e-12)
                return false;
        }
    }
    NmVector base = m0;
    NmVector edges[3];
    for (int a = 0; a < k; ++a) {
        // Projections were measured from the mean, so stepping by lo along each axis leads from
        // the mean to the low corner.
        base += lo[a] * axes[a];
        edges[a] = (hi[a] - lo[a]) * axes[a];
    }
    for (int a = 0; a < k; ++a) {
        // An edge of length 10 with inflation 0.1 moves the base back by 1 and becomes 12 long.
        NmVector w = inflation * edges[a];
        base -= w;
        edges[a] += 2.0 * w;
    }
    DnGeSampleBox fitted;
    fitted.set(n, base, k, edges);
    // set() does not report a failed allocation; a missing axis count is the only sign of it.
    // Building in a local keeps box untouched until then.
    if (fitted.numAxes() != k)
        return false;
    box = fitted;
    return box.numAxes() == k;
}

bool fitSampleBoxRefining(DnGeImpPointOnCurve3d& poc, double t0, double t1, int n, DnGeSampleNodeList& list, int& first,
                          int& last, int& middle, DnGeSampleBox& box, double inflation, int maxRefinements)
{
    auto step = [&]() {
        // Recomputed for every fit, since refining shortens the step: nine samples give an eighth
        // of the interval, 17 a sixteenth.
        const int k = list.countBetween(first, last);
        return k >= 2 ? (t1 - t0) / (k - 1) : t1 - t0;
    };
    if (list.countBetween(first, last) < 5)
        sampleInterval(poc, t0, t1, n, list, first, last, middle);
    for (int round = 0;; ++round) {
        if (fitSampleBox(list, n, first, last, step(), box, inflation))
            return true;
        // The test follows the fit, so 12 refinements allow 13 fits. A run starting at nine
        // samples has 1025 after seven of them, and from there the tests limited to 1000 samples
        // no longer reject it.
        if (round >= maxRefinements)
            return false;
        const int before = list.count();
        sampleInterval(poc, t0, t1, n, list, first, last, middle);
        // Nothing could be added (the run is as dense as it gets): further rounds would fail alike.
        if (list.count() == before)
            return false;
    }
}

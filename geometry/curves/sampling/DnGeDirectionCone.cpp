/*
 * Bounds sets of tangent directions by cones and tests such cones against directions and each
 * other. fromSamples fits an axis and spreads to a run of samples, and set stores them as an axis
 * with up to two edges, or as the empty cone when the generators would enclose the origin. The
 * queries look for a feasible combination of generators, except that a cone without edges is
 * compared by angle. An empty cone bounds nothing, so isEmpty has to be asked before contains or
 * isDisjoint, as isLineDisjoint does.
 */
#include "geometry/curves/sampling/DnGeDirectionCone.h"

#include <cmath>

#include "geometry/curves/numerics/NmIntVector.h"
#include "geometry/curves/numerics/NmLinearAlgebra.h"
#include "geometry/curves/numerics/NmTableau.h"
#include "geometry/curves/sampling/DnGeSampleBox.h"
#include "geometry/curves/sampling/DnGeSampleNodeList.h"

namespace {
// A tangent this close to the plane orthogonal to the axis (sine of its angle to that plane
// at most sqrt(1 - 0.9999999^2)) makes the tangents span (almost) a half-space.
constexpr double kHalfSpaceSpread = 0.9999999;
} // namespace

DnGeDirectionCone::DnGeDirectionCone(int n, const double* axis, int edgeCount, const double* const* edges)
{
    set(n, axis, edgeCount, edges);
}

void DnGeDirectionCone::clear()
{
    m_axis.resize(0);
    m_edgeCount = 0;
    m_edges[0].resize(0);
    m_edges[1].resize(0);
}

void DnGeDirectionCone::set(int n, const double* axis, int edgeCount, const double* const* edges)
{
    bool zero = true;
    for (int i = 0; i < n; ++i) {
        if (axis[i] != 0.0)
            zero = false;
    }
    if (zero || n < 1) {
        clear();
        return;
    }
    m_axis = NmVector(n, axis);
    m_edges[0].resize(0);
    m_edges[1].resize(0);
    m_edgeCount = edgeCount < 0 ? 0 : (edgeCount > 2 ? 2 : edgeCount);
    if (m_edgeCount == 0)
        return;
    for (int i = 0; i < m_edgeCount; ++i)
        m_edges[i] = NmVector(n, edges[i]);
    // Generators around the origin: the axis lies in the segment or rhombus of the edges.
    NmVector base = -m_edges[0];
    NmVector boxAxes[2];
    int k = 1;
    if (m_edgeCount == 1) {
        boxAxes[0] = 2.0 * m_edges[0];
    } else {
        // Starting from -e0, these two axes reach the corners -e1, e1 and e0. If the axis lies in
        // that rhombus, some combination of generators gives zero and the cone would have no side
        // to bound.
        boxAxes[0] = m_edges[0] - m_edges[1];
        boxAxes[1] = m_edges[0] + m_edges[1];
        k = 2;
    }
    DnGeSampleBox box;
    box.set(n, base, k, boxAxes);
    if (box.contains(m_axis, 1e-12))
        clear();
}

void DnGeDirectionCone::transform(const NmMatrix& m)
{
    if (isEmpty())
        return;
    // The map is linear, so mapping axis and edges maps each generator axis - edge and axis +
    // edge. A matrix that is not square changes the cone's dimension.
    m_axis = m * m_axis;
    for (int i = 0; i < m_edgeCount; ++i)
        m_edges[i] = m * m_edges[i];
}

bool DnGeDirectionCone::contains(const double* direction, double tol) const
{
    const int n = m_axis.size();
    if (n == 0)
        return false;
    NmVector w(n, direction);
    const double m = w.maxAbs();
    // A direction of almost no length counts as contained, which keeps callers from ruling
    // anything out on it.
    if (tol > m)
        return true;
    // Scaled to a largest component of 1, so tol means the same for long and short directions.
    w /= m;
    if (m_edgeCount == 0) {
        // Compares the cosine with 1 - tol: a tol of 1e-6 accepts angles up to about 0.0014
        // radians.
        return m_axis.dot(w) / std::sqrt(m_axis.dot(m_axis) * w.dot(w)) > 1.0 - tol;
    }
    NmMatrix t(n, 2 * m_edgeCount);
    for (int i = 0; i < m_edgeCount; ++i) {
        // The columns are the generators; the direction is inside when non-negative multiples of
        // them add up to w.
        t.setColumn(2 * i, m_axis - m_edges[i]);
        t.setColumn(2 * i + 1, m_axis + m_edges[i]);
    }
    NmIntVector rowLabels(n, 0);
    NmIntVector colLabels(2 * m_edgeCount, 3);
    return findFeasibleTableau(t, w, rowLabels, colLabels, tol);
}

bool DnGeDirectionCone::containsLine(const double* direction, double tol) const
{
    if (contains(direction, tol))
        return true;
    const int n = m_axis.size();
    double negatedDirection[3];
    for (int i = 0; i < n && i < 3; ++i)
        negatedDirection[i] = -direction[i];
    return contains(negatedDirection, tol);
}

bool DnGeDirectionCone::isDisjoint(const DnGeDirectionCone& a, const DnGeDirectionCone& b, double tol)
{
    if (b.m_edgeCount == 0)
        return !a.contains(b.m_axis.data(), tol);
    if (a.m_edgeCount == 0)
        return !b.contains(a.m_axis.data(), tol);
    // An axis shorter than tol proves nothing, so the answer is the cautious one: the cones may
    // meet.
    if (tol > a.m_axis.maxAbs() || tol > b.m_axis.maxAbs())
        return false;
    const int n = a.m_axis.size();
    const int k = 2 * (a.m_edgeCount + b.m_edgeCount);
    // Looks for a combination of a's generators that equals one of b's, hence b's columns are
    // negated and the first n right-hand sides are zero. Two pyramids in 3 dimensions give a 4 x 8
    // system.
    NmMatrix t(n + 1, k);
    for (int i = 0; i < a.m_edgeCount; ++i) {
        const NmVector lo = a.m_axis - a.m_edges[i];
        const NmVector hi = a.m_axis + a.m_edges[i];
        for (int r = 0; r < n; ++r) {
            t(r, 2 * i) = lo[r];
            t(r, 2 * i + 1) = hi[r];
        }
        // The extra row makes the weights of a's generators sum to 1; without it all weights zero
        // would solve the system and no two cones would be disjoint.
        t(n, 2 * i) = 1.0;
        t(n, 2 * i + 1) = 1.0;
    }
    for (int j = 0; j < b.m_edgeCount; ++j) {
        const NmVector lo = b.m_axis - b.m_edges[j];
        const NmVector hi = b.m_axis + b.m_edges[j];
        const int c = 2 * (a.m_edgeCount + j);
        for (int r = 0; r < n; ++r) {
            t(r, c) = -lo[r];
            t(r, c + 1) = -hi[r];
        }
    }
    NmVector rhs(n + 1);
    rhs[n] = 1.0;
    NmIntVector rowLabels(n + 1, 0);
    NmIntVector colLabels(k, 3);
    return !findFeasibleTableau(t, rhs, rowLabels, colLabels, tol);
}

bool DnGeDirectionCone::isLineDisjoint(const DnGeDirectionCone& a, const DnGeDirectionCone& b, double tol)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (!isDisjoint(a, b, tol))
        return false;
    // Tangents may be bounded only up to sign, so b's opposite cone has to be cleared as well.
    return isDisjoint(a, negated(b), tol);
}

DnGeDirectionCone DnGeDirectionCone::negated(const DnGeDirectionCone& cone)
{
    DnGeDirectionCone result(cone);
    if (!result.isEmpty())
        result.m_axis.negate();
    return result;
}

double DnGeDirectionCone::openingAngle() const
{
    double smallest = 1.0;
    const double bb = m_axis.dot(m_axis);
    for (int i = 0; i < m_edgeCount; ++i) {
        const double ee = m_edges[i].dot(m_edges[i]);
        const double be = m_axis.dot(m_edges[i]);
        // Cosine between axis - edge and axis + edge, whose dot product is bb - ee. Axis (1, 0)
        // with edge (0, 1) gives 0, an angle of pi / 2. The widest angle has the smallest cosine.
        const double c = (bb - ee) / std::sqrt((bb + ee - 2.0 * be) * (bb + ee + 2.0 * be));
        if (c < smallest)
            smallest = c;
    }
    // Rounding can push the cosine just below -1, where acos would return NaN.
    if (!(smallest >= -1.0))
        smallest = -1.0;
    return std::acos(smallest);
}

bool DnGeDirectionCone::fromSamples(const DnGeSampleNodeList& list, int n, int first, int last, DnGeDirectionCone& out)
{
    if (n < 2 || n > 3)
        return false;
    const int m = list.countBetween(first, last);
    auto walk = [&](auto&& visit) {
        int i = first;
        for (int step = 0; step < m && i >= 0; ++step) {
            // The tangent is the second half of the record. One of zero length divides to NaN,
            // which the spread pass below treats as a half-space.
            const double* r = list.recordAt(i) + n;
            double t[3] = {0.0, 0.0, 0.0};
            double l = 0.0;
            for (int c = 0; c < n; ++c)
                l += r[c] * r[c];
            l = std::sqrt(l);
            for (int c = 0; c < n; ++c)
                t[c] = r[c] / l;
            visit(step, t);
            i = list.nextOf(i);
        }
    };
    NmMatrix s(n, n);
    walk([&](int, const double* t) {
        for (int a = 0; a < n; ++a) {
            // Sums the products t * t^T in the lower triangle, mirrored afterwards. A tangent and
            // its negation add the same, so the main direction does not depend on signs.
            for (int b = 0; b <= a; ++b)
                s(a, b) += t[a] * t[b];
        }
    });
    for (int a = 0; a < n; ++a) {
        for (int b = a + 1; b < n; ++b)
            s(a, b) = s(b, a);
    }
    NmVector values;
    if (!symmetricEigen(s, values))
        return false;
    int imax = 0;
    for (int j = 1; j < n; ++j) {
        if (values[j] > values[imax])
            imax = j;
    }
    // After the solve the columns of s are the eigenvectors. The one with the largest eigenvalue
    // becomes the axis, the others the transverse directions.
    NmVector axis = s.getColumn(imax);
    NmVector p[2];
    for (int k = 1; k < n; ++k)
        p[k - 1] = s.getColumn((k + imax) % n);

    // Spreads as tangents of the half-angles: the largest |t . p_k| / |t . a| over the
    // tangents (flipped to the first one's side). Taking the per-axis sines instead would let
    // a tangent that leans along both transverse axes fall outside the pyramid.
    double spread[2] = {0.0, 0.0};
    bool oneSided = true;
    bool halfSpace = false;
    double d0 = 0.0;
    // About 0.00045, which also keeps the quotient q / along bounded.
    const double minAlong = std::sqrt(1.0 - kHalfSpaceSpread * kHalfSpaceSpread);
    walk([&](int step, const double* tangent) {
        double t[3] = {tangent[0], tangent[1], tangent[2]};
        double d = 0.0;
        for (int c = 0; c < n; ++c)
            d += axis[c] * t[c];
        if (step == 0) {
            d0 = d;
        } else if (d0 * d <= 0.0) {
            oneSided = false;
            for (int c = 0; c < n; ++c)
                t[c] = -t[c];
            d = -d;
        }
        const double along = std::fabs(d);
        for (int k = 0; k + 1 < n; ++k) {
            double q = 0.0;
            for (int c = 0; c < n; ++c)
                q += t[c] * p[k][c];
            q = std::fabs(q);
            // The second test is written negated so that a NaN also ends here.
            if (q > kHalfSpaceSpread || !(along >= minAlong)) {
                halfSpace = true;
                continue;
            }
            spread[k] = std::fmax(spread[k], q / along);
        }
    });
    if (halfSpace) {
        out.clear();
        return false;
    }
    // The spreads do not depend on the axis's sign, so it can still be turned to the first
    // tangent's side.
    if (d0 < 0.0)
        axis.negate();
    double e0[3] = {0.0, 0.0, 0.0}, e1[3] = {0.0, 0.0, 0.0};
    const double* edges[2] = {e0, e1};
    if (n == 2) {
        // Tangents (0.8, 0.6) and (0.8, -0.6) have axis (1, 0) and spread 0.6 / 0.8 = 0.75, so the
        // generators (1, 0.75) and (1, -0.75) run along the tangents.
        for (int c = 0; c < n; ++c)
            e0[c] = spread[0] * p[0][c];
        out.set(n, axis.data(), 1, edges);
    } else {
        for (int c = 0; c < n; ++c) {
            // The edges are the diagonals of the spread rectangle, so the four generators are its
            // corners.
            e0[c] = spread[0] * p[0][c] - spread[1] * p[1][c];
            e1[c] = spread[0] * p[0][c] + spread[1] * p[1][c];
        }
        out.set(n, axis.data(), 2, edges);
    }
    return oneSided;
}

/*
 * Stores a block as a base corner and three edge vectors in one of two modes: a box with its edges
 * along x, y and z, or a parallelepiped with free edges. The setters choose the mode, which then
 * decides how the block is grown, transformed and tested for containing a point. A transformed box
 * becomes the box around its moved corners, while a parallelepiped has its base and edges moved
 * directly. A block can also be fitted to a point set along its principal axes or taken over from
 * a sample box.
 */
#include "geometry/kernel/DnGeImpBoundBlock3d.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "geometry/curves/numerics/NmMatrix.h"
#include "geometry/curves/numerics/NmVector.h"
#include "geometry/curves/sampling/DnGeSampleBox.h"
#include "geometry/kernel/DnGeMatrix3d.h"

DnGeImpBoundBlock3d::DnGeImpBoundBlock3d() { setStoredCode(DnGeEntityId::kBoundBlock3d); }

DnGeImpBoundBlock3d::DnGeImpBoundBlock3d(const DnGePoint3d& p1, const DnGePoint3d& p2)
{
    setStoredCode(DnGeEntityId::kBoundBlock3d);
    set(p1, p2);
}

DnGeImpBoundBlock3d::DnGeImpBoundBlock3d(const DnGeImpBoundBlock3d& other)
    : DnGeImpEntity3d(other),
      m_mode(other.m_mode),
      m_base(other.m_base),
      m_edge{other.m_edge[0], other.m_edge[1], other.m_edge[2]}
{
}

DnGeImpBoundBlock3d& DnGeImpBoundBlock3d::operator=(const DnGeImpBoundBlock3d& other)
{
    if (this != &other) {
        DnGeImpEntity3d::operator=(other);
        m_mode = other.m_mode;
        m_base = other.m_base;
        for (int i = 0; i < 3; ++i)
            m_edge[i] = other.m_edge[i];
        notifyModified();
    }
    return *this;
}

DnGeImpBoundBlock3d& DnGeImpBoundBlock3d::set(const DnGePoint3d& p1, const DnGePoint3d& p2)
{
    m_mode = kBox;
    // The corners may come in any order: (3, 0, 5) and (1, 2, 4) give the base (1, 0, 4) and edge
    // lengths 2, 2 and 1.
    m_base.set(std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::min(p1.z, p2.z));
    m_edge[0].set(std::fabs(p2.x - p1.x), 0.0, 0.0);
    m_edge[1].set(0.0, std::fabs(p2.y - p1.y), 0.0);
    m_edge[2].set(0.0, 0.0, std::fabs(p2.z - p1.z));
    return *this;
}

DnGeImpBoundBlock3d& DnGeImpBoundBlock3d::set(const DnGePoint3d& base, const DnGeVector3d& e1, const DnGeVector3d& e2,
                                              const DnGeVector3d& e3)
{
    // The edges are stored as given; they may be skew, of zero length or point in negative
    // directions.
    m_mode = kParallelepiped;
    m_base = base;
    m_edge[0] = e1;
    m_edge[1] = e2;
    m_edge[2] = e3;
    return *this;
}

void DnGeImpBoundBlock3d::get(DnGePoint3d& base, DnGeVector3d& e1, DnGeVector3d& e2, DnGeVector3d& e3) const
{
    base = m_base;
    e1 = m_edge[0];
    e2 = m_edge[1];
    e3 = m_edge[2];
}

void DnGeImpBoundBlock3d::getMinMaxPoints(DnGePoint3d& minPoint, DnGePoint3d& maxPoint) const
{
    minPoint = m_base;
    maxPoint = m_base;
    // Each bit of corner adds one edge, so 5 (binary 101) is the base plus edges 0 and 2. All
    // corners are needed because an edge with negative components can make a corner other than the
    // base the minimum.
    for (int corner = 1; corner < 8; ++corner) {
        DnGePoint3d p = m_base;
        for (int i = 0; i < 3; ++i) {
            if (corner & (1 << i))
                p += m_edge[i];
        }
        for (int c = 0; c < 3; ++c) {
            minPoint[c] = std::min(minPoint[c], p[c]);
            maxPoint[c] = std::max(maxPoint[c], p[c]);
        }
    }
}

// Splits the edges into directions and lengths for expandBy. An edge shorter than the point
// tolerance has no usable direction, so one is built from the longer edges; its length is still
// reported as measured.
void DnGeImpBoundBlock3d::unitAxes(DnGeVector3d axes[3], double lengths[3]) const
{
    const double t = gDnGeDefaultTol.equalPoint();
    for (int i = 0; i < 3; ++i)
        lengths[i] = m_edge[i].length();
    // Smallest and largest lengths; ties take the first index with that length.
    int smallest = 0, largest = 0;
    for (int i = 1; i < 3; ++i) {
        if (lengths[i] < lengths[smallest])
            smallest = i;
        if (lengths[i] > lengths[largest])
            largest = i;
    }
    // Equal lengths leave both indexes at 0. Moving largest to 1 keeps the three indexes distinct,
    // and as they sum to 3, middle becomes 3 - 0 - 1 = 2.
    if (smallest == largest)
        largest = (smallest + 1) % 3; // all equal
    const int middle = 3 - smallest - largest;
    for (int i = 0; i < 3; ++i)
        axes[i] = lengths[i] >= t ? m_edge[i] / lengths[i] : DnGeVector3d::kZero;
    // If even the smallest edge is long enough, every axis already has its direction.
    if (lengths[smallest] >= t)
        return;
    // A block shrunk to a point offers no direction to build on, so the coordinate axes stand in.
    if (lengths[largest] < t) {
        axes[0] = DnGeVector3d::kXAxis;
        axes[1] = DnGeVector3d::kYAxis;
        axes[2] = DnGeVector3d::kZAxis;
        return;
    }
    // The middle axis has to be settled before the cross product below, which uses it to find the
    // last direction.
    if (lengths[middle] < t)
        axes[middle] = axes[largest].perpVector().normal();
    axes[smallest] = axes[largest].crossProduct(axes[middle]).normal();
}

DnGeImpBoundBlock3d& DnGeImpBoundBlock3d::expandBy(double d)
{
    if (m_mode == kBox) {
        // Per axis, by d on either side: the edges stay along the axes and non-negative, so a
        // flat box gains thickness 2d instead of a frame whose completing axis may point the
        // wrong way (which would turn an edge negative and empty the box).
        for (int i = 0; i < 3; ++i) {
            // With d = 0.5, an edge of 4 becomes 5 and the base moves back by 0.5, which leaves
            // the centre in place.
            const double grown = m_edge[i][i] + 2.0 * d;
            m_base[i] -= d;
            m_edge[i] = DnGeVector3d::kZero;
            m_edge[i][i] = grown;
        }
        return *this;
    }
    DnGeVector3d axes[3];
    double lengths[3];
    unitAxes(axes, lengths);
    // The base goes back by d along each axis and each edge gains 2d, so both ends move outwards
    // by d. The distance is measured along the axes, not at right angles to the faces.
    m_base -= (axes[0] + axes[1] + axes[2]) * d;
    for (int i = 0; i < 3; ++i)
        m_edge[i] = axes[i] * (lengths[i] + 2.0 * d);
    return *this;
}

// Takes the eigenvectors of the points' scatter about their centroid as axes, then measures the
// extent of the points along each. Without points, or when the eigenvalue solver fails, it returns
// false and leaves the block as it was.
bool DnGeImpBoundBlock3d::setToPrincipalBox(const DnGeArray<DnGePoint3d>& points, double minExtent)
{
    const int n = points.length();
    if (n <= 0)
        return false;
    DnGeVector3d sum;
    for (int k = 0; k < n; ++k)
        sum += points[k].asVector();
    const DnGePoint3d c = (sum / static_cast<double>(n)).asPoint();
    NmMatrix scatter(3);
    for (int k = 0; k < n; ++k) {
        const DnGeVector3d d = points[k] - c;
        for (int i = 0; i < 3; ++i) {
            // The sums are not divided by n, since scaling the matrix does not change its
            // eigenvectors.
            for (int j = 0; j < 3; ++j)
                scatter(i, j) += d[i] * d[j];
        }
    }
    NmVector values(3);
    NmMatrix vectors(3);
    if (!scatter.symmetricEigen(values, vectors))
        return false;
    DnGeVector3d axes[3];
    // Zero is a valid start for both bounds: offsets from the centroid add up to zero along an
    // axis, so they lie on both sides of it or on it.
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    // The eigenvectors are the columns of the matrix, hence the fixed second index.
    for (int i = 0; i < 3; ++i)
        axes[i].set(vectors(0, i), vectors(1, i), vectors(2, i));
    for (int k = 0; k < n; ++k) {
        const DnGeVector3d d = points[k] - c;
        for (int i = 0; i < 3; ++i) {
            const double s = axes[i].dotProduct(d);
            lo[i] = std::min(lo[i], s);
            hi[i] = std::max(hi[i], s);
        }
    }
    m_mode = kParallelepiped;
    m_base = c;
    int next = 0;
    for (int i = 0; i < 3; ++i) {
        // An axis whose extent does not exceed minExtent gives no edge and no shift, so the block
        // stays at the centroid in that direction. Used edges are packed to the front: extents 10,
        // 0 and 4 fill edges 0 and 1 with lengths 10 and 4 and leave edge 2 zero.
        if (hi[i] - lo[i] > minExtent) {
            m_base += axes[i] * lo[i];
            m_edge[next++] = axes[i] * (hi[i] - lo[i]);
        }
    }
    for (; next < 3; ++next)
        m_edge[next] = DnGeVector3d::kZero;
    return true;
}

bool DnGeImpBoundBlock3d::isKindOf(int code, bool useStored) const
{
    if (useStored ? code == type(true) : code == DnGeEntityId::kBoundBlock3d)
        return true;
    return DnGeImpEntity3d::isKindOf(code, useStored);
}

int DnGeImpBoundBlock3d::type(bool useStored) const
{
    if (!useStored)
        return DnGeEntityId::kBoundBlock3d;
    // The sign that marks a 2-d variant is dropped, so callers compare positive codes.
    return storedCode() < 0 ? -storedCode() : storedCode();
}

DnGeImpBoundBlock3d* DnGeImpBoundBlock3d::copy(const DnGeImpObject* owner) const
{
    return new (owner) DnGeImpBoundBlock3d(*this);
}

DnGeImpBoundBlock3d* DnGeImpBoundBlock3d::copy() const { return new DnGeImpBoundBlock3d(*this); }

bool DnGeImpBoundBlock3d::isEqualTo(const DnGeImpEntity3d& other, const DnGeTol& tol) const
{
    if (&other == this)
        return true;
    // The kind test makes the cast below valid, and comparing the stored codes keeps the 2-d and
    // 3-d variants apart.
    if (!other.isKindOf(DnGeEntityId::kBoundBlock3d, false) || other.type(true) != type(true))
        return false;
    const auto& b = static_cast<const DnGeImpBoundBlock3d&>(other);
    if (!m_base.isEqualTo(b.m_base, tol) || m_mode != b.m_mode)
        return false;
    // Edges are compared index by index, so the same solid described with its edges in another
    // order counts as different.
    for (int i = 0; i < 3; ++i) {
        if (!m_edge[i].isEqualTo(b.m_edge[i], tol))
            return false;
    }
    return true;
}

void DnGeImpBoundBlock3d::transformBy(const DnGeMatrix3d& m)
{
    const auto& e = m.entry;
    constexpr double kAffineTol = 1e-12;
    // Only affine matrices are applied; for others the block stays unchanged and no notification
    // is sent. The condition is a negated conjunction so that a NaN in the bottom row is turned
    // away too.
    if (!(std::fabs(e[3][3]) >= kAffineTol && std::fabs(e[3][0]) <= kAffineTol && std::fabs(e[3][1]) <= kAffineTol &&
          std::fabs(e[3][2]) <= kAffineTol)) {
        return;
    }
    if (m_mode == kParallelepiped) {
        m_base.transformBy(m);
        for (DnGeVector3d& edge : m_edge)
            edge.transformBy(m);
    } else {
        // Enclose every transformed corner: under a rotation the images of the two extreme
        // corners alone no longer span the block.
        DnGePoint3d lo, hi;
        // The first corner seeds both bounds; otherwise their initial values would count as a
        // corner. The result can be larger than the moved block: a unit square turned by 45
        // degrees about z gets a box about 1.414 wide.
        bool first = true;
        for (int corner = 0; corner < 8; ++corner) {
            DnGePoint3d p = m_base;
            for (int i = 0; i < 3; ++i) {
                if (corner & (1 << i))
                    p += m_edge[i];
            }
            p.transformBy(m);
            if (first) {
                lo = hi = p;
                first = false;
            }
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], p[c]);
                hi[c] = std::max(hi[c], p[c]);
            }
        }
        set(lo, hi);
    }
    notifyTransformed(m);
}

bool DnGeImpBoundBlock3d::isOn(const DnGePoint3d& point, const DnGeTol& tol) const
{
    // Code 61, one below the 3-d block's 62, is the 2-d variant, for which z is left out of the
    // test.
    const int dimension = type(true) == 61 ? 2 : 3;
    if (m_mode == kBox) {
        const DnGePoint3d upper = m_base + m_edge[0] + m_edge[1] + m_edge[2];
        for (int i = 0; i < dimension; ++i) {
            // Points on a face count as inside; tol plays no part in this mode.
            if (point[i] < m_base[i] || point[i] > upper[i])
                return false;
        }
        return true;
    }
    // Non-zero edges, last to first, span the parallelepiped; solve for their coefficients
    // in the least-squares sense and accept a point within tol of the block.
    DnGeVector3d axes[3];
    int k = 0;
    for (int i = 2; i >= 0; --i) {
        // A zero edge would put a zero row into the system below and make it unsolvable.
        if (!m_edge[i].isZeroLength(gDnGeDefaultTol))
            axes[k++] = m_edge[i];
    }
    DnGeVector3d d = point - m_base;
    if (dimension == 2) {
        d.z = 0.0;
        for (int i = 0; i < k; ++i)
            axes[i].z = 0.0;
    }
    const double t = tol.equalPoint();
    // Without edges the block is just its base, so the distance to that point decides.
    if (k == 0)
        return d.length() <= t;
    double g[3][3] = {}, r[3] = {};
    // The edges need not be perpendicular, so their mutual dot products enter the system. For axes
    // (2, 0, 0) and (1, 1, 0) and d = (2, 0.5, 0), g is 4, 2 / 2, 2 and r is 4, 2.5, which solves
    // to the coefficients 0.75 and 0.5.
    for (int i = 0; i < k; ++i) {
        r[i] = axes[i].dotProduct(d);
        for (int j = 0; j < k; ++j)
            g[i][j] = axes[i].dotProduct(axes[j]);
    }
    // Gaussian elimination on the k by k Gram system.
    double coef[3] = {0, 0, 0};
    for (int col = 0; col < k; ++col) {
        int p = col;
        // The largest remaining entry of the column becomes the pivot, which limits rounding
        // errors when edges are nearly parallel.
        for (int row = col + 1; row < k; ++row) {
            if (std::fabs(g[row][col]) > std::fabs(g[p][col]))
                p = row;
        }
        // A zero pivot means linearly dependent edges, and a non-finite one comes from bad or
        // overflowing input; either way the point is reported as not on the block.
        if (g[p][col] == 0.0 || !std::isfinite(g[p][col]))
            return false;
        if (p != col) {
            for (int c = 0; c < k; ++c)
                std::swap(g[p][c], g[col][c]);
            std::swap(r[p], r[col]);
        }
        for (int row = col + 1; row < k; ++row) {
            const double f = g[row][col] / g[col][col];
            for (int c = col; c < k; ++c)
                g[row][c] -= f * g[col][c];
            r[row] -= f * r[col];
        }
    }
    // Back substitution runs from the last unknown, because each row needs the coefficients after
    // it.
    for (int i = k - 1; i >= 0; --i) {
        double s = r[i];
        for (int j = i + 1; j < k; ++j)
            s -= g[i][j] * coef[j];
        coef[i] = s / g[i][i];
    }
    DnGeVector3d inside;
    // Clamping to 0..1 gives a point of the block to compare with. For a single edge (2, 0, 0) and
    // d = (2.001, 0, 0), the coefficient 1.0005 is cut to 1, which leaves a distance of 0.001.
    for (int i = 0; i < k; ++i)
        inside += axes[i] * std::clamp(coef[i], 0.0, 1.0);
    return (d - inside).length() <= t;
}

// An axis-aligned sample box keeps its three edges along the axes, as the two-corner form
// does, so that expanding it grows it on every side.
DnGeImpBoundBlock3d& DnGeImpBoundBlock3d::set(const DnGeSampleBox& box)
{
    // Sample boxes may have another number of dimensions: coordinates beyond the third are
    // ignored, and absent ones keep the point's initial value.
    const int n = box.dimension() < 3 ? box.dimension() : 3;
    auto toPoint = [n](const NmVector& v) {
        DnGePoint3d p;
        for (int i = 0; i < n && i < v.size(); ++i)
            p[i] = v[i];
        return p;
    };
    if (box.isAxisAligned()) {
        set(toPoint(box.lower()), toPoint(box.upper()));
        return *this;
    }
    DnGeVector3d edges[3];
    // A box with fewer than three axes leaves the remaining edges at their initial value.
    for (int j = 0; j < box.numAxes() && j < 3; ++j)
        edges[j] = toPoint(box.axis(j)).asVector();
    return set(toPoint(box.lower()), edges[0], edges[1], edges[2]);
}

/*
 * Diagonalises small symmetric 3x3 matrices two at a time by plane rotations and turns each result
 * into a unit normal. solve() spreads the stored covariances over groups of two lanes, sweeps all
 * groups together until every lane has converged or the sweep limit is reached, then reads each
 * lane back as eigenvalues and eigenvectors. Lanes never mix: masks decide which lane a step may
 * change, so a matrix gets the same result whichever matrix shares its group. The SSE2 and plain
 * versions of the lane helpers offer the same operations, so the solver is written once.
 */
#include "indexer/voxel/VoxelNormalBatch.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/kernel/DnGeMatrix3d.h"

namespace Velmora::Oravex::ImportExport {

namespace {

// Two doubles worked on lane by lane with IEEE double operations (the same roundings as the
// scalar code), and a per-lane mask.
#if defined(__SSE2__)
struct Lanes {
    __m128d v;
};
struct Mask {
    __m128d v;
};
inline Lanes splat(double x) { return {_mm_set1_pd(x)}; }
// _mm_set_pd takes the high half first, hence the swapped arguments: lane 0 is the low half, which
// lane() reads back for i == 0.
inline Lanes pair(double lane0, double lane1) { return {_mm_set_pd(lane1, lane0)}; }
inline double lane(Lanes a, int i) { return i == 0 ? _mm_cvtsd_f64(a.v) : _mm_cvtsd_f64(_mm_unpackhi_pd(a.v, a.v)); }
inline Lanes operator+(Lanes a, Lanes b) { return {_mm_add_pd(a.v, b.v)}; }
inline Lanes operator-(Lanes a, Lanes b) { return {_mm_sub_pd(a.v, b.v)}; }
inline Lanes operator*(Lanes a, Lanes b) { return {_mm_mul_pd(a.v, b.v)}; }
inline Lanes operator/(Lanes a, Lanes b) { return {_mm_div_pd(a.v, b.v)}; }
inline Lanes squareRoot(Lanes a) { return {_mm_sqrt_pd(a.v)}; }
// Clears the sign bit, as std::fabs does.
inline Lanes magnitude(Lanes a) { return {_mm_andnot_pd(_mm_set1_pd(-0.0), a.v)}; }
// The comparisons of C++: false for NaN, but != which is true.
inline Mask less(Lanes a, Lanes b) { return {_mm_cmplt_pd(a.v, b.v)}; }
inline Mask equal(Lanes a, Lanes b) { return {_mm_cmpeq_pd(a.v, b.v)}; }
inline Mask notEqual(Lanes a, Lanes b) { return {_mm_cmpneq_pd(a.v, b.v)}; }
inline Mask operator&(Mask a, Mask b) { return {_mm_and_pd(a.v, b.v)}; }
inline Mask allLanes() { return {_mm_castsi128_pd(_mm_set1_epi32(-1))}; }
// a and not b.
inline Mask without(Mask a, Mask b) { return {_mm_andnot_pd(b.v, a.v)}; }
inline bool any(Mask m) { return _mm_movemask_pd(m.v) != 0; }
// Blends bit by bit, so every mask lane must be all ones or all zeros, as the comparisons and
// allLanes() produce.
inline Lanes select(Mask m, Lanes yes, Lanes no)
{
    return {_mm_or_pd(_mm_and_pd(m.v, yes.v), _mm_andnot_pd(m.v, no.v))};
}
#else
struct Lanes {
    double v[2];
};
struct Mask {
    bool v[2];
};
inline Lanes splat(double x) { return {{x, x}}; }
inline Lanes pair(double lane0, double lane1) { return {{lane0, lane1}}; }
inline double lane(Lanes a, int i) { return a.v[i]; }
inline Lanes operator+(Lanes a, Lanes b) { return {{a.v[0] + b.v[0], a.v[1] + b.v[1]}}; }
inline Lanes operator-(Lanes a, Lanes b) { return {{a.v[0] - b.v[0], a.v[1] - b.v[1]}}; }
inline Lanes operator*(Lanes a, Lanes b) { return {{a.v[0] * b.v[0], a.v[1] * b.v[1]}}; }
inline Lanes operator/(Lanes a, Lanes b) { return {{a.v[0] / b.v[0], a.v[1] / b.v[1]}}; }
inline Lanes squareRoot(Lanes a) { return {{std::sqrt(a.v[0]), std::sqrt(a.v[1])}}; }
inline Lanes magnitude(Lanes a) { return {{std::fabs(a.v[0]), std::fabs(a.v[1])}}; }
inline Mask less(Lanes a, Lanes b) { return {{a.v[0] < b.v[0], a.v[1] < b.v[1]}}; }
inline Mask equal(Lanes a, Lanes b) { return {{a.v[0] == b.v[0], a.v[1] == b.v[1]}}; }
inline Mask notEqual(Lanes a, Lanes b) { return {{a.v[0] != b.v[0], a.v[1] != b.v[1]}}; }
inline Mask operator&(Mask a, Mask b) { return {{a.v[0] && b.v[0], a.v[1] && b.v[1]}}; }
inline Mask allLanes() { return {{true, true}}; }
inline Mask without(Mask a, Mask b) { return {{a.v[0] && !b.v[0], a.v[1] && !b.v[1]}}; }
inline bool any(Mask m) { return m.v[0] || m.v[1]; }
inline Lanes select(Mask m, Lanes yes, Lanes no)
{
    return {{m.v[0] ? yes.v[0] : no.v[0], m.v[1] ? yes.v[1] : no.v[1]}};
}
#endif

// The stopping rule and sweep limit of computeEigenSystem.
constexpr int kMaxSweeps = 32;
// An absolute limit, not scaled to the matrix: one whose off-diagonal entries all start below it
// is never rotated and keeps the identity as its eigenvectors.
constexpr double kOffDiagonalLimit = 1e-10;
// Relies on an even capacity, since two slots share a group.
constexpr int kGroups = VoxelNormalBatch::kCapacity / 2;

// The symmetric matrices and eigenvector columns of two lanes.
struct Group {
    Lanes a00, a11, a22, a01, a02, a12;
    Lanes v[3][3];
    // Lanes still being rotated; once cleared, a lane's matrix and vectors stay as they are.
    Mask active;
};

// One plane rotation of computeEigenSystem on the lanes of `rotating`, which zeroes a(p, q);
// r is the remaining index. Both branches of the tangent are worked out and one kept, which
// gives the value the branch would.
inline void rotate(Mask rotating, Lanes& app, Lanes& aqq, Lanes& apq, Lanes& arp, Lanes& arq, Lanes (&v)[3][3], int p,
                   int q)
{
    const Lanes one = splat(1.0);
    // For app = aqq = 2 and apq = 1, theta is 0, t is 1 and co = si = 0.7071, giving diagonal
    // entries 1 and 3. A lane with apq = 0 divides by zero here, but its results are dropped by
    // the selects on `rotating`.
    const Lanes theta = (aqq - app) / (splat(2.0) * apq);
    const Lanes theta2 = theta * theta;
    // Zero counts as positive, so equal diagonal entries still get a rotation (t = 1) instead of
    // none.
    const Lanes sgn = select(less(theta, splat(0.0)), splat(-1.0), one);
    // When theta2 is so large that adding 1 changes nothing, the difference of root and magnitude
    // would cancel to 0; 0.5 / theta is its limit there and also covers theta2 overflowing to
    // infinity.
    const Lanes t =
        select(equal(theta2 + one, theta2), splat(0.5) / theta, sgn * (squareRoot(theta2 + one) - magnitude(theta)));
    const Lanes co = one / squareRoot(t * t + one);
    const Lanes si = t * co;

    // Taken before apq is cleared below.
    const Lanes shift = t * apq;
    app = select(rotating, app - shift, app);
    aqq = select(rotating, aqq + shift, aqq);
    // Set to exactly zero rather than computed, so no rounding residue is left.
    apq = select(rotating, splat(0.0), apq);

    // Both old values are needed for both new ones.
    const Lanes rp = arp;
    const Lanes rq = arq;
    arp = select(rotating, co * rp - si * rq, rp);
    arq = select(rotating, si * rp + co * rq, rq);

    // Applies the same rotation to columns p and q, so column c of v stays paired with diagonal
    // entry c.
    for (int k = 0; k < 3; ++k) {
        const Lanes vkp = v[k][p];
        const Lanes vkq = v[k][q];
        v[k][p] = select(rotating, co * vkp - si * vkq, vkp);
        v[k][q] = select(rotating, si * vkp + co * vkq, vkq);
    }
}

} // namespace

// Writes normals[0] to normals[mCount - 1] in slot order, leaves the rest of the array untouched
// and empties the batch.
void VoxelNormalBatch::solve(DnGeVector3d normals[kCapacity])
{
    Group groups[kGroups];
    // Unused lanes hold a zero matrix, which stops before the first sweep.
    VoxelCovariance zero{};
    // Also replaces whatever an earlier, fuller batch left in these slots.
    for (int i = mCount; i < kCapacity; ++i)
        mCovariances[i] = zero;
    for (int g = 0; g < kGroups; ++g) {
        const VoxelCovariance& c0 = mCovariances[2 * g];
        const VoxelCovariance& c1 = mCovariances[2 * g + 1];
        Group& group = groups[g];
        group.a00 = pair(c0.xx, c1.xx);
        group.a11 = pair(c0.yy, c1.yy);
        group.a22 = pair(c0.zz, c1.zz);
        group.a01 = pair(c0.xy, c1.xy);
        group.a02 = pair(c0.xz, c1.xz);
        group.a12 = pair(c0.yz, c1.yz);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                group.v[r][c] = splat(r == c ? 1.0 : 0.0);
        group.active = allLanes();
    }

    const Lanes limit = splat(kOffDiagonalLimit);
    const Lanes zeroLanes = splat(0.0);
    for (int sweep = 0; sweep < kMaxSweeps; ++sweep) {
        // A lane stops for good at the first sweep that starts with every off-diagonal entry
        // below the limit.
        bool going = false;
        for (Group& group : groups) {
            const Mask converged = less(magnitude(group.a01), limit) & less(magnitude(group.a02), limit) &
                                   less(magnitude(group.a12), limit);
            // Lanes are only ever removed. A NaN entry never compares below the limit, so such a
            // lane runs until the sweep limit ends it.
            group.active = without(group.active, converged);
            going = going || any(group.active);
        }
        if (!going)
            break;
        // Each rotation works on the entries the previous one changed, so the order (0,1), (0,2),
        // (1,2) affects the rounding; the groups are independent of each other.
        for (Group& group : groups)
            rotate(group.active & notEqual(group.a01, zeroLanes), group.a00, group.a11, group.a01, group.a02, group.a12,
                   group.v, 0, 1);
        // The remaining index is 1, so a01 and a12 are passed as its entries with 0 and 2.
        for (Group& group : groups)
            rotate(group.active & notEqual(group.a02, zeroLanes), group.a00, group.a22, group.a02, group.a01, group.a12,
                   group.v, 0, 2);
        for (Group& group : groups)
            rotate(group.active & notEqual(group.a12, zeroLanes), group.a11, group.a22, group.a12, group.a01, group.a02,
                   group.v, 1, 2);
    }

    for (int i = 0; i < mCount; ++i) {
        // Slot 5, for example, is lane 1 of group 2.
        const Group& group = groups[i / 2];
        const int l = i % 2;
        // The diagonal now holds the eigenvalues, in no sorted order.
        const double eigenvalues[3] = {lane(group.a00, l), lane(group.a11, l), lane(group.a22, l)};
        DnGeMatrix3d eigenvectors;
        eigenvectors.setToIdentity();
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                eigenvectors(r, c) = lane(group.v[r][c], l);
        normals[i] = unitNormalOfPlane(normalOfEigenSystem(eigenvalues, eigenvectors));
    }
    mCount = 0;
}

} // namespace Velmora::Oravex::ImportExport

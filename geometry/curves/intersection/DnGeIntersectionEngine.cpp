/*
 * Finds numerically where two curves, or a curve and itself, meet. Both entry points pick a
 * working frame, sample the curves in it, let the subdivision fill two parallel arrays of
 * parameters, and hand each pair to appendCandidate, which drops repeats and classifies the
 * contact. Sampling, subdivision and classification work in the frame, while recorded points and
 * duplicate checks come from the untransformed curves; the parameters, which the frame does not
 * change, connect the two. An atomic switch decides whether newly built sample data is linked to
 * its curve for later calls.
 */
#include "geometry/curves/intersection/DnGeIntersectionEngine.h"

#include <atomic>
#include <cmath>
#include <new>

#include "geometry/curves/base/DnGeCurveConstants.h"
#include "geometry/curves/base/DnGeCurveIntersect.h"
#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "geometry/curves/intersection/DnGeIntersectionConstants.h"
#include "geometry/curves/intersection/DnGeSubdivision.h"
#include "geometry/curves/sampling/DnGeCurveSampleData.h"
#include "geometry/kernel/DnGeImpLinearEnt3d.h"
#include "geometry/kernel/DnGeImpPlanarEnt.h"
#include "geometry/kernel/DnGeImpPointOnCurve3d.h"
#include "geometry/kernel/DnGeKernelConstants.h"

namespace {

std::atomic<std::uint16_t> gSampleDataCaching{0};

// The map into the working frame, the z of the plane's points in it, the dimension and the
// plane normal as seen in the frame.
struct WorkingFrame {
    DnGeMatrix3d matrix;
    // Meaningful with a planar frame only: 2-d samples drop z, and this is the one z value that
    // all points of the plane share.
    double level = 0.0;
    int n = 3;
    DnGeVector3d normal;
    bool planar = false;
};

// The frame of the plane, oriented by the caller's normal: points of the plane map to
// (x, y, level).
WorkingFrame planeFrame(const DnGeImpPlanarEnt& plane, const DnGeVector3d& callerNormal, const DnGeTol& tol)
{
    WorkingFrame f;
    f.planar = true;
    f.n = 2;
    f.normal = callerNormal;
    const DnGePoint3d o = plane.pointOnPlane();
    DnGeVector3d u = plane.normal();
    // Turning u to the caller's side makes counterclockwise in the frame the same as
    // counterclockwise about the caller's normal. A caller normal lying in the plane gives 0 and
    // leaves u as it is.
    if (u.dotProduct(callerNormal) < 0.0)
        u.negate();
    // A plane parallel to xy needs no rotation, so the matrix keeps its default. For -Z the frame
    // is not mirrored either; f.normal still points down, and left and right follow it.
    if (u.isEqualTo(DnGeVector3d::kZAxis, tol) || u.isEqualTo(-DnGeVector3d::kZAxis, tol)) {
        f.level = o.z;
        return f;
    }
    const DnGeVector3d x = u.perpVector().normal();
    const DnGeVector3d y = u.crossProduct(x);
    const DnGeVector3d axes[3] = {x, y, u};
    const double origin[3] = {o.x, o.y, o.z};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            f.matrix.entry[i][j] = axes[i][j];
        // The shift is the plain coordinates of o, applied after the rotation, so o does not land
        // on the frame's origin. The level below has to use the same shift.
        f.matrix.entry[i][3] = -origin[i];
    }
    // For u = (1, 0, 0) and o = (5, 0, 2) the level is 5 - 2 = 3, and a plane point (5, y, z) also
    // gets 5 - 2 = 3 from the matrix's third row.
    f.level = u.dotProduct(DnGeVector3d(o.x, o.y, o.z)) - o.z;
    // classifyContact takes its tangents from points-on-curve that evaluate in the frame, so the
    // normal must be expressed there too.
    f.normal = DnGeVector3d(callerNormal).transformBy(f.matrix);
    return f;
}

// Zero tolerances ask for an exact identity; a frame that is merely close to it still has to be
// applied to the points-on-curve.
bool isIdentity(const DnGeMatrix3d& m) { return m.isEqualTo(DnGeMatrix3d::kIdentity, DnGeTol(0.0, 0.0)); }

// Unbounded ends of a sampled interval: lines by the clamp scaled to their speed, so that the
// sampled stretch has the same length in space whatever the direction vector's length; other
// curves by the plain clamp.
DnGeImpInterval sampledInterval(const DnGeImpCurve3d& curve, const DnGeImpInterval& interval)
{
    DnGeImpInterval i(interval);
    double reach = kDnGeUnboundedLineParam;
    if (curve.isKindOf(DnGeEntityId::kLinearEnt3d, false)) {
        // A direction of length 4 gets a quarter of the parameter reach and so covers the same
        // distance as a unit direction. A zero or non-finite length keeps the plain reach, since
        // dividing by it would give no usable bound.
        const double speed = static_cast<const DnGeImpLinearEnt3d&>(curve).rawDirection().length();
        if (speed > 0.0 && std::isfinite(speed))
            reach = kDnGeUnboundedLineParam / speed;
    }
    if (!i.isBoundedBelow())
        i.setLower(-reach);
    if (!i.isBoundedAbove())
        i.setUpper(reach);
    return i;
}

// Checks each number of the records from the root's first to its last node, so that no NaN or
// infinity enters the subdivision. The step count is limited by the list's size, which ends the
// walk even if the last node is not met.
bool finiteRun(const DnGeCurveSampleData& sd)
{
    const DnGeSampleBoxNode* root = sd.boxTree().root();
    if (root == nullptr || root->firstNode < 0)
        return false;
    const DnGeSampleNodeList& list = sd.nodes();
    const int w = static_cast<int>(list.width());
    int i = root->firstNode;
    for (int step = 0; step < list.count() && i >= 0; ++step) {
        const double* r = list.recordAt(i);
        for (int c = 0; c < w; ++c) {
            if (!std::isfinite(r[c]))
                return false;
        }
        if (i == root->lastNode)
            break;
        i = list.nextOf(i);
    }
    return true;
}

// An unbounded end is accepted whatever its stored value, because sampledInterval replaces it. A
// single-point interval (lo == hi) passes; a reversed one does not.
bool finiteBounds(const DnGeImpInterval& i)
{
    double lo, hi;
    i.getBounds(lo, hi);
    return (!i.isBoundedBelow() || std::isfinite(lo)) && (!i.isBoundedAbove() || std::isfinite(hi)) &&
           (!i.isBounded() || lo <= hi);
}

// Sample data held for one engine call: deleted at the end unless a link keeps it.
class HeldSampleData {
public:
    HeldSampleData() = default;
    // Two holders of the same owned data would both delete it, so copying is ruled out.
    HeldSampleData(const HeldSampleData&) = delete;
    HeldSampleData& operator=(const HeldSampleData&) = delete;
    ~HeldSampleData()
    {
        if (m_owned)
            delete m_data;
    }
    // Call it once per holder: a second call would overwrite the pointer without deleting the data
    // held before. m_owned stays false for data linked to the curve, which the destructor then
    // leaves alone.
    void take(DnGeImpPointOnCurve3d& poc, const DnGeImpInterval& interval, const WorkingFrame& f)
    {
        m_data = getSampleData(poc, interval, f.n, f.matrix, f.level, m_owned);
    }
    DnGeCurveSampleData* operator->() const { return m_data; }
    bool usable() const { return m_data != nullptr && finiteRun(*m_data); }

private:
    DnGeCurveSampleData* m_data = nullptr;
    bool m_owned = false;
};

// Parameter reach within which two candidates may be one contact seen twice.
constexpr double kSameContactParamReach = 1e-3;

// Candidates refined from different starts near a tangential contact converge to different
// points of the stretch where the curves stay within the tolerance. Two candidates are one
// contact when the curves stay within the tolerance halfway between them as well; the
// closer pair of the two is kept. Index of the result it replaces, -1 for a new contact, or
// -2 when a kept result is at least as close.
int sameContact(const DnGeImpCurve3d& curve1, const DnGeImpCurve3d& curve2, double s, double t, double gap,
                const DnGeCurveCurveIntResults& results, const DnGeTol& tol)
{
    for (int i = 0; i < results.numIntersections(); ++i) {
        double si = 0.0, ti = 0.0;
        results.getParams(i, si, ti);
        // Both parameters must be close. With s = 0.5 and si = 0.5004 the difference 0.0004 passes
        // and the halfway test below runs at 0.5002; with si = 0.502 the result is a separate
        // contact.
        if (std::fabs(si - s) > kSameContactParamReach || std::fabs(ti - t) > kSameContactParamReach)
            continue;
        const DnGePoint3d m1 = curve1.evalPoint(0.5 * (s + si));
        const DnGePoint3d m2 = curve2.evalPoint(0.5 * (t + ti));
        if (!m1.isEqualTo(m2, tol))
            continue;
        const double gapI = curve1.evalPoint(si).distanceTo(curve2.evalPoint(ti));
        // The first result that matches decides. On equal gaps the kept one stays, so repeated
        // candidates do not replace each other.
        return gap < gapI ? i : -2;
    }
    return -1;
}

// Takes one parameter pair to a recorded intersection: exact repeats go first, then
// near-tangential doubles, and only then is the contact classified. The points-on-curve are moved
// to the pair and stay there.
void appendCandidate(const DnGeImpCurve3d& curve1, const DnGeImpCurve3d& curve2, DnGeImpPointOnCurve3d& poc1,
                     DnGeImpPointOnCurve3d& poc2, double s, double t, const WorkingFrame& f,
                     DnGeCurveCurveIntResults& results, double recordedTol, const DnGeTol& tol)
{
    const DnGePoint3d p = curve1.evalPoint(s);
    if (isKnownIntersection(p, s, t, results, tol))
        return;
    const int same = sameContact(curve1, curve2, s, t, p.distanceTo(curve2.evalPoint(t)), results, tol);
    if (same == -2)
        return;
    // The replaced result is removed and the better one appended at the end, so the list is in
    // order of acceptance, not of parameters.
    if (same >= 0)
        results.removeIntersection(same);
    // classifyContact reads derivatives at the current parameters, so both points must be moved
    // before either call.
    poc1.setParameter(s);
    poc2.setParameter(t);
    int kind1 = kDnGeIntNotClassified, kind2 = kDnGeIntNotClassified;
    // Without a common plane no normal gives left and right a meaning, and both kinds stay
    // unclassified. Swapping the arguments reverses the cross product, so one crossing is left for
    // one curve and right for the other.
    if (f.planar) {
        kind1 = classifyContact(poc2, poc1, f.normal, tol);
        kind2 = classifyContact(poc1, poc2, f.normal, tol);
    }
    results.appendIntersection(p, s, t, kind1, kind2, recordedTol);
}

} // namespace

void setSampleDataCaching(std::uint16_t value) { gSampleDataCaching.store(value); }

std::uint16_t sampleDataCaching() { return gSampleDataCaching.load(); }

bool isKnownIntersection(const DnGePoint3d& point, double s, double t, const DnGeCurveCurveIntResults& results,
                         const DnGeTol& tol)
{
    for (int i = 0; i < results.numIntersections(); ++i) {
        if (!results.pointAt(i).isEqualTo(point, tol))
            continue;
        double si = 0.0, ti = 0.0;
        results.getParams(i, si, ti);
        // The point alone is not enough: a curve may pass through the same place at other
        // parameters, and that is a distinct intersection.
        if (std::fabs(si - s) <= kDnGeKnownParamTol && std::fabs(ti - t) <= kDnGeKnownParamTol)
            return true;
    }
    return false;
}

int classifyContact(const DnGeImpPointOnCurve3d& a, const DnGeImpPointOnCurve3d& b, const DnGeVector3d& normal,
                    const DnGeTol& tol)
{
    bool singularA = false, singularB = false;
    DnGeVector3d tA = a.deriv(1);
    // Where the first derivative vanishes the second one stands in for the tangent direction. This
    // is enough to tell a crossing, but not to compare curvatures, hence the singular flags.
    if (tA.isZeroLength()) {
        tA = a.deriv(2);
        singularA = true;
        if (tA.isZeroLength())
            return kDnGeIntUndetermined;
    }
    DnGeVector3d tB = b.deriv(1);
    if (tB.isZeroLength()) {
        tB = b.deriv(2);
        singularB = true;
        if (tB.isZeroLength())
            return kDnGeIntUndetermined;
    }
    if (!tA.isParallelTo(tB, tol)) {
        // With tA = (1, 0, 0), tB = (0, 1, 0) and the normal along +z the triple product is 1,
        // which gives kDnGeIntCrossingLeft.
        return tA.crossProduct(tB).dotProduct(normal) > 0.0 ? kDnGeIntCrossingLeft : kDnGeIntCrossingRight;
    }
    if (singularA || singularB)
        return kDnGeIntUndetermined;
    const double lA = tA.length(), lB = tB.length();
    // w is the unit vector to the left of A's direction. Both curvatures are measured against this
    // same w, so the comparison also holds when B runs the opposite way.
    const DnGeVector3d w = normal.normal().crossProduct(tA / lA);
    // The part of the second derivative along w over the squared speed is the signed curvature. A
    // counterclockwise circle of radius 2 by angle has speed 2 and a second derivative of length 2
    // to the left: 2 / 4 = 0.5. Against a straight line, with 0, that circle bends more to the
    // left.
    const double kA = a.deriv(2).dotProduct(w) / (lA * lA);
    const double kB = b.deriv(2).dotProduct(w) / (lB * lB);
    // Signed curvatures compared absolutely, to 1e-10.
    if (kA - kB > kDnGeCurvatureTol)
        return kDnGeIntTangentThisLeft;
    if (kB - kA > kDnGeCurvatureTol)
        return kDnGeIntTangentOtherLeft;
    return kDnGeIntUndetermined;
}

DnGeCurveSampleData* getSampleData(DnGeImpPointOnCurve3d& poc, const DnGeImpInterval& interval, int n,
                                   const DnGeMatrix3d& matrix, double level, bool& owned)
{
    owned = false;
    const DnGeImpCurve3d* curve = poc.curve();
    if (curve == nullptr)
        return nullptr;
    // Existing data is compared with the clamped interval, because that is what the root box of
    // new data is given below.
    const DnGeImpInterval sampled = sampledInterval(*curve, interval);
    // This search runs whatever the caching switch says, so data linked earlier is still reused
    // after the switch is turned off.
    for (DnGeLink* l = curve->findLink(kDnGeLinkCurveSampleData); l != nullptr;
         l = curve->findNextLink(l, kDnGeLinkCurveSampleData)) {
        auto* sd = dynamic_cast<DnGeCurveSampleData*>(l->otherObject(curve));
        if (sd == nullptr || sd->boxTree().root() == nullptr)
            continue;
        if (!(sd->boxTree().root()->interval == sampled))
            continue;
        sd->boxTree().resetToRoot();
        // The frame is compared exactly, since samples of even a slightly different frame would
        // not match the point-on-curve. In 3-d the matrix is not compared; the entry points here
        // leave it at its default in that case.
        if (sd->dimension() != n || (n == 2 && !sd->matrix().isEqualTo(matrix, DnGeTol(0.0, 0.0)))) {
            reprojectSampleData(*sd, matrix, level, n);
        }
        return sd;
    }
    DnGeSampleBoxNode record;
    record.interval = sampled;
    auto* sd = new DnGeCurveSampleData(record, n, poc, matrix, level);
    if (sd == nullptr)
        return nullptr;
    // Once linked, the data belongs to the curve's link, so owned stays false and the caller must
    // not delete it.
    if (sampleDataCaching() != 0 && const_cast<DnGeImpCurve3d*>(curve)->addLink(sd, kDnGeLinkCurveSampleData)) {
        if (sd->release())
            return nullptr;
        return sd;
    }
    // With caching off, or when linking fails, the caller is the one who has to delete the data.
    owned = true;
    return sd;
}

void reprojectSampleData(DnGeCurveSampleData& sd, const DnGeMatrix3d& matrix, double level, int n)
{
    sd.reproject(matrix, level, n);
}

bool intersectCurveCurve(const DnGeImpCurve3d& curve1, const DnGeImpCurve3d& curve2, const DnGeImpInterval& interval1,
                         const DnGeImpInterval& interval2, const DnGeVector3d& planeNormal,
                         DnGeCurveCurveIntResults& results, const DnGeTol& tol, DnGeSubdivisionStats* stats)
{
    results.clear();
    const double eps = tol.equalPoint();
    // Written as a negated comparison so that a NaN tolerance is refused along with zero and
    // negative ones. The results are already cleared by then.
    if (!(eps > 0.0) || !finiteBounds(interval1) || !finiteBounds(interval2))
        return false;
    DnGeImpPointOnCurve3d poc1(&curve1);
    DnGeImpPointOnCurve3d poc2(&curve2);
    WorkingFrame frame;
    DnGeImpPlanarEnt plane;
    if (commonPlane(curve1, curve2, plane, tol))
        frame = planeFrame(plane, planeNormal, tol);
    // Only the points-on-curve move into the frame; curve1 and curve2 keep evaluating in their own
    // space.
    if (frame.planar && !isIdentity(frame.matrix)) {
        poc1.transformBy(frame.matrix);
        poc2.transformBy(frame.matrix);
    }
    HeldSampleData sd1;
    sd1.take(poc1, interval1, frame);
    if (!sd1.usable())
        return false;
    DnGeArray<double> params1(0, 8), params2(0, 8);
    // Only the second curve gets the segment shortcut; a line passed as curve1 is sampled like
    // other curves.
    const bool lineSecond = curve2.isKindOf(DnGeEntityId::kLinearEnt3d, false);
    HeldSampleData sd2;
    if (!lineSecond) {
        sd2.take(poc2, interval2, frame);
        if (!sd2.usable())
            return false;
        sd1->boxTree().resetToRoot();
        sd2->boxTree().resetToRoot();
        subdividePair(poc1, poc2, frame.n, sd1->nodes(), sd2->nodes(), sd1->boxTree(), sd2->boxTree(), params1, params2,
                      0, eps, stats);
    } else {
        // A line needs no samples: two points of it, taken through poc2 and therefore in the
        // frame, describe it to the subdivision. Open ends are clamped first, because the end
        // points must be finite.
        DnGeImpInterval own(kDnGeScratchIntervalTol);
        curve2.getExtendedInterval(own, false, false);
        own = sampledInterval(curve2, own);
        double a, b;
        own.getBounds(a, b);
        NmVector A(frame.n), B(frame.n);
        const DnGePoint3d pa = poc2.point(a);
        const DnGePoint3d pb = poc2.point(b);
        for (int i = 0; i < frame.n; ++i) {
            A[i] = pa[i];
            B[i] = pb[i];
        }
        sd1->boxTree().resetToRoot();
        subdivideAgainstSegment(poc1, frame.n, A, B, sd1->nodes(), sd1->boxTree(), params1, eps, stats);
        for (int i = 0; i < params1.length(); ++i) {
            // This subdivision yields parameters of curve1 only. The partner is found by
            // projecting back in the curves' own space, not the frame, one per entry, so both
            // arrays keep matching indices.
            params2.append(curve2.paramOf(curve1.evalPoint(params1[i]), tol));
        }
    }
    for (int i = 0; i < params1.length() && i < params2.length(); ++i) {
        appendCandidate(curve1, curve2, poc1, poc2, params1[i], params2[i], frame, results, eps, tol);
    }
    return params1.length() > 0;
}

bool selfIntersectCurve(const DnGeImpCurve3d& curve, const DnGeImpInterval& interval, const DnGeVector3d& planeNormal,
                        DnGeCurveCurveIntResults& results, const DnGeTol& tol, DnGeSubdivisionStats* stats)
{
    results.clear();
    const double eps = tol.equalPoint();
    if (!(eps > 0.0) || !finiteBounds(interval))
        return false;
    // Two separate points on the same curve are needed, since the two branches of a
    // self-intersection are evaluated at different parameters.
    DnGeImpPointOnCurve3d poc1(&curve);
    DnGeImpPointOnCurve3d poc2(&curve);
    WorkingFrame frame;
    DnGeImpPlanarEnt plane;
    if (curve.isPlanar(plane, tol))
        frame = planeFrame(plane, planeNormal, tol);
    if (frame.planar && !isIdentity(frame.matrix)) {
        poc1.transformBy(frame.matrix);
        poc2.transformBy(frame.matrix);
    }
    HeldSampleData sd;
    sd.take(poc1, interval, frame);
    if (!sd.usable())
        return false;
    DnGeSampleBoxNode* root = sd->boxTree().root();
    // The parameter tolerance: the point tolerance over the fastest sampled speed.
    double v = 0.0;
    {
        const DnGeSampleNodeList& list = sd->nodes();
        int i = root->firstNode;
        for (int step = 0; step < list.count() && i >= 0; ++step) {
            // A record holds the n point coordinates followed by the n coordinates of the first
            // derivative, so this skips to the derivative.
            const double* r = list.recordAt(i) + frame.n;
            double l = 0.0;
            for (int c = 0; c < frame.n; ++c)
                l += r[c] * r[c];
            v = std::fmax(v, std::sqrt(l));
            if (i == root->lastNode)
                break;
            i = list.nextOf(i);
        }
    }
    // A point tolerance of 1e-6 at a top speed of 100 becomes a parameter tolerance of 1e-8. If no
    // sample moves, the point tolerance is used unchanged.
    const double eps2 = v > 0.0 ? eps / v : eps;
    DnGeArray<double> params1(0, 8), params2(0, 8);
    sd->boxTree().resetToRoot();
    subdivideSelf(poc1, frame.n, sd->nodes(), sd->boxTree(), root, root, params1, params2, eps2, stats);
    int count = params1.length() < params2.length() ? params1.length() : params2.length();
    double period = 0.0;
    double lo = 0.0, hi = 0.0;
    root->interval.getBounds(lo, hi);
    // One whole period (to a tolerance relative to the bounds' size): the start/end joint is
    // where the loop closes, not a self-intersection.
    if (curve.isPeriodic(period, false) && period > 0.0 &&
        std::fabs((hi - lo) - period) < 1e-12 * std::fmax(1.0, std::fmax(std::fabs(lo), std::fabs(hi)))) {
        // Runs backwards so that a removal does not shift entries still to be visited. On a circle
        // over 0 to 2 pi the pair (0, 2 pi) is dropped, and both arrays lose the same index to
        // stay paired.
        for (int i = count - 1; i >= 0; --i) {
            if (std::fabs(params1[i] - lo) < kDnGeJointParamTol && std::fabs(params2[i] - hi) < kDnGeJointParamTol) {
                params1.removeAt(i);
                params2.removeAt(i);
                --count;
            }
        }
    }
    for (int i = 0; i < count; ++i) {
        appendCandidate(curve, curve, poc1, poc2, params1[i], params2[i], frame, results, eps2, tol);
    }
    // Counts candidates after the joint was dropped, so a plain closed loop whose only pair is its
    // joint gives false.
    return count > 0;
}

#pragma once
// Generic test curves for the intersection tests (evaluation only, so every intersection
// runs through the engine) and an independent reference: the crossings of two dense
// polylines through the curves, each polished by Newton's method on C1(s) = C2(t).

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"
#include "tests/geometry/curves/GenericTestCurves.h"

// (x0 + t, y0 + amplitude sin t, 0) over [lower, upper].
class TestSine : public GenericTestCurve {
public:
    TestSine(double amplitude, double lower, double upper, double x0 = 0.0, double y0 = 0.0)
        : GenericTestCurve(lower, upper, 0.0), m_amp(amplitude), m_x0(x0), m_y0(y0)
    {
    }
    int type(bool) const override { return 993; }
    TestSine* copy(const DnGeImpObject*) const override { return new TestSine(*this); }
    TestSine* copy() const override { return new TestSine(*this); }
    void local(double t, DnGePoint3d& p, DnGeVector3d d[3]) const override
    {
        const double s = std::sin(t), c = std::cos(t);
        p.set(m_x0 + t, m_y0 + m_amp * s, 0.0);
        d[0].set(1.0, m_amp * c, 0.0);
        d[1].set(0.0, -m_amp * s, 0.0);
        d[2].set(0.0, -m_amp * c, 0.0);
    }

private:
    double m_amp, m_x0, m_y0;
};

// The figure eight (sin t, sin t cos t, 0), periodic; it crosses itself at the origin.
class TestFigureEight : public GenericTestCurve {
public:
    TestFigureEight(double lower, double upper) : GenericTestCurve(lower, upper, 2.0 * M_PI) {}
    int type(bool) const override { return 992; }
    TestFigureEight* copy(const DnGeImpObject*) const override { return new TestFigureEight(*this); }
    TestFigureEight* copy() const override { return new TestFigureEight(*this); }
    void local(double t, DnGePoint3d& p, DnGeVector3d d[3]) const override
    {
        const double s = std::sin(t), c = std::cos(t);
        const double s2 = std::sin(2 * t), c2 = std::cos(2 * t);
        p.set(s, 0.5 * s2, 0.0);
        d[0].set(c, c2, 0.0);
        d[1].set(-s, -2 * s2, 0.0);
        d[2].set(-c, -4 * c2, 0.0);
    }
};

struct RefPoint {
    double s, t;
    DnGePoint3d p;
};

inline DnGeImpInterval intervalOf(const DnGeImpCurve3d& c)
{
    DnGeImpInterval i;
    c.getExtendedInterval(i, false, false);
    return i;
}

// Newton's method on C1(s) - C2(t) = 0 in the XY plane; false unless it converges to 1e-13.
inline bool polishXY(const GenericTestCurve& c1, const GenericTestCurve& c2, double& s, double& t)
{
    for (int it = 0; it < 40; ++it) {
        DnGePoint3d p, q;
        DnGeVector3d dp[3], dq[3];
        c1.local(s, p, dp);
        c2.local(t, q, dq);
        const DnGePoint3d pw = c1.at(s), qw = c2.at(t);
        // Derivatives in world space: the frames are rotations and shifts, so map by differences.
        const DnGeVector3d d1 = c1.at(s + 1e-7) - c1.at(s - 1e-7), d2 = c2.at(t + 1e-7) - c2.at(t - 1e-7);
        const double a = d1.x / 2e-7, b = -d2.x / 2e-7, c = d1.y / 2e-7, d = -d2.y / 2e-7;
        const double fx = qw.x - pw.x, fy = qw.y - pw.y;
        if (std::hypot(fx, fy) < 1e-13)
            return true;
        const double det = a * d - b * c;
        if (det == 0.0)
            return false;
        s += (fx * d - b * fy) / det;
        t += (a * fy - c * fx) / det;
    }
    const DnGeVector3d r = c1.at(s) - c2.at(t);
    return std::hypot(r.x, r.y) < 1e-11;
}

// Crossings of polylines of n segments through both curves (XY plane), polished; pairs closer
// than 1e-8 in both parameters are one point. Chunks of segments whose boxes stay apart are
// skipped, so n can be large enough to resolve near-tangent crossings.
inline std::vector<RefPoint> referenceIntersections(const GenericTestCurve& c1, const GenericTestCurve& c2, int n)
{
    const DnGeImpInterval i1 = intervalOf(c1), i2 = intervalOf(c2);
    auto sample = [n](const GenericTestCurve& c, const DnGeImpInterval& i, std::vector<DnGePoint3d>& pts) {
        const double lo = i.lowerBound(), hi = i.upperBound();
        for (int k = 0; k <= n; ++k)
            pts.push_back(c.at(lo + (hi - lo) * k / n));
    };
    std::vector<DnGePoint3d> p1, p2;
    sample(c1, i1, p1);
    sample(c2, i2, p2);
    constexpr int kChunk = 256;
    struct Box {
        double x0, y0, x1, y1;
    };
    auto boxes = [&](const std::vector<DnGePoint3d>& pts) {
        std::vector<Box> out;
        for (int k = 0; k < n; k += kChunk) {
            Box b{1e300, 1e300, -1e300, -1e300};
            for (int j = k; j <= std::min(n, k + kChunk); ++j) {
                b.x0 = std::min(b.x0, pts[j].x);
                b.y0 = std::min(b.y0, pts[j].y);
                b.x1 = std::max(b.x1, pts[j].x);
                b.y1 = std::max(b.y1, pts[j].y);
            }
            out.push_back(b);
        }
        return out;
    };
    const std::vector<Box> b1 = boxes(p1), b2 = boxes(p2);
    std::vector<RefPoint> found;
    const double h1 = (i1.upperBound() - i1.lowerBound()) / n, h2 = (i2.upperBound() - i2.lowerBound()) / n;
    for (size_t a = 0; a < b1.size(); ++a) {
        for (size_t b = 0; b < b2.size(); ++b) {
            if (b1[a].x1 < b2[b].x0 - 1e-12 || b2[b].x1 < b1[a].x0 - 1e-12 || b1[a].y1 < b2[b].y0 - 1e-12 ||
                b2[b].y1 < b1[a].y0 - 1e-12) {
                continue;
            }
            for (int j = static_cast<int>(a) * kChunk; j < std::min(n, static_cast<int>(a + 1) * kChunk); ++j) {
                for (int k = static_cast<int>(b) * kChunk; k < std::min(n, static_cast<int>(b + 1) * kChunk); ++k) {
                    const DnGePoint3d &A = p1[j], &B = p1[j + 1], &C = p2[k], &D = p2[k + 1];
                    const double rx = B.x - A.x, ry = B.y - A.y, sx = D.x - C.x, sy = D.y - C.y;
                    const double den = rx * sy - ry * sx;
                    if (den == 0.0)
                        continue;
                    const double u = ((C.x - A.x) * sy - (C.y - A.y) * sx) / den;
                    const double v = ((C.x - A.x) * ry - (C.y - A.y) * rx) / den;
                    if (u < -1e-9 || u > 1 + 1e-9 || v < -1e-9 || v > 1 + 1e-9)
                        continue;
                    double s = i1.lowerBound() + (j + u) * h1, t = i2.lowerBound() + (k + v) * h2;
                    if (!polishXY(c1, c2, s, t))
                        continue;
                    bool known = false;
                    for (const RefPoint& r : found) {
                        known |= std::fabs(r.s - s) < 1e-8 && std::fabs(r.t - t) < 1e-8;
                    }
                    if (!known)
                        found.push_back({s, t, c1.at(s)});
                }
            }
        }
    }
    return found;
}

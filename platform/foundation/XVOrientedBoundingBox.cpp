/*
 * Boxes and rectangles that need not line up with the axes. The 3-D box works through its corners:
 * getCorners() maps them by the transform and getAxisAlignedBox() grows an XVBox around them. The
 * 2-D fit reduces its points to their convex hull, tries a rectangle along each hull edge and
 * keeps the smallest, because a least-area rectangle has a side lying on a hull edge. Members are
 * written only after the input checks have passed.
 */
#include "platform/foundation/XVOrientedBoundingBox.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmora::Oravex::Foundation {

XVOrientedBoundingBox::XVOrientedBoundingBox(const XVBox& box)
{
    if (box.isEmpty())
        return;
    mTransform.setTranslation(box.getCenter());
    mExtent = box.getSize();
}

XVOrientedBoundingBox::XVOrientedBoundingBox(const XVTransform& transform, const XVVector3T<double>& extent)
    : mTransform(transform), mExtent(extent)
{
}

void XVOrientedBoundingBox::clear()
{
    mTransform = XVTransform();
    mExtent = {};
}

std::array<XVVector3T<double>, 8> XVOrientedBoundingBox::getCorners() const
{
    std::array<XVVector3T<double>, 8> corners;
    const XVVector3T<double> h = mExtent * 0.5;
    for (int i = 0; i < 8; ++i) {
        const XVVector3T<double> local{(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z};
        corners[i] = mTransform * local;
    }
    return corners;
}

XVBox XVOrientedBoundingBox::getAxisAlignedBox() const
{
    XVBox box;
    // Zero extent at the origin counts as the default value whatever the rotation; zero extent
    // anywhere else gives a box of one point, which is not empty.
    if (mExtent == XVVector3T<double>() && mTransform.getTranslation() == XVVector3T<double>())
        return box;
    for (const auto& c : getCorners())
        box.updateBounds(c);
    return box;
}

namespace {

using P = XVVector2T<double>;

// Andrew's monotone chain; counter-clockwise, without collinear points.
std::vector<P> convexHull(std::vector<P> pts)
{
    // Ordering by x, then y, puts equal points side by side for unique() and gives the chain its
    // sweep direction.
    std::sort(pts.begin(), pts.end(), [](const P& a, const P& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3)
        return pts;
    std::vector<P> hull(2 * pts.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // A cross product of zero or less means a right turn or a straight line, so the middle
        // point is dropped: for (0,0), (1,0), (2,0) it is 0 and (1,0) goes.
        while (k >= 2 && (hull[k - 1] - hull[k - 2]).cross(pts[i] - hull[k - 2]) <= 0.0)
            --k;
        hull[k++] = pts[i];
    }
    // The way back starts at the last but one point, and lower = k + 1 stops it from popping the
    // finished lower chain.
    for (std::size_t i = pts.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && (hull[k - 1] - hull[k - 2]).cross(pts[i] - hull[k - 2]) <= 0.0)
            --k;
        hull[k++] = pts[i];
    }
    // The way back ends on the starting point again, so the last entry is a duplicate.
    hull.resize(k - 1);
    return hull;
}

// Turns a unit direction by quarter turns into x > 0, y >= 0.
P canonicalAxis(P d)
{
    // Three turns at most are needed for a unit vector: (0,1) goes to (-1,0), (0,-1), then (1,0).
    for (int i = 0; i < 4 && !(d.x > 0.0 && d.y >= 0.0); ++i)
        d = P(-d.y, d.x);
    return d;
}

} // namespace

bool XVOrientedBoundingBox2d::tightFitFromRange(const XVVector2T<double>* begin, const XVVector2T<double>* end)
{
    if (begin == nullptr || end == nullptr || end <= begin)
        return false;
    return tightFitFromRange(std::vector<XVVector2T<double>>(begin, end));
}

bool XVOrientedBoundingBox2d::tightFitFromRange(const std::vector<XVVector2T<double>>& points)
{
    if (points.empty())
        return false;
    for (const P& p : points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return false;

    const std::vector<P> hull = convexHull(points);
    if (hull.size() == 1) {
        mCenter = hull[0];
        mSize = {};
        mXAxis = {1.0, 0.0};
        mYAxis = {0.0, 1.0};
        return true;
    }

    double bestArea = std::numeric_limits<double>::infinity();
    double bestPerimeter = std::numeric_limits<double>::infinity();
    P bestAxis{1.0, 0.0};
    const std::size_t n = hull.size();
    // Two hull points share one line, so the edge back would only repeat the first.
    const std::size_t edges = n == 2 ? 1 : n;
    for (std::size_t i = 0; i < edges; ++i) {
        const P e = hull[(i + 1) % n] - hull[i];
        const double len = e.length();
        if (!(len > 0.0))
            continue;
        const P axis = canonicalAxis(e / len);
        const P perp{-axis.y, axis.x};
        double minU = std::numeric_limits<double>::infinity(), maxU = -minU, minV = minU, maxV = -minU;
        for (const P& p : hull) {
            const double u = p.dot(axis), v = p.dot(perp);
            minU = std::min(minU, u);
            maxU = std::max(maxU, u);
            minV = std::min(minV, v);
            maxV = std::max(maxV, v);
        }
        const double area = (maxU - minU) * (maxV - minV);
        const double perimeter = (maxU - minU) + (maxV - minV);
        // Collinear input has area 0 for every edge; the perimeter then picks the line's own direction.
        if (area < bestArea || (area == bestArea && perimeter < bestPerimeter)) {
            bestArea = area;
            bestPerimeter = perimeter;
            bestAxis = axis;
            const P mid{(minU + maxU) * 0.5, (minV + maxV) * 0.5};
            // mid is measured along axis and perp, so it has to be turned back into x and y.
            mCenter = axis * mid.x + perp * mid.y;
            mSize = {maxU - minU, maxV - minV};
        }
    }
    mXAxis = bestAxis;
    mYAxis = {-bestAxis.y, bestAxis.x};
    return true;
}

} // namespace Velmora::Oravex::Foundation

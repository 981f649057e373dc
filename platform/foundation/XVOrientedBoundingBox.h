#pragma once
// Oriented boxes. XVOrientedBoundingBox is a box of the given extent (full edge lengths
// along its local x, y, z) centred at the transform's translation and turned by its
// rotation. XVOrientedBoundingBox2d is a rectangle in the plane; tightFitFromRange fits the
// rectangle of least area around a set of 2-D points.

#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVTransform.h"
#include "platform/foundation/XVVector.h"

#include <array>
#include <cstddef>
#include <vector>

namespace Velmora::Oravex::Foundation {

class XVOrientedBoundingBox {
public:
    XVOrientedBoundingBox() = default; // identity transform, zero extent
    // The same box, axis-aligned; an empty box gives the default value.
    explicit XVOrientedBoundingBox(const XVBox& box);
    XVOrientedBoundingBox(const XVTransform& transform, const XVVector3T<double>& extent);

    void clear();
    double volume() const { return mExtent.x * mExtent.y * mExtent.z; }

    const XVTransform& getTransform() const { return mTransform; }
    const XVVector3T<double>& getExtent() const { return mExtent; }
    const XVVector3T<double>& getCenter() const { return mTransform.getTranslation(); }
    // The eight corners; bit 0 of the index picks +x/2, bit 1 +y/2, bit 2 +z/2.
    std::array<XVVector3T<double>, 8> getCorners() const;
    // The axis-aligned box around the corners (empty for the default value).
    XVBox getAxisAlignedBox() const;

private:
    XVTransform mTransform;
    XVVector3T<double> mExtent;
};

class XVOrientedBoundingBox2d {
public:
    XVOrientedBoundingBox2d() = default;

    // The least-area rectangle around the points (through their convex hull). Its x axis is
    // the direction of one hull edge, turned by multiples of 90 degrees into the quadrant
    // x > 0, y >= 0; the y axis is the x axis turned 90 degrees counter-clockwise. Collinear
    // points give a rectangle of height 0, a single point one of size 0. False (and the
    // rectangle unchanged) for no points or a non-finite coordinate.
    bool tightFitFromRange(const std::vector<XVVector2T<double>>& points);
    bool tightFitFromRange(const XVVector2T<double>* begin, const XVVector2T<double>* end);

    const XVVector2T<double>& getCenter() const { return mCenter; }
    const XVVector2T<double>& getSize() const { return mSize; } // along the x and the y axis
    const XVVector2T<double>& getXAxis() const { return mXAxis; }
    const XVVector2T<double>& getYAxis() const { return mYAxis; }
    double area() const { return mSize.x * mSize.y; }

private:
    XVVector2T<double> mCenter;
    XVVector2T<double> mSize;
    XVVector2T<double> mXAxis{1.0, 0.0};
    XVVector2T<double> mYAxis{0.0, 1.0};
};

} // namespace Velmora::Oravex::Foundation

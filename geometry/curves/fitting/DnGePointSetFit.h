#pragma once
// Whether a set of 3-d points lies on one line or in one plane, with the best-fit line or plane
// (the principal axes of the points' scatter about their centroid). The line or plane is set
// before the points are tested, so it holds the best fit also when the answer is false (unless
// the eigen solve fails). A point at exactly tol from the fit counts as on it.

#include "geometry/kernel/DnGeArray.h"
#include "geometry/kernel/DnGePoint3d.h"

class DnGeLine3d;
class DnGePlane;
class NmMatrix;

class DnGePointSetFit {
public:
    // Sum of the points over their number (0/0 coordinates for no points).
    static DnGePoint3d centroid(const DnGeArray<DnGePoint3d>& points);
    // Scatter about the centroid, row-major (zero for no points).
    static void scatterMatrix(const DnGeArray<DnGePoint3d>& points, double out[9]);
    static void scatterMatrix(const DnGeArray<DnGePoint3d>& points, NmMatrix& out);
    static bool isColinear(const DnGeArray<DnGePoint3d>& points, DnGeLine3d& line, double tol);
    static bool isCoplanar(const DnGeArray<DnGePoint3d>& points, DnGePlane& plane, double tol);
};

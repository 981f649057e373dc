#pragma once
// Result list of every curve-curve intersection: isolated intersection points (a parameter on
// either curve, a recorded tolerance, a kind on either curve) and overlaps (a pair of
// parameter intervals over which the curves coincide, their two end points and a
// same-direction flag). Intersection points come first in `points`, two points per overlap
// behind them.
//
// The swapped flag lets an intersection hand its work to the other curve's operation: pairs
// of values (curve A, curve B) are stored as (A, B) while the flag is 0 and as (B, A) while it
// is 1, and readers undo this with the flag's value when they read. Same-direction overlap end
// points keep the producer's order whatever the flag. Indices are not tested.

#include <cstdint>

#include "geometry/kernel/DnGeArray.h"
#include "geometry/kernel/DnGeInterval.h"
#include "geometry/kernel/DnGePoint3d.h"

class DnGeCurveCurveIntResults {
public:
    DnGeCurveCurveIntResults();
    DnGeCurveCurveIntResults(const DnGeCurveCurveIntResults& other);
    DnGeCurveCurveIntResults& operator=(const DnGeCurveCurveIntResults& other) { return copyFrom(other); }
    ~DnGeCurveCurveIntResults();

    // Takes over the other's values and its own copies of the other's overlap intervals.
    DnGeCurveCurveIntResults& copyFrom(const DnGeCurveCurveIntResults& other);

    void appendIntersection(const DnGePoint3d& point, double paramA, double paramB, int kindA, int kindB,
                            double tolerance);
    void appendOverlap(const DnGeImpInterval& interval1, const DnGeImpInterval& interval2, const DnGePoint3d& point1,
                       const DnGePoint3d& point2, bool sameDirection);
    void removeIntersection(int i);
    // Frees the overlap intervals and empties every array; the storage and the flag stay.
    void clear();
    void toggleSwapped() { m_swapped = m_swapped ? 0 : 1; }
    bool isSwapped() const { return m_swapped != 0; }

    int numIntersections() const { return m_kinds.length() / 2; }
    int numOverlaps() const { return m_overlapIntervals.length() / 2; }
    DnGePoint3d pointAt(int i) const { return m_points[i]; }
    void getParams(int i, double& param1, double& param2) const;
    double tolerance(int i) const { return m_params[3 * i + 2]; }
    void getKinds(int i, int& kind1, int& kind2) const;
    void getOverlap(int i, DnGeImpInterval& interval1, DnGeImpInterval& interval2, DnGePoint3d& point1,
                    DnGePoint3d& point2, bool& sameDirection) const;

private:
    void releaseIntervals();

    DnGeArray<DnGePoint3d> m_points{0, 8};
    DnGeArray<double> m_params{0, 8};
    DnGeArray<std::int32_t> m_kinds{0, 8};
    DnGeArray<DnGeImpInterval*> m_overlapIntervals{0, 8};
    DnGeArray<std::int32_t> m_overlapFlags{0, 8};
    std::uint8_t m_swapped = 0;
};

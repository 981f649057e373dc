/*
 * Keeps intersections and overlaps in parallel flat arrays: three parameter entries and two kinds
 * per intersection, two owned interval pointers and one flag per overlap. The counts come from the
 * kinds and the interval pointers, not from the points, so an append or removal has to keep the
 * arrays in step. Writers apply the swapped flag when they store a pair and readers use it as an
 * index offset to undo the swap.
 */
#include "geometry/curves/intersection/DnGeCurveCurveIntResults.h"

#include <new>

DnGeCurveCurveIntResults::DnGeCurveCurveIntResults() = default;

DnGeCurveCurveIntResults::DnGeCurveCurveIntResults(const DnGeCurveCurveIntResults& other) { copyFrom(other); }

DnGeCurveCurveIntResults::~DnGeCurveCurveIntResults() { releaseIntervals(); }

void DnGeCurveCurveIntResults::releaseIntervals()
{
    for (int i = 0; i < m_overlapIntervals.length(); ++i) {
        delete m_overlapIntervals[i];
        m_overlapIntervals[i] = nullptr;
    }
    m_overlapIntervals.setLogicalLength(0);
}

DnGeCurveCurveIntResults& DnGeCurveCurveIntResults::copyFrom(const DnGeCurveCurveIntResults& other)
{
    // Without this test a self-assignment would delete the intervals it is about to copy.
    if (this == &other)
        return *this;
    releaseIntervals();
    m_points = other.m_points;
    m_params = other.m_params;
    m_kinds = other.m_kinds;
    m_overlapFlags = other.m_overlapFlags;
    m_swapped = other.m_swapped;
    for (int i = 0; i < other.m_overlapIntervals.length(); ++i) {
        const DnGeImpInterval* source = other.m_overlapIntervals[i];
        // A null source or a failed allocation is stored as null, so the pair positions hold;
        // getOverlap skips null entries.
        DnGeImpInterval* copy = source != nullptr ? new (std::nothrow) DnGeImpInterval(*source) : nullptr;
        if (m_overlapIntervals.append(copy) < 0)
            delete copy;
    }
    return *this;
}

// The kinds are appended last, so numIntersections() still gives the old count when the point is
// inserted. With two intersections and one overlap the points are two singles and then the
// overlap's pair, and the new point goes in at index 2.
void DnGeCurveCurveIntResults::appendIntersection(const DnGePoint3d& point, double paramA, double paramB, int kindA,
                                                  int kindB, double tolerance)
{
    // Intersection points stay ahead of the overlap points.
    if (numOverlaps() == 0)
        m_points.append(point);
    else
        m_points.insertAt(numIntersections(), point);
    const bool s = isSwapped();
    m_params.append(s ? paramB : paramA);
    m_params.append(s ? paramA : paramB);
    m_params.append(tolerance);
    m_kinds.append(s ? kindB : kindA);
    m_kinds.append(s ? kindA : kindB);
}

void DnGeCurveCurveIntResults::appendOverlap(const DnGeImpInterval& interval1, const DnGeImpInterval& interval2,
                                             const DnGePoint3d& point1, const DnGePoint3d& point2, bool sameDirection)
{
    auto* copy1 = new (std::nothrow) DnGeImpInterval(interval1);
    auto* copy2 = new (std::nothrow) DnGeImpInterval(interval2);
    const bool s = isSwapped();
    // The intervals go in before the points and the flag, so a failed append can return with those
    // two arrays untouched.
    if (m_overlapIntervals.append(s ? copy2 : copy1) < 0) {
        delete copy1;
        delete copy2;
        return;
    }
    if (m_overlapIntervals.append(s ? copy1 : copy2) < 0) {
        // Keep the pairs whole: drop the half appended above.
        delete m_overlapIntervals.last();
        m_overlapIntervals.setLogicalLength(m_overlapIntervals.length() - 1);
        delete (s ? copy1 : copy2);
        return;
    }
    // An opposite-direction overlap is stored with its end points reversed while the flag is set.
    // getOverlap reverses them again, so reading under the same flag gives back point1 and point2
    // as passed in.
    if (!sameDirection && s) {
        m_points.append(point2);
        m_points.append(point1);
    } else {
        m_points.append(point1);
        m_points.append(point2);
    }
    m_overlapFlags.append(sameDirection ? 1 : 0);
}

void DnGeCurveCurveIntResults::removeIntersection(int i)
{
    if (i < 0 || i >= numIntersections())
        return;
    m_points.removeAt(i);
    // Each removal shifts the rest down, so the same index is removed repeatedly: for i = 1, index
    // 3 three times here and index 2 twice in the kinds.
    for (int k = 0; k < 3; ++k)
        m_params.removeAt(3 * i);
    for (int k = 0; k < 2; ++k)
        m_kinds.removeAt(2 * i);
}

void DnGeCurveCurveIntResults::clear()
{
    releaseIntervals();
    m_points.setLogicalLength(0);
    m_params.setLogicalLength(0);
    m_kinds.setLogicalLength(0);
    m_overlapFlags.setLogicalLength(0);
}

void DnGeCurveCurveIntResults::getParams(int i, double& param1, double& param2) const
{
    // The flag is the offset within the pair. For i = 2 the entries are 6 and 7 when s is 0, and 7
    // and 6 when s is 1.
    const int s = m_swapped;
    param1 = m_params[3 * i + s];
    param2 = m_params[3 * i + 1 - s];
}

void DnGeCurveCurveIntResults::getKinds(int i, int& kind1, int& kind2) const
{
    const int s = m_swapped;
    kind1 = m_kinds[2 * i + s];
    kind2 = m_kinds[2 * i + 1 - s];
}

void DnGeCurveCurveIntResults::getOverlap(int i, DnGeImpInterval& interval1, DnGeImpInterval& interval2,
                                          DnGePoint3d& point1, DnGePoint3d& point2, bool& sameDirection) const
{
    const int s = m_swapped;
    const DnGeImpInterval* a = m_overlapIntervals[2 * i + s];
    const DnGeImpInterval* b = m_overlapIntervals[2 * i + 1 - s];
    // A null entry leaves the caller's interval as it was.
    if (a != nullptr)
        interval1 = *a;
    if (b != nullptr)
        interval2 = *b;
    sameDirection = m_overlapFlags[i] != 0;
    // Overlap points start behind the intersection points: with three intersections, overlap 1 has
    // its points at 5 and 6.
    const int base = numIntersections() + 2 * i;
    if (sameDirection || s == 0) {
        point1 = m_points[base];
        point2 = m_points[base + 1];
    } else {
        point1 = m_points[base + 1];
        point2 = m_points[base];
    }
}

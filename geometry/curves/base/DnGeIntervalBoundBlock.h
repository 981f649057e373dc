#pragma once
// The bounding block of one parameter interval of a curve, kept as a cache (type code 75).
// `boundBlock` creates it and hands it to a "Curve_IntervalBoundBlock" link from the curve,
// which then owns it; it is found again by its interval, deletes itself when the curve is
// modified and follows the curve when the curve is transformed. It holds the oriented block
// before any enlargement.

#include "geometry/kernel/DnGeImpBoundBlock3d.h"
#include "geometry/kernel/DnGeImpObject.h"
#include "geometry/kernel/DnGeInterval.h"

class DnGeImpCurve3d;

class DnGeIntervalBoundBlock : public DnGeImpObject {
public:
    DnGeIntervalBoundBlock(const DnGeImpBoundBlock3d& block, const DnGeImpInterval& interval);
    DnGeIntervalBoundBlock(const DnGeIntervalBoundBlock& other);
    DnGeIntervalBoundBlock& operator=(const DnGeIntervalBoundBlock&) = delete;
    ~DnGeIntervalBoundBlock() override;

    bool isKindOf(int code, bool useStored) const override;
    int type(bool useStored) const override;
    DnGeImpObject* copy(const DnGeImpObject* owner) const override;
    DnGeImpObject* copy() const override;
    // Only the curve link acts: a modified curve makes the block stale, so it deletes itself.
    void linkedObjectModified(DnGeLink* link) override;
    void linkedObjectDeleted(DnGeLink* link) override;
    // The block moves with its curve.
    void linkedObjectTransformed(DnGeLink* link, const DnGeMatrix3d& matrix) override;
    void linkedObjectDomainChanged(DnGeLink* link) override;

    DnGeImpBoundBlock3d block() const { return m_block; }
    DnGeImpInterval interval() const { return m_interval; }

    // Makes a cache entry of the block for the interval and hands it to a link from the
    // curve; when linking fails the entry is deleted and the next query computes it again.
    static void create(const DnGeImpCurve3d& curve, const DnGeImpBoundBlock3d& block, const DnGeImpInterval& interval);
    // Copies the block of the first entry of the curve whose interval equals the given one
    // (both ends within the tolerance, unbounded ends equal); false when there is none.
    static bool find(const DnGeImpCurve3d& curve, const DnGeImpInterval& interval, DnGeImpBoundBlock3d& block);

private:
    DnGeImpBoundBlock3d m_block;
    DnGeImpInterval m_interval;
};

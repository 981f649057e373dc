/*
 * Hangs computed bounding blocks on a curve through links, so that a later query for the same
 * interval can read one back. `create` adds an entry and `find` walks the curve's links of that
 * kind, comparing intervals. From then on the curve's notifications drive the entry: a
 * modification removes it, a transform moves its block along, and a deletion or domain change
 * leaves it alone.
 */
#include "geometry/curves/base/DnGeIntervalBoundBlock.h"

#include <cstring>

#include "geometry/curves/base/DnGeImpCurve3d.h"
#include "geometry/kernel/DnGeEntityId.h"
#include "geometry/kernel/DnGeKernelConstants.h"
#include "geometry/kernel/DnGeLink.h"

namespace {
bool isCurveLink(const DnGeLink* link)
{
    return link != nullptr && std::strcmp(link->kindName(), kDnGeLinkCurveIntervalBoundBlock) == 0;
}
} // namespace

DnGeIntervalBoundBlock::DnGeIntervalBoundBlock(const DnGeImpBoundBlock3d& block, const DnGeImpInterval& interval)
    : m_block(block), m_interval(interval)
{
}

// The base is default constructed, not copied, so only the block and the interval come from the
// other entry.
DnGeIntervalBoundBlock::DnGeIntervalBoundBlock(const DnGeIntervalBoundBlock& other)
    : DnGeImpObject(), m_block(other.m_block), m_interval(other.m_interval)
{
}

DnGeIntervalBoundBlock::~DnGeIntervalBoundBlock() = default;

bool DnGeIntervalBoundBlock::isKindOf(int code, bool useStored) const
{
    if (code == DnGeEntityId::kIntervalBoundBlock)
        return true;
    return DnGeImpObject::isKindOf(code, useStored);
}

int DnGeIntervalBoundBlock::type(bool) const { return DnGeEntityId::kIntervalBoundBlock; }

DnGeImpObject* DnGeIntervalBoundBlock::copy(const DnGeImpObject* owner) const
{
    return new (owner) DnGeIntervalBoundBlock(*this);
}

DnGeImpObject* DnGeIntervalBoundBlock::copy() const { return new DnGeIntervalBoundBlock(*this); }

void DnGeIntervalBoundBlock::linkedObjectModified(DnGeLink* link)
{
    // Nothing may touch a member after the delete, and a caller must not use the entry once this
    // returns.
    if (isCurveLink(link))
        delete this;
}

void DnGeIntervalBoundBlock::linkedObjectDeleted(DnGeLink*) {}

void DnGeIntervalBoundBlock::linkedObjectTransformed(DnGeLink* link, const DnGeMatrix3d& matrix)
{
    if (isCurveLink(link))
        m_block.transformBy(matrix);
}

void DnGeIntervalBoundBlock::linkedObjectDomainChanged(DnGeLink*) {}

void DnGeIntervalBoundBlock::create(const DnGeImpCurve3d& curve, const DnGeImpBoundBlock3d& block,
                                    const DnGeImpInterval& interval)
{
    auto* entry = new (&curve) DnGeIntervalBoundBlock(block, interval);
    if (entry == nullptr)
        return;
    // The cache is no part of the curve's value: a const query may add it.
    const_cast<DnGeImpCurve3d&>(curve).addLink(entry, kDnGeLinkCurveIntervalBoundBlock);
    // Gives up the creator's hold; a link made above keeps the entry alive past this point.
    DnGeImpObject::release(entry);
}

bool DnGeIntervalBoundBlock::find(const DnGeImpCurve3d& curve, const DnGeImpInterval& interval,
                                  DnGeImpBoundBlock3d& block)
{
    for (DnGeLink* l = curve.findLink(kDnGeLinkCurveIntervalBoundBlock); l != nullptr;
         l = curve.findNextLink(l, kDnGeLinkCurveIntervalBoundBlock)) {
        DnGeImpObject* second = l->secondObject();
        // The curve may itself be the second object of a link, so that case is passed over, and
        // the kind check makes the cast below valid.
        if (second == nullptr || second == &curve || !second->isKindOf(DnGeEntityId::kIntervalBoundBlock, false)) {
            continue;
        }
        const auto* entry = static_cast<const DnGeIntervalBoundBlock*>(second);
        // The first match ends the walk; without one, `block` keeps the value the caller gave it.
        if (entry->m_interval == interval) {
            block = entry->m_block;
            return true;
        }
    }
    return false;
}

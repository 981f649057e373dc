/*
 * Describes and builds the navigator's nested trees of states, regions and scans, plus the small
 * elements that refer to items by identifier. Control runs from the parent down: an add or create
 * call returns the child, on which the caller makes the next level, and a group can hold groups of
 * its own class. Region and scan nodes share one table template, while the other elements with
 * attributes have a table written out in place. The wrappers for a default region and its status
 * take their emptiness from their child slot.
 */
#include "project/schema/CxvpNavigatorElements.h"

#include "project/schema/CxvpViewStateElements.h"

#include <vector>

namespace {

constexpr CxvpPresence kAlways = CxvpPresence::Always;

// The attributes of a region or scan tree node: "ID" and "Title", the node's own integer
// (`ownName`, when it has one), then "Visible" and "IsolateVisible". One table per element
// class, made on its first use; each class asks with the same arguments every time.
template <class E>
CxvpAttributeTable<E> treeNodeTable(const wchar_t* ownName = nullptr, std::int32_t E::*own = nullptr)
{
    // The static belongs to one E and is filled by the first call for that class; later calls skip
    // the lambda and ignore their arguments. A class that asked once with and once without its own
    // integer would keep whichever came first.
    static const std::vector<CxvpAttributeSpec<E>> table = [&] {
        std::vector<CxvpAttributeSpec<E>> rows{cxvpText(L"ID", &E::id, kAlways),
                                               cxvpText(L"Title", &E::title, kAlways)};
        // For CxvpRegion this gives ID, Title, Index, Visible, IsolateVisible; the group classes
        // pass nothing and get the four rows without an own integer. The test is on the member
        // pointer, so a name passed alone has no effect.
        if (own != nullptr)
            rows.push_back(cxvpInt(ownName, own, kAlways, 0));
        rows.push_back(cxvpInt(L"Visible", &E::visible, kAlways, 0));
        rows.push_back(cxvpInt(L"IsolateVisible", &E::isolateVisible, kAlways, 0));
        return rows;
    }();
    return table;
}

} // namespace

// The regions slot has no creator beside these three; it stays null until the builder adopts a
// CxvpRegions.
CxvpStates* CxvpProjectNavigator::createStates() { return createInSlot(states); }
CxvpDefaultRegion* CxvpProjectNavigator::createDefaultRegion() { return createInSlot(defaultRegion); }
CxvpScans* CxvpProjectNavigator::createScans() { return createInSlot(scans); }

// The navigator header only forward-declares the view state classes, and creating them needs their
// full definitions, hence the include of the view state header.
CxvpViewState* CxvpStates::addViewState() { return createInList(viewStates); }
CxvpViewState25D* CxvpStates::addViewState25D() { return createInList(viewStates25D); }
CxvpStateGroup* CxvpStates::addStateGroup() { return createInList(stateGroups); }

CxvpAttributeTable<CxvpStateGroup> CxvpStateGroup::attributeTable()
{
    static const CxvpAttributeSpec<CxvpStateGroup> table[] = {
        cxvpText(L"ID", &CxvpStateGroup::id, kAlways),
        cxvpText(L"Title", &CxvpStateGroup::title, kAlways),
    };
    return table;
}
CxvpStateGroup::CxvpStateGroup() : CxvpTableElement(kTag) { applyAttributeDefaults(); }
CxvpViewState* CxvpStateGroup::addViewState() { return createInList(viewStates); }
CxvpViewState25D* CxvpStateGroup::addViewState25D() { return createInList(viewStates25D); }
CxvpStateGroup* CxvpStateGroup::addStateGroup() { return createInList(stateGroups); }

// Defined here because CxvpRegion is still an incomplete type where the header declares this
// class. A null slot makes the wrapper empty, so a project without a default region gets no bare
// element.
bool CxvpDefaultRegion::isEmpty() const { return slotIsEmpty(region); }

CxvpAttributeTable<CxvpRegions> CxvpRegions::attributeTable()
{
    static const CxvpAttributeSpec<CxvpRegions> table[] = {
        cxvpInt(L"Isolated", &CxvpRegions::isolated, kAlways, 0),
    };
    return table;
}
CxvpRegions::CxvpRegions() : CxvpTableElement(kTag) { applyAttributeDefaults(); }
CxvpStatus* CxvpRegions::addStatus() { return createInList(statuses); }
CxvpRegion* CxvpRegions::addRegion() { return createInList(regions); }
CxvpRegionGroup* CxvpRegions::addRegionGroup() { return createInList(regionGroups); }

CxvpAttributeTable<CxvpRegionGroup> CxvpRegionGroup::attributeTable() { return treeNodeTable<CxvpRegionGroup>(); }
CxvpRegionGroup::CxvpRegionGroup() : CxvpTableElement(kTag) { applyAttributeDefaults(); }
CxvpRegion* CxvpRegionGroup::addRegion() { return createInList(regions); }
CxvpRegionGroup* CxvpRegionGroup::addRegionGroup() { return createInList(regionGroups); }

CxvpAttributeTable<CxvpRegion> CxvpRegion::attributeTable()
{
    return treeNodeTable<CxvpRegion>(L"Index", &CxvpRegion::index);
}
CxvpRegion::CxvpRegion() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpStatus> CxvpStatus::attributeTable()
{
    // A status added with only an id has Visible at 0, so the caller must set it for an item that
    // is shown.
    static const CxvpAttributeSpec<CxvpStatus> table[] = {
        cxvpText(L"ID", &CxvpStatus::id, kAlways),
        cxvpInt(L"Visible", &CxvpStatus::visible, kAlways, 0),
    };
    return table;
}
CxvpStatus::CxvpStatus() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

bool CxvpDefaultRegionStatus::isEmpty() const { return slotIsEmpty(status); }

CxvpStatus* CxvpScanLocations::addStatus() { return createInList(statuses); }

CxvpAttributeTable<CxvpScans> CxvpScans::attributeTable()
{
    static const CxvpAttributeSpec<CxvpScans> table[] = {
        cxvpInt(L"Isolated", &CxvpScans::isolated, kAlways, 0),
    };
    return table;
}
CxvpScans::CxvpScans() : CxvpTableElement(kTag) { applyAttributeDefaults(); }
CxvpScan* CxvpScans::addScan() { return createInList(scans); }
CxvpScanGroup* CxvpScans::addScanGroup() { return createInList(scanGroups); }

CxvpAttributeTable<CxvpScanGroup> CxvpScanGroup::attributeTable() { return treeNodeTable<CxvpScanGroup>(); }
CxvpScanGroup::CxvpScanGroup() : CxvpTableElement(kTag) { applyAttributeDefaults(); }
CxvpScan* CxvpScanGroup::addScan() { return createInList(scans); }
CxvpScanGroup* CxvpScanGroup::addScanGroup() { return createInList(scanGroups); }

CxvpAttributeTable<CxvpScan> CxvpScan::attributeTable()
{
    // The own integer takes the place that Index has in a region, between Title and Visible.
    return treeNodeTable<CxvpScan>(L"VirtualScan", &CxvpScan::virtualScan);
}
CxvpScan::CxvpScan() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpGUID* CxvpVisibleAnnnotations::addGUID() { return createInList(guids); }

CxvpAttributeTable<CxvpGUID> CxvpGUID::attributeTable()
{
    static const CxvpAttributeSpec<CxvpGUID> table[] = {
        cxvpText(L"Value", &CxvpGUID::value, kAlways),
    };
    return table;
}
CxvpGUID::CxvpGUID() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

#include "project/schema/CxvpNavigatorElements.h"

#include "project/schema/CxvpViewStateElements.h"

namespace {
constexpr CxvpPresence kAlways = CxvpPresence::Always;
} // namespace

CxvpStates* CxvpProjectNavigator::createStates() { return createInSlot(states); }
CxvpDefaultRegion* CxvpProjectNavigator::createDefaultRegion() { return createInSlot(defaultRegion); }
CxvpScans* CxvpProjectNavigator::createScans() { return createInSlot(scans); }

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

CxvpAttributeTable<CxvpRegionGroup> CxvpRegionGroup::attributeTable()
{
    using E = CxvpRegionGroup;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"ID", &E::id, kAlways),
        cxvpText(L"Title", &E::title, kAlways),
        cxvpInt(L"Visible", &E::visible, kAlways, 0),
        cxvpInt(L"IsolateVisible", &E::isolateVisible, kAlways, 0),
    };
    return table;
}
CxvpRegionGroup::CxvpRegionGroup() : CxvpTableElement(kTag) { applyAttributeDefaults(); }
CxvpRegion* CxvpRegionGroup::addRegion() { return createInList(regions); }
CxvpRegionGroup* CxvpRegionGroup::addRegionGroup() { return createInList(regionGroups); }

CxvpAttributeTable<CxvpRegion> CxvpRegion::attributeTable()
{
    using E = CxvpRegion;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"ID", &E::id, kAlways),
        cxvpText(L"Title", &E::title, kAlways),
        cxvpInt(L"Index", &E::index, kAlways, 0),
        cxvpInt(L"Visible", &E::visible, kAlways, 0),
        cxvpInt(L"IsolateVisible", &E::isolateVisible, kAlways, 0),
    };
    return table;
}
CxvpRegion::CxvpRegion() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpStatus> CxvpStatus::attributeTable()
{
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

CxvpAttributeTable<CxvpScanGroup> CxvpScanGroup::attributeTable()
{
    using E = CxvpScanGroup;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"ID", &E::id, kAlways),
        cxvpText(L"Title", &E::title, kAlways),
        cxvpInt(L"Visible", &E::visible, kAlways, 0),
        cxvpInt(L"IsolateVisible", &E::isolateVisible, kAlways, 0),
    };
    return table;
}
CxvpScanGroup::CxvpScanGroup() : CxvpTableElement(kTag) { applyAttributeDefaults(); }
CxvpScan* CxvpScanGroup::addScan() { return createInList(scans); }
CxvpScanGroup* CxvpScanGroup::addScanGroup() { return createInList(scanGroups); }

CxvpAttributeTable<CxvpScan> CxvpScan::attributeTable()
{
    using E = CxvpScan;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"ID", &E::id, kAlways),
        cxvpText(L"Title", &E::title, kAlways),
        cxvpInt(L"VirtualScan", &E::virtualScan, kAlways, 0),
        cxvpInt(L"Visible", &E::visible, kAlways, 0),
        cxvpInt(L"IsolateVisible", &E::isolateVisible, kAlways, 0),
    };
    return table;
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

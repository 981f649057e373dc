#pragma once
// The project navigator's three trees (saved states, regions, scans) in nested groups, and
// the small status and GUID elements through which view states refer to regions, scan
// locations and annotations. The navigator builders create them top-down; groups nest as deep
// as the engine's trees, and the formatter refuses a tree deeper than it can write.

#include "project/schema/CxvpElement.h"

#include <cstdint>
#include <string>
#include <vector>

class CxvpStates;
class CxvpDefaultRegion;
class CxvpRegions;
class CxvpScans;

class CxvpProjectNavigator : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"ProjectNavigator";
    CxvpProjectNavigator() : CxvpElement(kTag) {}
    CxvpStates* createStates();
    CxvpDefaultRegion* createDefaultRegion();
    CxvpScans* createScans();

    CxvpStates* states = nullptr;
    CxvpDefaultRegion* defaultRegion = nullptr;
    CxvpRegions* regions = nullptr; // adopted by the builder
    CxvpScans* scans = nullptr;
};

class CxvpViewState;
class CxvpViewState25D;
class CxvpStateGroup;

// "States": the saved states' tree; never empty.
class CxvpStates : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"States";
    CxvpStates() : CxvpElement(kTag) {}
    CxvpViewState* addViewState();
    CxvpViewState25D* addViewState25D();
    CxvpStateGroup* addStateGroup();

    std::vector<CxvpViewState*> viewStates;
    std::vector<CxvpViewState25D*> viewStates25D;
    std::vector<CxvpStateGroup*> stateGroups;
};

class CxvpStateGroup : public CxvpTableElement<CxvpStateGroup> {
public:
    static constexpr const wchar_t* kTag = L"StateGroup";
    static CxvpAttributeTable<CxvpStateGroup> attributeTable();
    CxvpStateGroup();
    CxvpViewState* addViewState();
    CxvpViewState25D* addViewState25D();
    CxvpStateGroup* addStateGroup();

    std::wstring id;
    std::wstring title;
    std::vector<CxvpViewState*> viewStates;
    std::vector<CxvpViewState25D*> viewStates25D;
    std::vector<CxvpStateGroup*> stateGroups;
};

class CxvpRegion;
class CxvpRegionGroup;
class CxvpStatus;

// "DefaultRegion": written exactly when it holds its "Region" (adopted by the builder).
class CxvpDefaultRegion : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"DefaultRegion";
    CxvpDefaultRegion() : CxvpElement(kTag) {}
    bool isEmpty() const override;
    CxvpRegion* region = nullptr;
};

// "Regions": under the navigator the project's regions, under a "ViewState" their state in
// that view; never empty.
class CxvpRegions : public CxvpTableElement<CxvpRegions> {
public:
    static constexpr const wchar_t* kTag = L"Regions";
    static CxvpAttributeTable<CxvpRegions> attributeTable();
    CxvpRegions();
    CxvpStatus* addStatus();
    CxvpRegion* addRegion();
    CxvpRegionGroup* addRegionGroup();

    std::int32_t isolated{};
    std::vector<CxvpStatus*> statuses;
    std::vector<CxvpRegion*> regions;
    std::vector<CxvpRegionGroup*> regionGroups;
};

class CxvpRegionGroup : public CxvpTableElement<CxvpRegionGroup> {
public:
    static constexpr const wchar_t* kTag = L"RegionGroup";
    static CxvpAttributeTable<CxvpRegionGroup> attributeTable();
    CxvpRegionGroup();
    CxvpRegion* addRegion();
    CxvpRegionGroup* addRegionGroup();

    std::wstring id;
    std::wstring title;
    std::int32_t visible{};
    std::int32_t isolateVisible{};
    std::vector<CxvpRegion*> regions;
    std::vector<CxvpRegionGroup*> regionGroups;
};

class CxvpRegion : public CxvpTableElement<CxvpRegion> {
public:
    static constexpr const wchar_t* kTag = L"Region";
    static CxvpAttributeTable<CxvpRegion> attributeTable();
    CxvpRegion();

    std::wstring id;
    std::wstring title;
    std::int32_t index{};
    std::int32_t visible{};
    std::int32_t isolateVisible{};
};

// "Status": the visibility of one item named by its identifier.
class CxvpStatus : public CxvpTableElement<CxvpStatus> {
public:
    static constexpr const wchar_t* kTag = L"Status";
    static CxvpAttributeTable<CxvpStatus> attributeTable();
    CxvpStatus();

    std::wstring id;
    std::int32_t visible{};
};

// "DefaultRegionStatus": written exactly when it holds its "Status" (adopted by the builder).
class CxvpDefaultRegionStatus : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"DefaultRegionStatus";
    CxvpDefaultRegionStatus() : CxvpElement(kTag) {}
    bool isEmpty() const override;
    CxvpStatus* status = nullptr;
};

class CxvpScanLocations : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"ScanLocations";
    CxvpScanLocations() : CxvpElement(kTag) {}
    CxvpStatus* addStatus();
    std::vector<CxvpStatus*> statuses;
};

class CxvpScan;
class CxvpScanGroup;

class CxvpScans : public CxvpTableElement<CxvpScans> {
public:
    static constexpr const wchar_t* kTag = L"Scans";
    static CxvpAttributeTable<CxvpScans> attributeTable();
    CxvpScans();
    CxvpScan* addScan();
    CxvpScanGroup* addScanGroup();

    std::int32_t isolated{};
    std::vector<CxvpScan*> scans;
    std::vector<CxvpScanGroup*> scanGroups;
};

class CxvpScanGroup : public CxvpTableElement<CxvpScanGroup> {
public:
    static constexpr const wchar_t* kTag = L"ScanGroup";
    static CxvpAttributeTable<CxvpScanGroup> attributeTable();
    CxvpScanGroup();
    CxvpScan* addScan();
    CxvpScanGroup* addScanGroup();

    std::wstring id;
    std::wstring title;
    std::int32_t visible{};
    std::int32_t isolateVisible{};
    std::vector<CxvpScan*> scans;
    std::vector<CxvpScanGroup*> scanGroups;
};

class CxvpScan : public CxvpTableElement<CxvpScan> {
public:
    static constexpr const wchar_t* kTag = L"Scan";
    static CxvpAttributeTable<CxvpScan> attributeTable();
    CxvpScan();

    std::wstring id;
    std::wstring title;
    std::int32_t virtualScan{};
    std::int32_t visible{};
    std::int32_t isolateVisible{};
};

class CxvpGUID;

// "VisibleAnnotations" (the class name's three n are the format's own spelling).
class CxvpVisibleAnnnotations : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"VisibleAnnotations";
    CxvpVisibleAnnnotations() : CxvpElement(kTag) {}
    CxvpGUID* addGUID();
    std::vector<CxvpGUID*> guids;
};

class CxvpGUID : public CxvpTableElement<CxvpGUID> {
public:
    static constexpr const wchar_t* kTag = L"GUID";
    static CxvpAttributeTable<CxvpGUID> attributeTable();
    CxvpGUID();
    std::wstring value;
};

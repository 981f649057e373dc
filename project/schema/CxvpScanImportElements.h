#pragma once
// The "ScanImportSettings" of a shot: how its scan was imported (text-column layout, point
// filters, density, up axis and coordinate systems). The shot's creator makes the settings
// element; the scan import settings writer then creates the children below it in written
// order and fills their members.

#include "project/schema/CxvpElement.h"

#include <cstdint>
#include <string>
#include <vector>

class CxvpScanImportTextSettings;
class CxvpScanImportFilterSettings;
class CxvpScanImportAdvancedSettings;
class CxvpTextImportColumn;
class CxvpNoiseFilter;
class CxvpRangeClip;
class CxvpIntensityClip;

// "ScanImportSettings": never empty. The text settings have no creator: the writer
// constructs them and adopts them into their slot.
class CxvpScanImportSettings : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"ScanImportSettings";
    CxvpScanImportSettings() : CxvpElement(kTag) {}
    CxvpScanImportFilterSettings* createScanImportFilterSettings();
    CxvpScanImportAdvancedSettings* createScanImportAdvancedSettings();

    CxvpScanImportTextSettings* textSettings = nullptr;
    CxvpScanImportFilterSettings* filterSettings = nullptr;
    CxvpScanImportAdvancedSettings* advancedSettings = nullptr;
};

// "ScanImportTextSettings": never empty.
class CxvpScanImportTextSettings : public CxvpTableElement<CxvpScanImportTextSettings> {
public:
    static constexpr const wchar_t* kTag = L"ScanImportTextSettings";
    static CxvpAttributeTable<CxvpScanImportTextSettings> attributeTable();
    CxvpScanImportTextSettings();
    CxvpTextImportColumn* addTextImportColumn();

    double unitScale{};
    std::int32_t skipLines{};
    std::wstring separator;
    std::wstring importColumns;
    std::vector<CxvpTextImportColumn*> columns;
};

// "TextImportColumn": the kind code of one value on a line; never empty.
class CxvpTextImportColumn : public CxvpTableElement<CxvpTextImportColumn> {
public:
    static constexpr const wchar_t* kTag = L"TextImportColumn";
    static CxvpAttributeTable<CxvpTextImportColumn> attributeTable();
    CxvpTextImportColumn();

    std::int32_t index{};
};

// "ScanImportFilterSettings": never empty, so it is written (self-closing) even when all
// three filters are empty and skipped.
class CxvpScanImportFilterSettings : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"ScanImportFilterSettings";
    CxvpScanImportFilterSettings() : CxvpElement(kTag) {}
    CxvpNoiseFilter* createNoiseFilter();
    CxvpRangeClip* createRangeClip();
    CxvpIntensityClip* createIntensityClip();

    CxvpNoiseFilter* noiseFilter = nullptr;
    CxvpRangeClip* rangeClip = nullptr;
    CxvpIntensityClip* intensityClip = nullptr;
};

// "NoiseFilter": level 0 means no filter, and the element is then empty.
class CxvpNoiseFilter : public CxvpTableElement<CxvpNoiseFilter> {
public:
    static constexpr const wchar_t* kTag = L"NoiseFilter";
    enum Level : std::int32_t { None = 0, Minimal = 1, Medium = 2, Aggressive = 3 };
    static CxvpAttributeTable<CxvpNoiseFilter> attributeTable();
    CxvpNoiseFilter();
    bool isEmpty() const override { return attributesAtDefaults(); }

    std::int32_t level{};
};

// "RangeClip" and "IntensityClip": two limits; empty when both are 0.
class CxvpRangeClip : public CxvpTableElement<CxvpRangeClip> {
public:
    static constexpr const wchar_t* kTag = L"RangeClip";
    static CxvpAttributeTable<CxvpRangeClip> attributeTable();
    CxvpRangeClip();
    bool isEmpty() const override { return attributesAtDefaults(); }

    double min{};
    double max{};
};

class CxvpIntensityClip : public CxvpTableElement<CxvpIntensityClip> {
public:
    static constexpr const wchar_t* kTag = L"IntensityClip";
    static CxvpAttributeTable<CxvpIntensityClip> attributeTable();
    CxvpIntensityClip();
    bool isEmpty() const override { return attributesAtDefaults(); }

    double min{};
    double max{};
};

// "ScanImportAdvancedSettings": empty when density and up direction are 0 and both
// coordinate systems are empty. The density is unsigned, as in the import record, so a
// large value is never written negative.
class CxvpScanImportAdvancedSettings : public CxvpTableElement<CxvpScanImportAdvancedSettings> {
public:
    static constexpr const wchar_t* kTag = L"ScanImportAdvancedSettings";
    enum UpDirection : std::int32_t { Unset = 0, X = 1, Y = 2, Z = 3, NegX = 4, NegY = 5, NegZ = 6 };
    static CxvpAttributeTable<CxvpScanImportAdvancedSettings> attributeTable();
    CxvpScanImportAdvancedSettings();
    bool isEmpty() const override { return attributesAtDefaults(); }

    std::uint32_t density{};
    std::int32_t upDirection{};
    std::wstring originalCS;
    std::wstring targetCS;
};

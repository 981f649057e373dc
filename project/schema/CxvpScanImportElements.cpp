/*
 * Ties the scan import settings of a shot to named attributes and creates the child elements that
 * hold them. Each table class here lists rows of attribute name, member, writing rule and, for
 * numbers and enums, a default. Its constructor applies the defaults, the caller then fills the
 * public members, and the same rows decide what is written. Plain containers have no table; their
 * creators work on the slot pointers.
 */
#include "project/schema/CxvpScanImportElements.h"

namespace {
constexpr CxvpPresence kAlways = CxvpPresence::Always;
// The default in the row doubles as the meaning of a missing attribute, so changing it changes how
// files that lack the attribute must be read.
constexpr CxvpPresence kNotDefault = CxvpPresence::WhenNotDefault;
constexpr CxvpPresence kNotEmpty = CxvpPresence::WhenNotEmpty;

// Level 0 has no name: it is the default and is never written.
constexpr CxvpEnumName kNoiseLevelNames[] = {
    {CxvpNoiseFilter::Minimal, L"MINIMAL"},
    {CxvpNoiseFilter::Medium, L"MEDIUM"},
    {CxvpNoiseFilter::Aggressive, L"AGGRESSIVE"},
};

// Unset (0) has no entry, which works because its row below skips that default. A new direction
// needs an entry here besides its enumerator.
constexpr CxvpEnumName kUpDirectionNames[] = {
    {CxvpScanImportAdvancedSettings::X, L"X"},        {CxvpScanImportAdvancedSettings::Y, L"Y"},
    {CxvpScanImportAdvancedSettings::Z, L"Z"},        {CxvpScanImportAdvancedSettings::NegX, L"NEG_X"},
    {CxvpScanImportAdvancedSettings::NegY, L"NEG_Y"}, {CxvpScanImportAdvancedSettings::NegZ, L"NEG_Z"},
};
} // namespace

CxvpScanImportFilterSettings* CxvpScanImportSettings::createScanImportFilterSettings()
{
    return createInSlot(filterSettings);
}

CxvpScanImportAdvancedSettings* CxvpScanImportSettings::createScanImportAdvancedSettings()
{
    return createInSlot(advancedSettings);
}

CxvpAttributeTable<CxvpScanImportTextSettings> CxvpScanImportTextSettings::attributeTable()
{
    using E = CxvpScanImportTextSettings;
    // With unitScale 0.001, skipLines 0 and separator ";", just unitScale and separator are
    // written.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpDouble(L"unitScale", &E::unitScale, kNotDefault, 0.0),
        cxvpInt(L"skipLines", &E::skipLines, kNotDefault, 0),
        cxvpText(L"separator", &E::separator, kNotEmpty),
        cxvpText(L"importColumns", &E::importColumns, kNotEmpty),
    };
    return table;
}

// The defaults are applied in the constructor body because the members do not exist yet while the
// base class is constructed.
CxvpScanImportTextSettings::CxvpScanImportTextSettings() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

// A column's index is a kind code, not a position, so its place on the line rests on the order of
// these calls.
CxvpTextImportColumn* CxvpScanImportTextSettings::addTextImportColumn() { return createInList(columns); }

CxvpAttributeTable<CxvpTextImportColumn> CxvpTextImportColumn::attributeTable()
{
    // Always written, since 0 is a value here too and must not vanish from the file.
    static const CxvpAttributeSpec<CxvpTextImportColumn> table[] = {
        cxvpInt(L"index", &CxvpTextImportColumn::index, kAlways, 0),
    };
    return table;
}

CxvpTextImportColumn::CxvpTextImportColumn() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpNoiseFilter* CxvpScanImportFilterSettings::createNoiseFilter() { return createInSlot(noiseFilter); }
CxvpRangeClip* CxvpScanImportFilterSettings::createRangeClip() { return createInSlot(rangeClip); }
CxvpIntensityClip* CxvpScanImportFilterSettings::createIntensityClip() { return createInSlot(intensityClip); }

CxvpAttributeTable<CxvpNoiseFilter> CxvpNoiseFilter::attributeTable()
{
    // Level 2 is written as MEDIUM; None is left out.
    static const CxvpAttributeSpec<CxvpNoiseFilter> table[] = {
        cxvpEnum(L"level", &CxvpNoiseFilter::level, kNotDefault, None, kNoiseLevelNames),
    };
    return table;
}

CxvpNoiseFilter::CxvpNoiseFilter() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpRangeClip> CxvpRangeClip::attributeTable()
{
    // A min of 0 and a max of 50 write max alone. A limit of 0 therefore cannot be told from one
    // that was not set.
    static const CxvpAttributeSpec<CxvpRangeClip> table[] = {
        cxvpDouble(L"min", &CxvpRangeClip::min, kNotDefault, 0.0),
        cxvpDouble(L"max", &CxvpRangeClip::max, kNotDefault, 0.0),
    };
    return table;
}

CxvpRangeClip::CxvpRangeClip() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpIntensityClip> CxvpIntensityClip::attributeTable()
{
    static const CxvpAttributeSpec<CxvpIntensityClip> table[] = {
        cxvpDouble(L"min", &CxvpIntensityClip::min, kNotDefault, 0.0),
        cxvpDouble(L"max", &CxvpIntensityClip::max, kNotDefault, 0.0),
    };
    return table;
}

CxvpIntensityClip::CxvpIntensityClip() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpScanImportAdvancedSettings> CxvpScanImportAdvancedSettings::attributeTable()
{
    using E = CxvpScanImportAdvancedSettings;
    // isEmpty goes by these rows, so a member added without a row would be neither written nor
    // counted.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpUnsigned(L"density", &E::density, kNotDefault, 0u),
        cxvpEnum(L"upDirection", &E::upDirection, kNotDefault, Unset, kUpDirectionNames),
        cxvpText(L"originalCS", &E::originalCS, kNotEmpty),
        cxvpText(L"targetCS", &E::targetCS, kNotEmpty),
    };
    return table;
}

CxvpScanImportAdvancedSettings::CxvpScanImportAdvancedSettings() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

/*
 * Ties the project's id, version metadata and save history to their attributes through static
 * tables, and adds save records to the metadata. Constructors apply the table defaults once the
 * members are initialised, so a new element starts from those values.
 */
#include "project/schema/CxvpMetadataElements.h"

namespace {
constexpr CxvpPresence kAlways = CxvpPresence::Always;
constexpr CxvpPresence kNotEmpty = CxvpPresence::WhenNotEmpty;
} // namespace

CxvpAttributeTable<CxvpProjectId> CxvpProjectId::attributeTable()
{
    // An empty uuid leaves out the attribute and also makes isEmpty true, so the element
    // disappears whole instead of appearing without its id.
    static const CxvpAttributeSpec<CxvpProjectId> table[] = {
        cxvpText(L"UUID", &CxvpProjectId::uuid, kNotEmpty),
    };
    return table;
}

CxvpProjectId::CxvpProjectId() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpProjectMetaData> CxvpProjectMetaData::attributeTable()
{
    using E = CxvpProjectMetaData;
    // The header starts all six numbers at 0; the defaults here then raise both major versions to
    // 1, giving 1.0.0 for the project and for its oldest compatible reader.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpInt(L"MajorVersion", &E::majorVersion, kAlways, 1),
        cxvpInt(L"MinorVersion", &E::minorVersion, kAlways, 0),
        cxvpInt(L"PatchVersion", &E::patchVersion, kAlways, 0),
        cxvpInt(L"OldestCompatibleReaderMajorVersion", &E::oldestCompatibleReaderMajorVersion, kAlways, 1),
        cxvpInt(L"OldestCompatibleReaderMinorVersion", &E::oldestCompatibleReaderMinorVersion, kAlways, 0),
        cxvpInt(L"OldestCompatibleReaderPatchVersion", &E::oldestCompatibleReaderPatchVersion, kAlways, 0),
        cxvpText(L"DorvaneCustomerKey", &E::customerKey, kNotEmpty),
    };
    return table;
}

CxvpProjectMetaData::CxvpProjectMetaData() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpSaveInformation* CxvpProjectMetaData::addSaveInformation() { return createInList(saveInformation); }

CxvpAttributeTable<CxvpSaveInformation> CxvpSaveInformation::attributeTable()
{
    using E = CxvpSaveInformation;
    // Unlike the customer key above, these texts are present even when empty, so save records
    // carry the same set of attributes.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"Application", &E::application, kAlways),
        cxvpText(L"ApplicationVersion", &E::applicationVersion, kAlways),
        cxvpText(L"Timestamp", &E::timestamp, kAlways),
        cxvpText(L"UserId", &E::userId, kAlways),
        cxvpInt(L"Count", &E::count, kAlways, 0),
    };
    return table;
}

CxvpSaveInformation::CxvpSaveInformation() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

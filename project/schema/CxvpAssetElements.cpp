/*
 * Builds the element tree below an asset collection and fixes which attributes each asset element
 * writes. The collection hands out asset entries, and each entry hands out its box and its holder
 * of points. Children are written in the order they were made, so the box has to be created before
 * the landing plane is adopted, and the points after it.
 */
#include "project/schema/CxvpAssetElements.h"

#include "project/xml/XmlConstants.h"

#include <stdexcept>

namespace {
constexpr CxvpPresence kAlways = CxvpPresence::Always;
} // namespace

CxvpAssetInfo* CxvpProjectAssets::addAssetInfo() { return createInList(assets); }

CxvpAttributeTable<CxvpAssetInfo> CxvpAssetInfo::attributeTable()
{
    static const CxvpAttributeSpec<CxvpAssetInfo> table[] = {
        cxvpText(L"AssetId", &CxvpAssetInfo::assetId, kAlways),
        cxvpText(L"AssetName", &CxvpAssetInfo::assetName, kAlways),
    };
    return table;
}

CxvpAssetInfo::CxvpAssetInfo() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAssetBoundingBox* CxvpAssetInfo::createAssetBoundingBox() { return createInSlot(boundingBox); }

CxvpAssetAttachmentPoints* CxvpAssetInfo::createAssetAttachmentPoints() { return createInSlot(attachmentPoints); }

CxvpAttributeTable<CxvpAssetBoundingBox> CxvpAssetBoundingBox::attributeTable()
{
    using E = CxvpAssetBoundingBox;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpDouble(L"sizeX", &E::sizeX, kAlways, 0.0),
        cxvpDouble(L"sizeY", &E::sizeY, kAlways, 0.0),
        cxvpDouble(L"sizeZ", &E::sizeZ, kAlways, 0.0),
    };
    return table;
}

CxvpAssetBoundingBox::CxvpAssetBoundingBox() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpTransform* CxvpAssetBoundingBox::createTransform() { return createInSlot(transform); }

CxvpAttributeTable<CxvpAttachmentPoint> CxvpAttachmentPoint::attributeTable()
{
    using E = CxvpAttachmentPoint;
    // The members belong to the base class, so E is named explicitly; deduction from &E::x would
    // give a row for CxvpTranslation.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpDouble<E>(L"x", &E::x, kAlways, 0.0),
        cxvpDouble<E>(L"y", &E::y, kAlways, 0.0),
        cxvpDouble<E>(L"z", &E::z, kAlways, 0.0),
    };
    return table;
}

const CxvpAttributeInfo& CxvpAttachmentPoint::attributeTableEntry(std::size_t index) const
{
    if (index >= attributeTable().size())
        throw std::out_of_range(XmlConstants::kIndexOutOfRange);
    return attributeTable()[index].info;
}

// Without this override the base would write through the translation table, and a point at (0, 5,
// 0) would carry only y.
void CxvpAttachmentPoint::writeAttributes(CxmlFormatter& formatter) const
{
    CxvpTableOps::writeAttributes(*this, attributeTable(), formatter);
}

CxvpAttachmentPoint* CxvpAssetAttachmentPoints::addTranslation() { return createInList(points); }

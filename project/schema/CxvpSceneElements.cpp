/*
 * Gives the root-level scene and display elements their attributes and child creators. A table
 * element starts from the defaults in its rows, is then filled through its public members, and
 * writes every row whatever the value. Containers such as the layer cache, the geo-references and
 * the background hold child pointers instead, and some of them count as empty until their child is
 * there. The global transformation also has a setter that turns a row-major array into its named
 * members.
 */
#include "project/schema/CxvpSceneElements.h"

namespace {
// The one writing rule used here: a default is a starting value and does not suppress the
// attribute, so a member nobody fills still reaches the file.
constexpr CxvpPresence kAlways = CxvpPresence::Always;
} // namespace

CxvpAttributeTable<CxvpVoxelTreeRunTime> CxvpVoxelTreeRunTime::attributeTable()
{
    // The table is static, so it is built once, on the first call, and still exists after the
    // function returns.
    static const CxvpAttributeSpec<CxvpVoxelTreeRunTime> table[] = {
        cxvpText(L"Id", &CxvpVoxelTreeRunTime::id, kAlways),
    };
    return table;
}

CxvpVoxelTreeRunTime::CxvpVoxelTreeRunTime() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpVoxelLayerCacheItem* CxvpVoxelLayerCache::addVoxelLayerCacheItem() { return createInList(items); }

CxvpAttributeTable<CxvpVoxelLayerCacheItem> CxvpVoxelLayerCacheItem::attributeTable()
{
    using E = CxvpVoxelLayerCacheItem;
    // The strings are the names in the file and are case-sensitive, so the mix of uuid and
    // pointCloudUUID has to stay. The members can be renamed freely.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"uuid", &E::uuid, kAlways),
        cxvpText(L"crc", &E::crc, kAlways),
        cxvpText(L"pointCloudUUID", &E::pointCloudUuid, kAlways),
    };
    return table;
}

CxvpVoxelLayerCacheItem::CxvpVoxelLayerCacheItem() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

// In these three classes isEmpty looks at the origin slot, so creating the origin is what gets the
// parent written. Call it when there is an origin to store, not in advance.
CxvpOrigin* CxvpGeoReference::createOrigin() { return createInSlot(origin); }
CxvpOrigin* CxvpLastActiveGeoReference::createOrigin() { return createInSlot(origin); }
CxvpOrigin* CxvpGridOrigin::createOrigin() { return createInSlot(origin); }

CxvpAttributeTable<CxvpLabel> CxvpLabel::attributeTable()
{
    // Texts take no default and start empty. An axis without a label is still written, as an empty
    // attribute.
    static const CxvpAttributeSpec<CxvpLabel> table[] = {
        cxvpText(L"X", &CxvpLabel::x, kAlways),
        cxvpText(L"Y", &CxvpLabel::y, kAlways),
        cxvpText(L"Z", &CxvpLabel::z, kAlways),
    };
    return table;
}

CxvpLabel::CxvpLabel() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpUnitType> CxvpUnitType::attributeTable()
{
    // The header initialises value to 0, but the constructor replaces that with the 1 given here,
    // so an untouched element writes Value 1 and IsSurveyMode 0.
    static const CxvpAttributeSpec<CxvpUnitType> table[] = {
        cxvpInt(L"Value", &CxvpUnitType::value, kAlways, 1),
        cxvpInt(L"IsSurveyMode", &CxvpUnitType::isSurveyMode, kAlways, 0),
    };
    return table;
}

CxvpUnitType::CxvpUnitType() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpUnitPrecision> CxvpUnitPrecision::attributeTable()
{
    // Precision starts at 3 for the same reason, not at the 0 shown in the header.
    static const CxvpAttributeSpec<CxvpUnitPrecision> table[] = {
        cxvpInt(L"Value", &CxvpUnitPrecision::value, kAlways, 3),
    };
    return table;
}

CxvpUnitPrecision::CxvpUnitPrecision() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpAutoUnitAdapt> CxvpAutoUnitAdapt::attributeTable()
{
    static const CxvpAttributeSpec<CxvpAutoUnitAdapt> table[] = {
        cxvpInt(L"Value", &CxvpAutoUnitAdapt::value, kAlways, 0),
    };
    return table;
}

CxvpAutoUnitAdapt::CxvpAutoUnitAdapt() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpPreviewImage> CxvpPreviewImage::attributeTable()
{
    static const CxvpAttributeSpec<CxvpPreviewImage> table[] = {
        cxvpInt(L"ImageSize", &CxvpPreviewImage::imageSize, kAlways, 0),
    };
    return table;
}

CxvpPreviewImage::CxvpPreviewImage() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpCoordinateSystem> CxvpCoordinateSystem::attributeTable()
{
    static const CxvpAttributeSpec<CxvpCoordinateSystem> table[] = {
        cxvpText(L"Value", &CxvpCoordinateSystem::value, kAlways),
    };
    return table;
}

CxvpCoordinateSystem::CxvpCoordinateSystem() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpShowAnnotations> CxvpShowAnnotations::attributeTable()
{
    using E = CxvpShowAnnotations;
    // The three switches start at 1, so annotations are on unless the builder clears them, whereas
    // the mirror ball below starts at 0. They are integers and go out as numbers.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpInt(L"ShowMeasurements", &E::showMeasurements, kAlways, 1),
        cxvpInt(L"ShowNotes", &E::showNotes, kAlways, 1),
        cxvpInt(L"ShowTags", &E::showTags, kAlways, 1),
    };
    return table;
}

CxvpShowAnnotations::CxvpShowAnnotations() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpShowMirrorBall> CxvpShowMirrorBall::attributeTable()
{
    static const CxvpAttributeSpec<CxvpShowMirrorBall> table[] = {
        cxvpInt(L"Value", &CxvpShowMirrorBall::value, kAlways, 0),
    };
    return table;
}

CxvpShowMirrorBall::CxvpShowMirrorBall() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpColorDisplayMode> CxvpColorDisplayMode::attributeTable()
{
    static const CxvpAttributeSpec<CxvpColorDisplayMode> table[] = {
        cxvpInt(L"Value", &CxvpColorDisplayMode::value, kAlways, 0),
    };
    return table;
}

CxvpColorDisplayMode::CxvpColorDisplayMode() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpGlobalTransformation> CxvpGlobalTransformation::attributeTable()
{
    using E = CxvpGlobalTransformation;
    // The row order here is the order in the file: down each column, then on to the next. m23 is
    // row 2 of column 3, so it comes tenth, after two full columns and m13. The default is all
    // zeros, not the identity, so the matrix must be filled before it is written.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpDouble(L"m11", &E::m11, kAlways, 0.0), cxvpDouble(L"m21", &E::m21, kAlways, 0.0),
        cxvpDouble(L"m31", &E::m31, kAlways, 0.0), cxvpDouble(L"m41", &E::m41, kAlways, 0.0),
        cxvpDouble(L"m12", &E::m12, kAlways, 0.0), cxvpDouble(L"m22", &E::m22, kAlways, 0.0),
        cxvpDouble(L"m32", &E::m32, kAlways, 0.0), cxvpDouble(L"m42", &E::m42, kAlways, 0.0),
        cxvpDouble(L"m13", &E::m13, kAlways, 0.0), cxvpDouble(L"m23", &E::m23, kAlways, 0.0),
        cxvpDouble(L"m33", &E::m33, kAlways, 0.0), cxvpDouble(L"m43", &E::m43, kAlways, 0.0),
        cxvpDouble(L"m14", &E::m14, kAlways, 0.0), cxvpDouble(L"m24", &E::m24, kAlways, 0.0),
        cxvpDouble(L"m34", &E::m34, kAlways, 0.0), cxvpDouble(L"m44", &E::m44, kAlways, 0.0),
    };
    return table;
}

CxvpGlobalTransformation::CxvpGlobalTransformation() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

// The parameter is a reference to an array of exactly 16 doubles, so an array of another length
// does not compile.
void CxvpGlobalTransformation::setFromRowMajor(const double (&m)[16])
{
    // Index r * 4 + c goes to the member for row r + 1 and column c + 1. For example, m[6] has r =
    // 1 and c = 2 and lands in m23. The values keep their row and column; the column-wise file
    // order comes from the table alone.
    m11 = m[0], m12 = m[1], m13 = m[2], m14 = m[3];
    m21 = m[4], m22 = m[5], m23 = m[6], m24 = m[7];
    m31 = m[8], m32 = m[9], m33 = m[10], m34 = m[11];
    m41 = m[12], m42 = m[13], m43 = m[14], m44 = m[15];
}

// Defined here because the header has just a forward declaration of the gradient at that point,
// and testing it as an element needs the full type.
bool CxvpBackgroundColor::isEmpty() const { return slotIsEmpty(simpleGradient); }

CxvpSimpleGradient* CxvpBackgroundColor::createSimpleGradient() { return createInSlot(simpleGradient); }

// A colour carries no position, so the order of the calls is all that tells one end of the
// gradient from the other.
CxvpColorRGBA* CxvpSimpleGradient::addColorRGBA() { return createInList(colors); }

CxvpAttributeTable<CxvpColorRGBA> CxvpColorRGBA::attributeTable()
{
    // The a component starts at 0 like the others, so a caller that sets just r, g and b writes a
    // colour with a of 0.
    static const CxvpAttributeSpec<CxvpColorRGBA> table[] = {
        cxvpDouble(L"r", &CxvpColorRGBA::r, kAlways, 0.0),
        cxvpDouble(L"g", &CxvpColorRGBA::g, kAlways, 0.0),
        cxvpDouble(L"b", &CxvpColorRGBA::b, kAlways, 0.0),
        cxvpDouble(L"a", &CxvpColorRGBA::a, kAlways, 0.0),
    };
    return table;
}

CxvpColorRGBA::CxvpColorRGBA() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

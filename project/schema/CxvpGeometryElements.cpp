/*
 * Defines the attribute tables, defaults and child creators of the geometry elements. Each
 * constructor copies the defaults from its table into the members, and for the elements that can
 * be empty through their attributes the same table later decides whether they are. Transform,
 * translation, rotation, scaling and bounds omit values at their default, so a reader must assume
 * 0, or 1 for the scaling and the rotation's diagonal. The tables are function-local statics, so
 * the returned spans stay valid after the call.
 */
#include "project/schema/CxvpGeometryElements.h"

namespace {
constexpr CxvpPresence kAlways = CxvpPresence::Always;
constexpr CxvpPresence kNotDefault = CxvpPresence::WhenNotDefault;

// The tables of the six three-component elements differ only in the case of their names.
template <class E>
CxvpAttributeTable<E> pointTable(bool upperCase)
{
    static const CxvpAttributeSpec<E> upper[] = {
        cxvpDouble(L"X", &E::x, kAlways, 0.0),
        cxvpDouble(L"Y", &E::y, kAlways, 0.0),
        cxvpDouble(L"Z", &E::z, kAlways, 0.0),
    };
    static const CxvpAttributeSpec<E> lower[] = {
        cxvpDouble(L"x", &E::x, kAlways, 0.0),
        cxvpDouble(L"y", &E::y, kAlways, 0.0),
        cxvpDouble(L"z", &E::z, kAlways, 0.0),
    };
    return upperCase ? CxvpAttributeTable<E>(upper) : CxvpAttributeTable<E>(lower);
}
} // namespace

CxvpAttributeTable<CxvpTransform> CxvpTransform::attributeTable()
{
    static const CxvpAttributeSpec<CxvpTransform> table[] = {
        cxvpUnsigned(L"t", &CxvpTransform::t, kNotDefault, 0u),
    };
    return table;
}

CxvpTransform::CxvpTransform() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

bool CxvpTransform::isEmpty() const
{
    // One non-default value anywhere keeps the element: a translation of (0, 0, 5) leaves T
    // non-empty, so tform is written with a T that has only z.
    return attributesAtDefaults() && slotIsEmpty(translation) && slotIsEmpty(rotation) && slotIsEmpty(scaling);
}

// Call it once per transform: a second call appends another T, but the slot, and with it isEmpty,
// keeps to the first.
CxvpTranslation* CxvpTransform::createTranslation() { return createInSlot(translation); }

CxvpScaling* CxvpTransform::createScaling()
{
    CxvpScaling* created = createInSlot(scaling);
    // The constructor already set these to 1 from the table, so a default changed there must be
    // changed here as well.
    created->x = created->y = created->z = 1.0;
    return created;
}

CxvpAttributeTable<CxvpTranslation> CxvpTranslation::attributeTable()
{
    static const CxvpAttributeSpec<CxvpTranslation> table[] = {
        cxvpDouble(L"x", &CxvpTranslation::x, kNotDefault, 0.0),
        cxvpDouble(L"y", &CxvpTranslation::y, kNotDefault, 0.0),
        cxvpDouble(L"z", &CxvpTranslation::z, kNotDefault, 0.0),
    };
    return table;
}

CxvpTranslation::CxvpTranslation() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpRotation> CxvpRotation::attributeTable()
{
    // A matrix with rows (0, -1, 0), (1, 0, 0), (0, 0, 1) writes xx, xy, yx and yy and omits the
    // other five.
    static const CxvpAttributeSpec<CxvpRotation> table[] = {
        cxvpDouble(L"xx", &CxvpRotation::xx, kNotDefault, 1.0), cxvpDouble(L"xy", &CxvpRotation::xy, kNotDefault, 0.0),
        cxvpDouble(L"xz", &CxvpRotation::xz, kNotDefault, 0.0), cxvpDouble(L"yx", &CxvpRotation::yx, kNotDefault, 0.0),
        cxvpDouble(L"yy", &CxvpRotation::yy, kNotDefault, 1.0), cxvpDouble(L"yz", &CxvpRotation::yz, kNotDefault, 0.0),
        cxvpDouble(L"zx", &CxvpRotation::zx, kNotDefault, 0.0), cxvpDouble(L"zy", &CxvpRotation::zy, kNotDefault, 0.0),
        cxvpDouble(L"zz", &CxvpRotation::zz, kNotDefault, 1.0),
    };
    return table;
}

// The defaults must be applied here and not in the base constructor: the members' {} initialisers
// run after the base and would set the diagonal back to 0.
CxvpRotation::CxvpRotation() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpScaling> CxvpScaling::attributeTable()
{
    static const CxvpAttributeSpec<CxvpScaling> table[] = {
        cxvpDouble(L"x", &CxvpScaling::x, kNotDefault, 1.0),
        cxvpDouble(L"y", &CxvpScaling::y, kNotDefault, 1.0),
        cxvpDouble(L"z", &CxvpScaling::z, kNotDefault, 1.0),
    };
    return table;
}

CxvpScaling::CxvpScaling() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpBoundingBox> CxvpBoundingBox::attributeTable()
{
    // A box from (0, 0, 0) to (2, 3, 4) writes only the three max values.
    static const CxvpAttributeSpec<CxvpBoundingBox> table[] = {
        cxvpDouble(L"minx", &CxvpBoundingBox::minx, kNotDefault, 0.0),
        cxvpDouble(L"miny", &CxvpBoundingBox::miny, kNotDefault, 0.0),
        cxvpDouble(L"minz", &CxvpBoundingBox::minz, kNotDefault, 0.0),
        cxvpDouble(L"maxx", &CxvpBoundingBox::maxx, kNotDefault, 0.0),
        cxvpDouble(L"maxy", &CxvpBoundingBox::maxy, kNotDefault, 0.0),
        cxvpDouble(L"maxz", &CxvpBoundingBox::maxz, kNotDefault, 0.0),
    };
    return table;
}

CxvpBoundingBox::CxvpBoundingBox() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

// A new transform is still at its defaults, so the box stays empty until the builder gives the
// pose a non-default value.
CxvpTransform* CxvpOrientedBoundingBox::createTransform() { return createInSlot(transform); }

CxvpAttributeTable<CxvpOrigin> CxvpOrigin::attributeTable() { return pointTable<CxvpOrigin>(true); }
CxvpOrigin::CxvpOrigin() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpEye> CxvpEye::attributeTable() { return pointTable<CxvpEye>(true); }
CxvpEye::CxvpEye() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpCenter> CxvpCenter::attributeTable() { return pointTable<CxvpCenter>(true); }
CxvpCenter::CxvpCenter() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpUp> CxvpUp::attributeTable() { return pointTable<CxvpUp>(true); }
CxvpUp::CxvpUp() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

// XML names are case-sensitive, so the flag passed here is part of the file format.
CxvpAttributeTable<CxvpVertex> CxvpVertex::attributeTable() { return pointTable<CxvpVertex>(false); }
CxvpVertex::CxvpVertex() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpNormal> CxvpNormal::attributeTable() { return pointTable<CxvpNormal>(false); }
CxvpNormal::CxvpNormal() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

#pragma once
// The small geometry elements of the project document: the rigid transform with scale
// ("tform" with its "T", "R", "S"), axis-aligned and oriented bounds, and the three-component
// points and directions. Other elements hold them as children; builders fill the members
// directly after a creator or a direct construction made them.

#include "project/schema/CxvpElement.h"

#include <cstdint>

class CxvpTranslation;
class CxvpRotation;
class CxvpScaling;

// "tform": empty when "t" is 0 and every slot is null or empty, so an identity transform
// disappears from the file with its children.
class CxvpTransform : public CxvpTableElement<CxvpTransform> {
public:
    static constexpr const wchar_t* kTag = L"tform";
    static CxvpAttributeTable<CxvpTransform> attributeTable();
    CxvpTransform();
    bool isEmpty() const override;

    CxvpTranslation* createTranslation();
    CxvpScaling* createScaling();

    std::uint32_t t{};
    CxvpTranslation* translation = nullptr;
    CxvpRotation* rotation = nullptr; // no creator: builders construct it and adopt it
    CxvpScaling* scaling = nullptr;
};

// "T": empty when all three are 0.
class CxvpTranslation : public CxvpTableElement<CxvpTranslation> {
public:
    static constexpr const wchar_t* kTag = L"T";
    static CxvpAttributeTable<CxvpTranslation> attributeTable();
    CxvpTranslation();
    bool isEmpty() const override { return attributesAtDefaults(); }

    double x{};
    double y{};
    double z{};
};

// "R": a row-major 3x3 matrix (first letter the row, second the column); empty when it is
// exactly the identity, so only the entries that differ from it are written.
class CxvpRotation : public CxvpTableElement<CxvpRotation> {
public:
    static constexpr const wchar_t* kTag = L"R";
    static CxvpAttributeTable<CxvpRotation> attributeTable();
    CxvpRotation();
    bool isEmpty() const override { return attributesAtDefaults(); }

    double xx{}, xy{}, xz{};
    double yx{}, yy{}, yz{};
    double zx{}, zy{}, zz{};
};

// "S": empty when all three are 1.
class CxvpScaling : public CxvpTableElement<CxvpScaling> {
public:
    static constexpr const wchar_t* kTag = L"S";
    static CxvpAttributeTable<CxvpScaling> attributeTable();
    CxvpScaling();
    bool isEmpty() const override { return attributesAtDefaults(); }

    double x{};
    double y{};
    double z{};
};

// "bounds": an axis-aligned box, empty when all six are 0.
class CxvpBoundingBox : public CxvpTableElement<CxvpBoundingBox> {
public:
    static constexpr const wchar_t* kTag = L"bounds";
    static CxvpAttributeTable<CxvpBoundingBox> attributeTable();
    CxvpBoundingBox();
    bool isEmpty() const override { return attributesAtDefaults(); }

    double minx{}, miny{}, minz{};
    double maxx{}, maxy{}, maxz{};
};

// "OrientedBoundingBox": only its pose; empty while that is null or empty.
class CxvpOrientedBoundingBox : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"OrientedBoundingBox";
    CxvpOrientedBoundingBox() : CxvpElement(kTag) {}
    bool isEmpty() const override { return slotIsEmpty(transform); }
    CxvpTransform* createTransform();

    CxvpTransform* transform = nullptr;
};

// Three-component elements: never empty, all three written always. Camera points and
// origins use upper-case names, vertices and normals lower-case ones.
class CxvpOrigin : public CxvpTableElement<CxvpOrigin> {
public:
    static constexpr const wchar_t* kTag = L"Origin";
    static CxvpAttributeTable<CxvpOrigin> attributeTable();
    CxvpOrigin();
    double x{}, y{}, z{};
};

class CxvpEye : public CxvpTableElement<CxvpEye> {
public:
    static constexpr const wchar_t* kTag = L"Eye";
    static CxvpAttributeTable<CxvpEye> attributeTable();
    CxvpEye();
    double x{}, y{}, z{};
};

class CxvpCenter : public CxvpTableElement<CxvpCenter> {
public:
    static constexpr const wchar_t* kTag = L"Center";
    static CxvpAttributeTable<CxvpCenter> attributeTable();
    CxvpCenter();
    double x{}, y{}, z{};
};

class CxvpUp : public CxvpTableElement<CxvpUp> {
public:
    static constexpr const wchar_t* kTag = L"Up";
    static CxvpAttributeTable<CxvpUp> attributeTable();
    CxvpUp();
    double x{}, y{}, z{};
};

class CxvpVertex : public CxvpTableElement<CxvpVertex> {
public:
    static constexpr const wchar_t* kTag = L"Vertex";
    static CxvpAttributeTable<CxvpVertex> attributeTable();
    CxvpVertex();
    double x{}, y{}, z{};
};

class CxvpNormal : public CxvpTableElement<CxvpNormal> {
public:
    static constexpr const wchar_t* kTag = L"Normal";
    static CxvpAttributeTable<CxvpNormal> attributeTable();
    CxvpNormal();
    double x{}, y{}, z{};
};

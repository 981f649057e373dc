/*
 * Maps user markups, attached projects and their annotations to attributes, and builds their child
 * elements. An element with attributes has a static table that ties a name to a member, a presence
 * rule and, for numbers, a default; its constructor hands the tag to the base and then applies the
 * defaults. The parent makes its children, through createInSlot for a single pointer or
 * createInList for a vector, and returns them for the caller to fill. Annotation info and the
 * triangle mesh have no creator on their parents, so the builder must set those slots itself.
 */
#include "project/schema/CxvpMeasurementElements.h"

#include "project/schema/CxvpNavigatorElements.h"

namespace {
constexpr CxvpPresence kAlways = CxvpPresence::Always;
constexpr CxvpPresence kNotDefault = CxvpPresence::WhenNotDefault;
constexpr CxvpPresence kNotEmpty = CxvpPresence::WhenNotEmpty;
} // namespace

CxvpXVMarkup* CxvpMeasurements::addXVMarkup() { return createInList(markups); }
CxvpAttachedProject* CxvpMeasurements::addAttachedProject() { return createInList(attachedProjects); }

CxvpAttributeTable<CxvpXVMarkup> CxvpXVMarkup::attributeTable()
{
    using E = CxvpXVMarkup;
    // The spelling is scanID here but ScanId in CxvpLocalScanAnnotation, so the two strings cannot
    // be merged into one constant.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"scanID", &E::scanId, kAlways),
        cxvpInt(L"visible", &E::visible, kAlways, 0),
        cxvpInt(L"style", &E::style, kAlways, 0),
    };
    return table;
}
// The defaults are applied in the body because the base constructor runs before the members are
// initialised; set any earlier, they would be overwritten by the header's {} initialisers.
CxvpXVMarkup::CxvpXVMarkup() : CxvpTableElement(kTag) { applyAttributeDefaults(); }
CxvpFillColor* CxvpXVMarkup::createFillColor() { return createInSlot(fillColor); }
CxvpVertexList* CxvpXVMarkup::createVertexList() { return createInSlot(vertexList); }
CxvpNormalList* CxvpXVMarkup::createNormalList() { return createInSlot(normalList); }

CxvpAttributeTable<CxvpFillColor> CxvpFillColor::attributeTable()
{
    using E = CxvpFillColor;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpDouble(L"r", &E::r, kAlways, 0.0),
        cxvpDouble(L"g", &E::g, kAlways, 0.0),
        cxvpDouble(L"b", &E::b, kAlways, 0.0),
    };
    return table;
}
CxvpFillColor::CxvpFillColor() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpVertex* CxvpVertexList::addVertex() { return createInList(vertices); }
CxvpNormal* CxvpNormalList::addNormal() { return createInList(normals); }
CxvpTriangle* CxvpTriangleMesh::addTriangle() { return createInList(triangles); }

CxvpAttributeTable<CxvpTriangle> CxvpTriangle::attributeTable()
{
    using E = CxvpTriangle;
    // The three defaults are independent, so a triangle whose caller sets only V2 to 7 holds 0, 7,
    // 0.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpInt(L"V1", &E::v1, kAlways, 0),
        cxvpInt(L"V2", &E::v2, kAlways, 0),
        cxvpInt(L"V3", &E::v3, kAlways, 0),
    };
    return table;
}
CxvpTriangle::CxvpTriangle() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpAttachedProject> CxvpAttachedProject::attributeTable()
{
    static const CxvpAttributeSpec<CxvpAttachedProject> table[] = {
        cxvpInt(L"visible", &CxvpAttachedProject::visible, kAlways, 0),
    };
    return table;
}
CxvpAttachedProject::CxvpAttachedProject() : CxvpTableElement(kTag) { applyAttributeDefaults(); }
CxvpFileReference* CxvpAttachedProject::createFileReference() { return createInSlot(fileReference); }

CxvpAttributeTable<CxvpFileReference> CxvpFileReference::attributeTable()
{
    using E = CxvpFileReference;
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"path", &E::path, kAlways),
        cxvpText(L"relativePath", &E::relativePath, kAlways),
    };
    return table;
}
CxvpFileReference::CxvpFileReference() : CxvpTableElement(kTag) { applyAttributeDefaults(); }

CxvpAttributeTable<CxvpAnnotationInfo> CxvpAnnotationInfo::attributeTable()
{
    using E = CxvpAnnotationInfo;
    // A source of (1.5, 0, -2) gives SourceX and SourceZ but no SourceY, since a coordinate is
    // compared with the default in its own row. ID is present even when empty, whereas an empty
    // Title or Description is left out.
    static const CxvpAttributeSpec<E> table[] = {
        cxvpText(L"ID", &E::id, kAlways),
        cxvpText(L"Title", &E::title, kNotEmpty),
        cxvpText(L"Description", &E::description, kNotEmpty),
        cxvpDouble(L"SourceX", &E::sourceX, kNotDefault, 0.0),
        cxvpDouble(L"SourceY", &E::sourceY, kNotDefault, 0.0),
        cxvpDouble(L"SourceZ", &E::sourceZ, kNotDefault, 0.0),
    };
    return table;
}
CxvpAnnotationInfo::CxvpAnnotationInfo() : CxvpTableElement(kTag) { applyAttributeDefaults(); }
CxvpLocalScanAnnotation* CxvpAnnotationInfo::createLocalScanAnnotation() { return createInSlot(localScanAnnotation); }
CxvpAnnotationAttachments* CxvpAnnotationInfo::createAnnotationAttachments() { return createInSlot(attachments); }
CxvpAnnotationTags* CxvpAnnotationInfo::createAnnotationTags() { return createInSlot(tags); }

CxvpAttributeTable<CxvpLocalScanAnnotation> CxvpLocalScanAnnotation::attributeTable()
{
    // With a pose but no scan id the element is not empty, so it is present without this
    // attribute.
    static const CxvpAttributeSpec<CxvpLocalScanAnnotation> table[] = {
        cxvpText(L"ScanId", &CxvpLocalScanAnnotation::scanId, kNotEmpty),
    };
    return table;
}
CxvpLocalScanAnnotation::CxvpLocalScanAnnotation() : CxvpTableElement(kTag) { applyAttributeDefaults(); }
CxvpTransform* CxvpLocalScanAnnotation::createTransform() { return createInSlot(transform); }

// The header only forward-declares CxvpGUID, and creating one needs the full class, hence the
// include of the navigator header.
CxvpGUID* CxvpAnnotationAttachments::addGUID() { return createInList(guids); }
CxvpGUID* CxvpAnnotationTags::addGUID() { return createInList(guids); }

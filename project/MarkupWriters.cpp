/*
 * Copies engine records field by field into the elements of the project document. writeMarkup adds
 * one element to the measurements and fills it, passing the annotation on to writeAnnotationInfo,
 * which in turn uses writeTransform for an annotation tied to a local scan. Triangles come last
 * and are the one part that can be refused, which is why only writeMarkup reports success or
 * failure.
 */
#include "project/MarkupWriters.h"

#include "project/XVProjectData.h"
#include "project/schema/CxvpMeasurementElements.h"
#include "project/schema/CxvpNavigatorElements.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Velmora::Oravex::Data {

namespace {

// A template because vertices and normals are separate element types that share just the field
// names x, y and z.
template <class E>
void setXyz(E* e, const Foundation::XVVector3T<double>& p)
{
    e->x = p.x;
    e->y = p.y;
    e->z = p.z;
}

// The file stores indices as signed 32-bit integers; a larger index would be narrowed to a
// different vertex.
bool fitsIndex(std::uint64_t index)
{
    // 2147483647 is the last index accepted; 2147483648 would turn negative in the cast to a
    // signed 32-bit value.
    return index <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
}

} // namespace

bool writeMarkup(const Engine::XVMarkup& markup, CxvpMeasurements* measurements, std::wstring& error)
{
    // Without a parent there is nowhere to write, and this counts as success, so the save goes on.
    if (measurements == nullptr)
        return true;
    CxvpXVMarkup* element = measurements->addXVMarkup();
    // Flags are stored as exactly 0 or 1, whatever non-zero value the record holds.
    element->visible = markup.visible != 0 ? 1 : 0;
    element->scanId = markup.scanId.getWString();
    element->style = markup.style != 0 ? 1 : 0;

    CxvpFillColor* fill = element->createFillColor();
    fill->r = markup.fillColor[0];
    fill->g = markup.fillColor[1];
    fill->b = markup.fillColor[2];

    writeAnnotationInfo(markup.annotation, element->adoptIntoSlot(element->annotationInfo, new CxvpAnnotationInfo()));

    CxvpVertexList* vertices = element->createVertexList();
    // Vertices keep the order of the mesh, because triangles refer to them by position.
    for (const auto& p : markup.mesh.positions())
        setXyz(vertices->addVertex(), p);
    CxvpNormalList* normals = element->createNormalList();
    for (const auto& n : markup.mesh.normals())
        setXyz(normals->addNormal(), n);

    auto* mesh = element->adoptIntoSlot(element->triangleMesh, new CxvpTriangleMesh());
    for (const Engine::XVIndexedTriangle& triangle : markup.mesh.triangles()) {
        // All three corners are checked before the element is added, so a refused triangle leaves
        // nothing behind, though the triangles before it stay.
        if (!fitsIndex(triangle.v[0]) || !fitsIndex(triangle.v[1]) || !fitsIndex(triangle.v[2])) {
            // The largest of the three is named because at least one is too big, so the largest
            // surely is.
            error = L"A markup triangle refers to vertex index " +
                    std::to_wstring(std::max({triangle.v[0], triangle.v[1], triangle.v[2]})) +
                    L", which does not fit the project file's 32-bit indices";
            return false;
        }
        CxvpTriangle* t = mesh->addTriangle();
        t->v1 = static_cast<std::int32_t>(triangle.v[0]);
        t->v2 = static_cast<std::int32_t>(triangle.v[1]);
        t->v3 = static_cast<std::int32_t>(triangle.v[2]);
    }
    return true;
}

void writeAnnotationInfo(const Engine::XVAnnotationRecord& annotation, CxvpAnnotationInfo* element)
{
    if (element == nullptr)
        return;
    element->id = annotation.id.getWString();
    element->title = annotation.title;
    element->description = annotation.description;
    element->sourceX = annotation.source.x;
    element->sourceY = annotation.source.y;
    element->sourceZ = annotation.source.z;

    // The attachment and tag lists are created even when the record has no ids, and then stay
    // empty.
    CxvpAnnotationAttachments* attachments = element->createAnnotationAttachments();
    for (const Foundation::XVUUID& id : annotation.attachmentIds)
        attachments->addGUID()->value = id.getWString();
    CxvpAnnotationTags* tags = element->createAnnotationTags();
    for (const Foundation::XVUUID& id : annotation.tagIds)
        tags->addGUID()->value = id.getWString();

    // A nil scan id means the annotation has no local scan; its transform is then left out as
    // well.
    if (!annotation.localScanId.isNil()) {
        CxvpLocalScanAnnotation* local = element->createLocalScanAnnotation();
        local->scanId = annotation.localScanId.getWString();
        writeTransform(annotation.localTransform, local->createTransform());
    }
}

void writeFileReference(const std::wstring& path, const std::wstring& relativePath, CxvpFileReference* element)
{
    if (element == nullptr)
        return;
    element->path = path;
    element->relativePath = relativePath;
}

} // namespace Velmora::Oravex::Data

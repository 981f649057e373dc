#pragma once
// User content under the root's "Measurements": markups (a filled triangle mesh tied to a
// scan) and attached projects (a reference to another project file), each with its
// annotation information. The markup and annotation writers build them top-down through the
// creators below; the engine's measurements append their own children to "Measurements".

#include "project/schema/CxvpElement.h"
#include "project/schema/CxvpGeometryElements.h"

#include <cstdint>
#include <string>
#include <vector>

class CxvpXVMarkup;
class CxvpAttachedProject;

// "Measurements": never empty; the root's slot is filled by the engine-state builder.
class CxvpMeasurements : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"Measurements";
    CxvpMeasurements() : CxvpElement(kTag) {}
    CxvpXVMarkup* addXVMarkup();
    CxvpAttachedProject* addAttachedProject();

    std::vector<CxvpXVMarkup*> markups;
    std::vector<CxvpAttachedProject*> attachedProjects;
};

class CxvpFillColor;
class CxvpAnnotationInfo;
class CxvpVertexList;
class CxvpNormalList;
class CxvpTriangleMesh;

// "XVMarkup": one markup; never empty.
class CxvpXVMarkup : public CxvpTableElement<CxvpXVMarkup> {
public:
    static constexpr const wchar_t* kTag = L"XVMarkup";
    static CxvpAttributeTable<CxvpXVMarkup> attributeTable();
    CxvpXVMarkup();
    CxvpFillColor* createFillColor();
    CxvpVertexList* createVertexList();
    CxvpNormalList* createNormalList();

    std::wstring scanId;
    std::int32_t visible{};
    std::int32_t style{};

    CxvpFillColor* fillColor = nullptr;
    CxvpAnnotationInfo* annotationInfo = nullptr; // adopted by the builder
    CxvpVertexList* vertexList = nullptr;
    CxvpNormalList* normalList = nullptr;
    CxvpTriangleMesh* triangleMesh = nullptr; // adopted by the builder
};

class CxvpFillColor : public CxvpTableElement<CxvpFillColor> {
public:
    static constexpr const wchar_t* kTag = L"FillColor";
    static CxvpAttributeTable<CxvpFillColor> attributeTable();
    CxvpFillColor();
    double r{}, g{}, b{};
};

class CxvpVertexList : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"VertexList";
    CxvpVertexList() : CxvpElement(kTag) {}
    CxvpVertex* addVertex();
    std::vector<CxvpVertex*> vertices;
};

class CxvpNormalList : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"NormalList";
    CxvpNormalList() : CxvpElement(kTag) {}
    CxvpNormal* addNormal();
    std::vector<CxvpNormal*> normals;
};

class CxvpTriangle;

class CxvpTriangleMesh : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"TriangleMesh";
    CxvpTriangleMesh() : CxvpElement(kTag) {}
    CxvpTriangle* addTriangle();
    std::vector<CxvpTriangle*> triangles;
};

// "Triangle": three indices into the markup's vertex list.
class CxvpTriangle : public CxvpTableElement<CxvpTriangle> {
public:
    static constexpr const wchar_t* kTag = L"Triangle";
    static CxvpAttributeTable<CxvpTriangle> attributeTable();
    CxvpTriangle();
    std::int32_t v1{}, v2{}, v3{};
};

class CxvpFileReference;

class CxvpAttachedProject : public CxvpTableElement<CxvpAttachedProject> {
public:
    static constexpr const wchar_t* kTag = L"AttachedProject";
    static CxvpAttributeTable<CxvpAttachedProject> attributeTable();
    CxvpAttachedProject();
    CxvpFileReference* createFileReference();

    std::int32_t visible{};
    CxvpAnnotationInfo* annotationInfo = nullptr; // adopted by the builder
    CxvpFileReference* fileReference = nullptr;
};

class CxvpFileReference : public CxvpTableElement<CxvpFileReference> {
public:
    static constexpr const wchar_t* kTag = L"FileReference";
    static CxvpAttributeTable<CxvpFileReference> attributeTable();
    CxvpFileReference();
    std::wstring path;
    std::wstring relativePath;
};

class CxvpLocalScanAnnotation;
class CxvpAnnotationAttachments;
class CxvpAnnotationTags;

// "AnnotationInfo": shared by markups and attached projects; never empty.
class CxvpAnnotationInfo : public CxvpTableElement<CxvpAnnotationInfo> {
public:
    static constexpr const wchar_t* kTag = L"AnnotationInfo";
    static CxvpAttributeTable<CxvpAnnotationInfo> attributeTable();
    CxvpAnnotationInfo();
    CxvpLocalScanAnnotation* createLocalScanAnnotation();
    CxvpAnnotationAttachments* createAnnotationAttachments();
    CxvpAnnotationTags* createAnnotationTags();

    std::wstring id;
    std::wstring title;
    std::wstring description;
    double sourceX{}, sourceY{}, sourceZ{};

    CxvpLocalScanAnnotation* localScanAnnotation = nullptr;
    CxvpAnnotationAttachments* attachments = nullptr;
    CxvpAnnotationTags* tags = nullptr;
};

// "LocalScanAnnotation": the scan an annotation belongs to and its pose there; empty while
// the scan id is empty and the pose is null or empty.
class CxvpLocalScanAnnotation : public CxvpTableElement<CxvpLocalScanAnnotation> {
public:
    static constexpr const wchar_t* kTag = L"LocalScanAnnotation";
    static CxvpAttributeTable<CxvpLocalScanAnnotation> attributeTable();
    CxvpLocalScanAnnotation();
    bool isEmpty() const override { return scanId.empty() && slotIsEmpty(transform); }
    CxvpTransform* createTransform();

    std::wstring scanId;
    CxvpTransform* transform = nullptr;
};

class CxvpGUID;

class CxvpAnnotationAttachments : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"AnnotationAttachments";
    CxvpAnnotationAttachments() : CxvpElement(kTag) {}
    CxvpGUID* addGUID();
    std::vector<CxvpGUID*> guids;
};

// The tag's three n are the file format's own spelling.
class CxvpAnnotationTags : public CxvpElement {
public:
    static constexpr const wchar_t* kTag = L"AnnnotationTags";
    CxvpAnnotationTags() : CxvpElement(kTag) {}
    CxvpGUID* addGUID();
    std::vector<CxvpGUID*> guids;
};

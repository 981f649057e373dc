#pragma once
// The engine's annotation objects a project can hold: measurements (distance, angle, note,
// single point), markups and attached projects, with the annotation record they share. Each
// carries annotation properties whose save flag selects what a save writes. The host creates
// them and hands them to the project data, which owns them from then on.

#include "platform/engine/EngineSaveTarget.h"
#include "platform/engine/XVIndexedTriangleMesh.h"
#include "platform/foundation/XVTransform.h"
#include "platform/foundation/XVUUID.h"
#include "platform/foundation/XVVector.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Oravex::Engine {

struct AnnotationProperties {
    std::uint8_t save = 1;
};

// Measurement kinds the project-content figures count; others are counted nowhere.
enum MeasurementKind : std::int32_t {
    kMeasurementDistance = 0,
    kMeasurementAngle = 1,
    kMeasurementNote = 2,
    kMeasurementSinglePoint = 5,
};

// What an annotation says and where it sits: title and text, the point it refers to, the
// attachments and tags it carries, and the scan (with the pose there) it belongs to, if any.
struct XVAnnotationRecord {
    Foundation::XVUUID id;
    std::wstring title;
    std::wstring description;
    Foundation::XVVector3T<double> source{};
    std::vector<Foundation::XVUUID> attachmentIds;
    std::vector<Foundation::XVUUID> tagIds;
    Foundation::XVUUID localScanId = Foundation::XVUUID::nil(); // nil: not tied to a scan
    Foundation::XVTransform localTransform;
};

class ktMeasurement {
public:
    explicit ktMeasurement(std::int32_t kind = kMeasurementDistance) : mKind(kind) {}
    virtual ~ktMeasurement() = default;
    virtual const AnnotationProperties& getAnnotationProperties() const { return mProperties; }
    virtual std::int32_t getKind() const { return mKind; }
    virtual void onSave(IEngineSaveTarget& measurements) const { (void)measurements; }
    virtual void refresh() { ++mRefreshCount; }
    unsigned getRefreshCount() const { return mRefreshCount; }

protected:
    AnnotationProperties mProperties;

private:
    std::int32_t mKind;
    unsigned mRefreshCount = 0;
};

// One end of a measurement: a picked point, or (XVCylinderEndpoint) the axis of a fitted
// cylinder.
class XVEndpoint {
public:
    virtual ~XVEndpoint() = default;
    Foundation::XVVector3T<double> position{};
};

class XVCylinderEndpoint : public XVEndpoint {
public:
    double radius = 0.0;
};

// The frame a distance is snapped to: the global axes, or a fixed local frame.
class SnapFrame {
public:
    virtual ~SnapFrame() = default;
};
class SnapFrameGlobal : public SnapFrame {};
class SnapFrameFixed : public SnapFrame {
public:
    Foundation::XVTransform frame;
};

class ktDistanceMeasurement : public ktMeasurement {
public:
    ktDistanceMeasurement() : ktMeasurement(kMeasurementDistance) {}
    std::shared_ptr<XVEndpoint> first;
    std::shared_ptr<XVEndpoint> second;
    std::unique_ptr<SnapFrame> snapFrame; // null: not snapped
};

class SinglePointMeasurement : public ktMeasurement {
public:
    SinglePointMeasurement() : ktMeasurement(kMeasurementSinglePoint) {}
    std::shared_ptr<XVEndpoint> endpoint;
};

// A drawn shape tied to a scan: a filled triangle mesh with its annotation.
class XVMarkup {
public:
    virtual ~XVMarkup() = default;
    virtual const AnnotationProperties& getAnnotationProperties() const { return mProperties; }

    XVAnnotationRecord annotation;
    Foundation::XVUUID scanId = Foundation::XVUUID::nil();
    std::uint8_t style = 0;
    std::array<float, 3> fillColor{};
    XVIndexedTriangleMesh mesh;
    std::uint8_t visible = 1;

protected:
    AnnotationProperties mProperties;
};

// Another project file shown with this one: the paths of its file reference and its
// annotation.
class XVAttachedProject {
public:
    virtual ~XVAttachedProject() = default;
    virtual const AnnotationProperties& getAnnotationProperties() const { return mProperties; }
    // The file path the project-content figures take the file type from.
    const std::wstring& getFilePath() const { return filePath; }

    XVAnnotationRecord annotation;
    std::uint8_t visible = 1;
    std::wstring filePath;
    std::wstring relativePath;

protected:
    AnnotationProperties mProperties;
};

} // namespace Velmora::Oravex::Engine

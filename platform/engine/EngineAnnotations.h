#pragma once
// The engine's annotation objects a project can hold: measurements, markups and attached
// projects. Each carries annotation properties whose save flag selects what a save writes.
// The project data owns them; this library creates none of them itself.

#include "platform/engine/EngineSaveTarget.h"

#include <cstdint>
#include <string>

namespace Velmora::Oravex::Engine {

struct AnnotationProperties {
    std::uint8_t save = 1;
};

class ktMeasurement {
public:
    virtual ~ktMeasurement() = default;
    virtual const AnnotationProperties& getAnnotationProperties() const { return mProperties; }
    // 0 distance, 1 angle, 2 note, 5 single point; others are counted nowhere.
    virtual std::int32_t getKind() const { return 0; }
    virtual void onSave(IEngineSaveTarget& measurements) const { (void)measurements; }
    virtual void refresh() {}

protected:
    AnnotationProperties mProperties;
};

class XVMarkup {
public:
    virtual ~XVMarkup() = default;
    virtual const AnnotationProperties& getAnnotationProperties() const { return mProperties; }

protected:
    AnnotationProperties mProperties;
};

class XVAttachedProject {
public:
    virtual ~XVAttachedProject() = default;
    virtual const AnnotationProperties& getAnnotationProperties() const { return mProperties; }
    std::uint8_t visible = 1;
    std::wstring filePath;
    std::wstring relativePath;

protected:
    AnnotationProperties mProperties;
};

} // namespace Velmora::Oravex::Engine

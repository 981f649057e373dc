#pragma once
// A shot (one scan) of the registration repository, with its files, pose, oriented bounds
// and import settings, and its two kinds: a laser shot with its 360 identifiers, and an
// unstructured shot with its scale adjustment. Plain records shared through std::shared_ptr:
// a host (or the project assembly) creates one, fills its members and adds it to a
// repository; the registration writer reads it through the getters.

#include "platform/data/ScanImportSettings.h"
#include "platform/foundation/XVOrientedBoundingBox.h"
#include "platform/foundation/XVString.h"
#include "platform/foundation/XVTransform.h"
#include "platform/foundation/XVUUID.h"

#include <cstdint>
#include <utility>

namespace Velmora::Oravex::Data {

class XVShot {
public:
    XVShot() = default;
    explicit XVShot(const Foundation::XVUUID& shotId, Foundation::XVString rawPath = Foundation::XVString())
        : id(shotId), rawFilePath(std::move(rawPath))
    {
    }
    XVShot(const XVShot&) = default;
    XVShot& operator=(const XVShot&) = default;
    virtual ~XVShot() = default;

    const Foundation::XVString& getShotName() const { return name; }
    const Foundation::XVUUID& getShotId() const { return id; }
    const Foundation::XVString& getFilePath() const { return filePath; }
    const Foundation::XVString& getRelativeFilePath() const { return relativeFilePath; }
    const Foundation::XVString& getRawFilePath() const { return rawFilePath; }
    const Foundation::XVString& getRelativeRawFilePath() const { return relativeRawFilePath; }
    const Foundation::XVString& getPCPGuid() const { return pcpGuid; }
    bool getHasRGB() const { return hasRGB; }
    bool getHasIntensity() const { return hasIntensity; }
    const Foundation::XVTransform& getOriginalTransform() const { return originalTransform; }
    const Foundation::XVOrientedBoundingBox& getOrientedBBox() const { return orientedBBox; }
    const ScanImportSettings& getImportSettings() const { return importSettings; }

    Foundation::XVString name;
    Foundation::XVUUID id;
    Foundation::XVString filePath;         // the converted scan file
    Foundation::XVString relativeFilePath; // the same, relative to the project
    Foundation::XVString rawFilePath;      // the source scan
    Foundation::XVString relativeRawFilePath;
    Foundation::XVString pcpGuid;
    bool hasRGB = true;
    bool hasIntensity = true;
    Foundation::XVTransform originalTransform;
    Foundation::XVOrientedBoundingBox orientedBBox;
    ScanImportSettings importSettings;
};

// A terrestrial laser shot: a structured scan with its published 360 imagery.
class XVLaserShot : public XVShot {
public:
    using XVShot::XVShot;

    const Foundation::XVString& getShot360Id() const { return shot360Id; }
    const Foundation::XVString& getShot360Ver() const { return shot360Ver; }
    const Foundation::XVString& getThumbnail360Id() const { return thumbnail360Id; }
    const Foundation::XVString& getThumbnail360Ver() const { return thumbnail360Ver; }
    const Foundation::XVString& getHeader360Id() const { return header360Id; }
    const Foundation::XVString& getHeader360Ver() const { return header360Ver; }
    const Foundation::XVString& getHash() const { return hash; }

    Foundation::XVString shot360Id;
    Foundation::XVString shot360Ver;
    Foundation::XVString thumbnail360Id;
    Foundation::XVString thumbnail360Ver;
    Foundation::XVString header360Id;
    Foundation::XVString header360Ver;
    Foundation::XVString hash;
};

// A shot without a scan grid, whose scale registration may adjust.
class XVUnstructuredShot : public XVShot {
public:
    enum ScaleAdjustment : std::int32_t { ScaleFree = 0, ScaleLocked = 1 };
    using XVShot::XVShot;

    std::int32_t getScaleAdjustment() const { return scaleAdjustment; }

    std::int32_t scaleAdjustment = ScaleLocked;
};

} // namespace Velmora::Oravex::Data

/*
 * Loads a scan node from its file header and writes it back out as save attributes. loadFromMedium
 * fills a local record first and copies it into the node only on an accepted code. The pose is
 * then held twice: as mTransform, which getTransformedBounds applies to the box, and as position,
 * rotation and scale, which onSave writes.
 */
#include "platform/engine/VoxelTreeRunTime.h"

#include "platform/filesystem/XVFileSystem.h"

namespace Velmora::Oravex::Engine {

using Foundation::XVBox;
using Foundation::XVCode;

VoxelTreeRunTime::VoxelTreeRunTime(XVEngineState& engine) : mEngine(engine) {}

XVCode VoxelTreeRunTime::loadFromMedium(const std::wstring& path)
{
    ScanFileInfo info;
    const XVCode code = readScanFileInfo(path, info);
    // Returning before the first assignment is what leaves a node unchanged on failure; an earlier
    // successful load keeps its values.
    if (code != Foundation::StatusSuccess && code != Foundation::StatusLoadedWithWarnings)
        return code;
    mId = info.id;
    mFileName = path;
    mPointCount = info.pointCount;
    setBoundingBox(info.bounds);
    // The flag is read only here, so setting it after the load has no effect until the next one.
    // With it off, the transform becomes identity while position, rotation and scale keep their
    // present values.
    mTransform = mUseFileHeaderTransform ? info.getTransform() : Foundation::XVTransform();
    if (mUseFileHeaderTransform) {
        setPosition(info.translation);
        setRotation(info.rotation);
        setScale(info.scale);
    }
    // A name set before loading wins over the file's base name.
    if (getNodeName().empty())
        setNodeName(Foundation::XVFileSystem::basename(path).getWString());
    mLoaded = true;
    return code;
}

XVBox VoxelTreeRunTime::getTransformedBounds() const { return getBoundingBox().getTransformed(mTransform); }

void VoxelTreeRunTime::onSave(IEngineSaveTarget& element) const
{
    element.setText("FileName", mFileName);
    element.setText("NodeName", getNodeName());
    if (!getGroupName().empty())
        element.setText("GroupName", getGroupName());
    element.setInteger("PointCount", static_cast<std::int64_t>(mPointCount));
    element.setInteger("Visible", isVisible() ? 1 : 0);
    element.setInteger("Selected", isSelected() ? 1 : 0);
    element.setInteger("Registered", isRegistered() ? 1 : 0);
    element.setInteger("UseFileHeaderTransform", mUseFileHeaderTransform ? 1 : 0);

    const XVBox& box = getBoundingBox();
    // An empty box has no corners worth storing, so the Bounds child is left out.
    if (!box.isEmpty()) {
        if (IEngineSaveTarget* bounds = element.addChild("Bounds")) {
            const auto& lo = box.getMin();
            const auto& hi = box.getMax();
            bounds->setNumber("MinX", lo.x);
            bounds->setNumber("MinY", lo.y);
            bounds->setNumber("MinZ", lo.z);
            bounds->setNumber("MaxX", hi.x);
            bounds->setNumber("MaxY", hi.y);
            bounds->setNumber("MaxZ", hi.z);
        }
    }
    if (IEngineSaveTarget* pose = element.addChild("Pose")) {
        const auto& p = getPosition();
        const auto& r = getRotation();
        const auto& s = getScale();
        pose->setNumber("X", p.x);
        pose->setNumber("Y", p.y);
        pose->setNumber("Z", p.z);
        pose->setNumber("RX", r.x);
        pose->setNumber("RY", r.y);
        pose->setNumber("RZ", r.z);
        pose->setNumber("SX", s.x);
        pose->setNumber("SY", s.y);
        pose->setNumber("SZ", s.z);
    }
}

} // namespace Velmora::Oravex::Engine

#pragma once
// The engine's scene node: a named object with a pose, a colour and display flags, and a
// bounding box in its own coordinates. Scan nodes (VoxelTreeRunTime) and limit boxes derive
// from it. Created by whoever places it in the scene; used on the thread that owns the scene.

#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVVector.h"

#include <cstdint>
#include <string>

namespace Velmora::Oravex::Engine {

class ktSceneNode {
public:
    ktSceneNode() = default;
    ktSceneNode(const ktSceneNode&) = default;
    ktSceneNode& operator=(const ktSceneNode&) = default;
    virtual ~ktSceneNode() = default;

    const Foundation::XVBox& getBoundingBox() const { return mBoundingBox; }
    void setBoundingBox(const Foundation::XVBox& box) { mBoundingBox = box; }

    const std::wstring& getNodeName() const { return mNodeName; }
    void setNodeName(const std::wstring& name) { mNodeName = name; }
    const std::wstring& getGroupName() const { return mGroupName; }
    void setGroupName(const std::wstring& name) { mGroupName = name; }

    const Foundation::XVVector3T<double>& getPosition() const { return mPosition; }
    virtual void setPosition(const Foundation::XVVector3T<double>& p) { mPosition = p; }
    // The translation part of the node's pose (for a plain node, its position).
    Foundation::XVVector3T<double> getTranslation() const { return mPosition; }
    const Foundation::XVVector3T<double>& getRotation() const { return mRotation; } // Euler, radians
    void setRotation(const Foundation::XVVector3T<double>& r) { mRotation = r; }
    const Foundation::XVVector3T<double>& getScale() const { return mScale; }
    void setScale(const Foundation::XVVector3T<double>& s) { mScale = s; }
    const Foundation::XVVector4T<std::uint8_t>& getNodeColor() const { return mColor; }
    void setNodeColor(const Foundation::XVVector4T<std::uint8_t>& c) { mColor = c; }

    bool isRegistered() const { return mRegistered; }
    void setRegistered(bool on) { mRegistered = on; }
    bool isSelected() const { return mSelected; }
    void setSelected(bool on) { mSelected = on; }
    bool isVisible() const { return mVisible; }
    void setVisible(bool on) { mVisible = on; }

    // Recomputes what depends on the coordinates; a plain node has nothing to recompute.
    virtual void refresh() {}

private:
    Foundation::XVBox mBoundingBox;
    std::wstring mNodeName;
    std::wstring mGroupName;
    Foundation::XVVector3T<double> mPosition{};
    Foundation::XVVector3T<double> mRotation{};
    Foundation::XVVector3T<double> mScale{1.0, 1.0, 1.0};
    Foundation::XVVector4T<std::uint8_t> mColor{255, 255, 255, 255};
    bool mRegistered = false;
    bool mSelected = false;
    bool mVisible = true;
};

} // namespace Velmora::Oravex::Engine

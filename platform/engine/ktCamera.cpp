/*
 * Saves cameras into an element, with the viewpoint in a "Camera" child. A point whose child
 * cannot be added is skipped.
 */
#include "platform/engine/ktCamera.h"

namespace Velmora::Oravex::Engine {

namespace {

void writePoint(IEngineSaveTarget& camera, const char* tag, const Foundation::XVVector3T<double>& p)
{
    if (IEngineSaveTarget* e = camera.addChild(tag)) {
        e->setNumber("X", p.x);
        e->setNumber("Y", p.y);
        e->setNumber("Z", p.z);
    }
}

} // namespace

void ktCamera::onSave(IEngineSaveTarget& element) const
{
    IEngineSaveTarget* camera = element.addChild("Camera");
    if (camera == nullptr)
        return;
    writePoint(*camera, "Eye", mEye);
    writePoint(*camera, "Center", mCenter);
    writePoint(*camera, "Up", mUp);
}

void ktTarskCamera::onSave(IEngineSaveTarget& element) const
{
    // The base call creates the "Camera" child, but the two planes go on the element itself,
    // beside that child.
    ktCamera::onSave(element);
    element.setNumber("FarPlane", mFar);
    element.setNumber("NearPlane", mNear);
}

} // namespace Velmora::Oravex::Engine

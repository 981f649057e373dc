/*
 * Keeps a limit box's placed corners in step with its source box, position and additional
 * transform, and saves those corners. The placed box is cached, so updateAll or refresh must
 * follow a change of position or additional transform.
 */
#include "platform/engine/ktLimitBox.h"

namespace Velmora::Oravex::Engine {

ktLimitBox::ktLimitBox(const Foundation::XVBox& box, bool firstTime) : mBox(box), mFirstTime(firstTime)
{
    setBoundingBox(box);
    updateAll();
}

void ktLimitBox::copyFrom(const ktLimitBox& other)
{
    // Copies the base part, including name, flags and position, which updateAll needs below.
    static_cast<ktSceneNode&>(*this) = static_cast<const ktSceneNode&>(other);
    mBox = other.mBox;
    mFirstTime = other.mFirstTime;
    mAdditional = other.mAdditional;
    updateAll();
}

void ktLimitBox::updateAll()
{
    const Foundation::XVTransform placement(Foundation::XVRotationMatrix(), getPosition());
    // With no additional shift, x from -5 to 5 at position x 10 is placed from 5 to 15.
    mPlaced = mBox.getTransformed(mAdditional * placement);
}

void ktLimitBox::onSave(IEngineSaveTarget& element) const
{
    IEngineSaveTarget* box = element.addChild("LimitBox");
    if (box == nullptr)
        return;
    box->setText("Name", getNodeName());
    box->setInteger("Visible", isVisible() ? 1 : 0);
    if (mPlaced.isEmpty())
        return;
    const auto& lo = mPlaced.getMin();
    const auto& hi = mPlaced.getMax();
    box->setNumber("MinX", lo.x);
    box->setNumber("MinY", lo.y);
    box->setNumber("MinZ", lo.z);
    box->setNumber("MaxX", hi.x);
    box->setNumber("MaxY", hi.y);
    box->setNumber("MaxZ", hi.z);
}

} // namespace Velmora::Oravex::Engine

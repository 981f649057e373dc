#pragma once
// A limit box: a named box that limits which points are shown, with an additional transform
// (the geo-reference shift) applied on top of its own placement. The project data owns its
// limit boxes; a save writes each one through a temporary copy (onSave).

#include "platform/engine/EngineSaveTarget.h"
#include "platform/engine/ktSceneNode.h"
#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVOrientedBoundingBox.h"
#include "platform/foundation/XVTransform.h"

namespace Velmora::Oravex::Engine {

class ktLimitBox : public ktSceneNode {
public:
    // `firstTime` marks a box that has not been placed by the user yet.
    ktLimitBox(const Foundation::XVBox& box, bool firstTime);

    void copyFrom(const ktLimitBox& other);
    void setAdditionalTransform(const Foundation::XVTransform& t) { mAdditional = t; }
    const Foundation::XVTransform& getAdditionalTransform() const { return mAdditional; }
    bool getFirstTime() const { return mFirstTime; }
    const Foundation::XVBox& getBox() const { return mBox; }
    // The box placed by its position and the additional transform.
    const Foundation::XVBox& getPlacedBox() const { return mPlaced; }
    // The placed box as an oriented box (the default value while the box is empty).
    Foundation::XVOrientedBoundingBox getOrientedBounds() const { return Foundation::XVOrientedBoundingBox(mPlaced); }
    void updateAll();
    void refresh() override { updateAll(); }

    // Appends a "LimitBox" child with the name and the placed corners.
    void onSave(IEngineSaveTarget& element) const;

private:
    Foundation::XVBox mBox;
    bool mFirstTime = true;
    Foundation::XVTransform mAdditional;
    Foundation::XVBox mPlaced;
};

} // namespace Velmora::Oravex::Engine

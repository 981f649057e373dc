#pragma once
// Spatial filters of the engine's point selection: a filter set (EngineMultiSpatialFilter)
// combines its filters with one operation flag; a clip node (PointClipNode) is the filter a
// saved view writes. A view owns its filter set, the set owns its filters; a writer works on
// copies (copy) so the view's own filters never change.

#include "platform/engine/EngineSaveTarget.h"
#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVTransform.h"
#include "platform/foundation/XVUUID.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Velmora::Oravex::Engine {

class EngineSpatialFilter {
public:
    virtual ~EngineSpatialFilter() = default;
    // A new filter of the same kind and value, owned by the caller.
    virtual std::unique_ptr<EngineSpatialFilter> copy() const = 0;
};

// A box-shaped clip volume; `inside` keeps the points inside it, else those outside.
class PointClipNode : public EngineSpatialFilter {
public:
    PointClipNode() = default;
    PointClipNode(const Foundation::XVBox& volume, bool inside) : mVolume(volume), mInside(inside) {}

    std::unique_ptr<EngineSpatialFilter> copy() const override { return std::make_unique<PointClipNode>(*this); }
    // Moves the selection volume by a transform (the view's offset into saved coordinates).
    void updateSelectionVolumeByOffset(const Foundation::XVTransform& offset)
    {
        mVolume = mVolume.getTransformed(offset);
    }
    // Writes "guid" (the node's id) and the volume's corners and mode as attributes.
    void onSave(IEngineSaveTarget& element) const;

    const Foundation::XVUUID& getId() const { return mId; }
    void setId(const Foundation::XVUUID& id) { mId = id; }
    const Foundation::XVBox& getVolume() const { return mVolume; }
    bool keepsInside() const { return mInside; }

private:
    Foundation::XVUUID mId;
    Foundation::XVBox mVolume;
    bool mInside = true;
};

class EngineMultiSpatialFilter {
public:
    using Filters = std::vector<std::unique_ptr<EngineSpatialFilter>>;
    using const_iterator = Filters::const_iterator;

    explicit EngineMultiSpatialFilter(std::int32_t operationFlag = 0) : mOperationFlag(operationFlag) {}
    std::int32_t getOperationFlag() const { return mOperationFlag; }
    void setOperationFlag(std::int32_t flag) { mOperationFlag = flag; }
    // Takes ownership; a null filter is ignored.
    void add(std::unique_ptr<EngineSpatialFilter> filter)
    {
        if (filter)
            mFilters.push_back(std::move(filter));
    }
    const_iterator iterBegin() const { return mFilters.begin(); }
    const_iterator iterEnd() const { return mFilters.end(); }

private:
    std::int32_t mOperationFlag;
    Filters mFilters;
};

} // namespace Velmora::Oravex::Engine

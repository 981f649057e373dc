#pragma once
// Range-image state of one scan, held by the scan's status record (shared). The range-image
// stage stores the setting, the status-file path and the range-image path; the indexer stores
// the segment information and reads the segmented panorama; any thread may clean it up (cancel).
// The pano manager guards its own members, so clean-up from another thread is safe.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/XVCode.h"

namespace Velmora::Oravex::Engine {
class PanoRangeImage;
}

namespace Velmora::Oravex::Data {

class XVRangeImageStatus {
public:
    // Gives access to the panorama grids of the scan's range image.
    class PanoManager {
    public:
        PanoManager();
        PanoManager(const PanoManager&) = delete;
        PanoManager& operator=(const PanoManager&) = delete;
        virtual ~PanoManager();

        // The panorama grid of the scan's range image; created empty on first use.
        virtual std::shared_ptr<Engine::PanoRangeImage> getPano();
        // Stops the scan's range-image work and releases the grids this manager holds; holders
        // of a grid keep theirs. Never fails.
        virtual void cleanUp();
        // The segmented panorama (normals, segments, classes); created empty on first use.
        virtual std::shared_ptr<Engine::PanoRangeImage> getSegmentedPano();
        virtual void setRangeImageSetting(std::int32_t setting);
        // Receives the path of a range image once it was written and validated.
        virtual void setRangeImagePath(const std::wstring& path);
        virtual std::wstring getRangeImagePath() const;
        virtual std::wstring getSegmentInfoPath() const;
        virtual void setSegmentInfoPath(const std::wstring& path);
        virtual void setPano(std::shared_ptr<Engine::PanoRangeImage> pano);
        virtual void setSegmentedPano(std::shared_ptr<Engine::PanoRangeImage> pano);

        std::int32_t getRangeImageSetting() const;
        // True once cleanUp ran.
        bool isCleanedUp() const;

    private:
        mutable std::mutex mMutex;
        std::shared_ptr<Engine::PanoRangeImage> mPano;
        std::shared_ptr<Engine::PanoRangeImage> mSegmentedPano;
        std::wstring mRangeImagePath;
        std::wstring mSegmentInfoPath;
        std::int32_t mRangeImageSetting = 0;
        std::atomic<bool> mCleanedUp{false};
    };

    XVRangeImageStatus() = default;
    XVRangeImageStatus(const XVRangeImageStatus&) = delete;
    XVRangeImageStatus& operator=(const XVRangeImageStatus&) = delete;

    // Written by the stage that owns the scan.
    std::int32_t rangeImageSetting = 0;
    // Path of the range-image status file (".temp10").
    std::wstring statusFilePath;
    std::uint32_t segmentCount = 0;
    std::wstring segmentInfoPath;
    Foundation::XVCode status = static_cast<Foundation::XVCode>(0);
    PanoManager panoManager;
};

} // namespace Velmora::Oravex::Data

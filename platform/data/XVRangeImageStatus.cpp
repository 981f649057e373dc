/*
 * Keeps the range-image grids, paths and setting of one scan behind a single mutex, and creates a
 * missing grid when it is asked for. Getters return copies or shared pointers, so a caller's
 * result outlives later changes here. cleanUp() drops both grids and raises a flag that nothing
 * here lowers again; the paths and the setting stay.
 */
#include "platform/data/XVRangeImageStatus.h"

#include "platform/engine/panorama/PanoRangeImage.h"

namespace Velmora::Oravex::Data {

namespace {

std::shared_ptr<Engine::PanoRangeImage> createEmptyPano() { return std::make_shared<Engine::PanoRangeImage>(); }

} // namespace

XVRangeImageStatus::PanoManager::PanoManager() = default;

XVRangeImageStatus::PanoManager::~PanoManager() = default;

std::shared_ptr<Engine::PanoRangeImage> XVRangeImageStatus::PanoManager::getPano()
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The check and the creation share one lock, so threads that ask at the same time get the same
    // grid. After cleanUp() or setPano(nullptr) this makes a new empty one.
    if (!mPano)
        mPano = createEmptyPano();
    return mPano;
}

void XVRangeImageStatus::PanoManager::cleanUp()
{
    std::shared_ptr<Engine::PanoRangeImage> pano;
    std::shared_ptr<Engine::PanoRangeImage> segmented;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        pano.swap(mPano);
        segmented.swap(mSegmentedPano);
        mCleanedUp = true;
    }
    // The grids are released outside the lock; holders of a grid keep theirs.
}

std::shared_ptr<Engine::PanoRangeImage> XVRangeImageStatus::PanoManager::getSegmentedPano()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mSegmentedPano)
        mSegmentedPano = createEmptyPano();
    return mSegmentedPano;
}

void XVRangeImageStatus::PanoManager::setRangeImageSetting(std::int32_t setting)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRangeImageSetting = setting;
}

std::int32_t XVRangeImageStatus::PanoManager::getRangeImageSetting() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRangeImageSetting;
}

void XVRangeImageStatus::PanoManager::setRangeImagePath(const std::wstring& path)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mRangeImagePath = path;
}

std::wstring XVRangeImageStatus::PanoManager::getRangeImagePath() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRangeImagePath;
}

std::wstring XVRangeImageStatus::PanoManager::getSegmentInfoPath() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSegmentInfoPath;
}

void XVRangeImageStatus::PanoManager::setSegmentInfoPath(const std::wstring& path)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSegmentInfoPath = path;
}

void XVRangeImageStatus::PanoManager::setPano(std::shared_ptr<Engine::PanoRangeImage> pano)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The old grid moves into the parameter, which is destroyed after the lock guard, so this
    // reference to it is not released under the mutex.
    mPano.swap(pano);
}

void XVRangeImageStatus::PanoManager::setSegmentedPano(std::shared_ptr<Engine::PanoRangeImage> pano)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSegmentedPano.swap(pano);
}

// The flag is atomic, so polling it does not wait for the mutex.
bool XVRangeImageStatus::PanoManager::isCleanedUp() const { return mCleanedUp.load(); }

} // namespace Velmora::Oravex::Data

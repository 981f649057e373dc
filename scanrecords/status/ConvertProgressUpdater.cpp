/*
 * Applies a worker's progress reports to one record, adds the elapsed time from its timer, and
 * calls the callback when the whole percentage has grown. Update and status snapshot happen under
 * a single hold of the record's lock, and the callback runs after it is released. Because the lock
 * is held, updates use the record's *Locked operations and fields directly.
 */
#include "scanrecords/status/ConvertProgressUpdater.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <utility>

namespace Velmora::Oravex::ImportExport {

namespace {

double wholePercent(double progress) { return std::floor(progress); }

// Limits the value before the cast, since converting an out-of-range double is undefined.
// Fractions are cut off, so 57.9 gives 57, and NaN gives 0.
std::uint8_t progressByte(double progress)
{
    if (!(progress > 0.0))
        return 0;
    if (progress >= 255.0)
        return 255;
    return static_cast<std::uint8_t>(progress);
}

} // namespace

ConvertProgressUpdater::ConvertProgressUpdater(ConvertProgressInfo& info, const Foundation::XVTimer& timer,
                                               Callback callback)
    : mInfo(info), mTimer(timer), mCallback(std::move(callback))
{
}

// The copy reports to the same record, so both objects contend for the same lock.
ConvertProgressUpdater::ConvertProgressUpdater(const ConvertProgressUpdater& other)
    : mInfo(other.mInfo), mTimer(other.mTimer), mCallback(other.mCallback)
{
}

ConvertProgressUpdater::ConvertProgressUpdater(ConvertProgressUpdater&& other) noexcept
    : mInfo(other.mInfo), mTimer(other.mTimer), mCallback(std::move(other.mCallback))
{
}

ConvertProgressUpdater::~ConvertProgressUpdater() = default;

// Truncates, so the first second counts as 0, for which the record makes no time estimate.
std::uint64_t ConvertProgressUpdater::elapsedWholeSeconds() const
{
    const double seconds = mTimer.getElapsedTimeInSec();
    if (!(seconds > 0.0))
        return 0;
    return static_cast<std::uint64_t>(seconds);
}

Data::XVIOStatus ConvertProgressUpdater::makeStatusLocked() const
{
    Data::XVIOStatus status;
    const std::uint8_t progress = progressByte(mInfo.mProgress);
    status.setTotalProgress(progress);
    Data::XVIOState state = Data::XVIOStateRunning;
    if (mInfo.mCurrentStage == IMPORT_STAGE_NONE)
        state = Data::XVIOStateNone;
    else if (mInfo.mCurrentStage == IMPORT_STAGE_COMPLETE)
        state = Data::XVIOStateComplete;
    status.setIOState(state);
    status.addItem(Foundation::XVString(mInfo.mScanName), progress);
    return status;
}

void ConvertProgressUpdater::invokeCallback(const Data::XVIOStatus& status) const
{
    if (!mCallback)
        return;
    Data::XVIOStatus copy(status);
    mCallback(copy);
}

// Runs one update under the record's lock and calls the callback after releasing it, so that a
// callback that reads the record does not deadlock. `update` returns whether a callback may be
// due; it is due when the whole percent grew.
template <typename Update>
void ConvertProgressUpdater::updateThenNotify(Update&& update)
{
    std::optional<Data::XVIOStatus> status;
    {
        std::lock_guard<std::mutex> lock(mInfo.mMutex);
        // Must be read before the update. Going from 41.9 to 42.0 notifies, from 42.0 to 42.8 does
        // not.
        const double before = wholePercent(mInfo.mProgress);
        const bool notify = update();
        if (notify && mCallback && wholePercent(mInfo.mProgress) > before)
            status = makeStatusLocked();
    }
    if (status)
        invokeCallback(*status);
}

void ConvertProgressUpdater::setCurrentStage(IMPORT_STAGE stage)
{
    updateThenNotify([&] {
        // Stages only move forward here: repeating the current one would wipe its gain. Comparing
        // under the lock keeps two threads from both passing the check.
        if (stage <= mInfo.mCurrentStage)
            return false;
        mInfo.setCurrentStageLocked(stage);
        return true;
    });
}

void ConvertProgressUpdater::setStageProgress(double fraction)
{
    // Read before locking, so a thread that waits may deliver an older time than the record holds;
    // the record then skips its countdown.
    const std::uint64_t elapsed = elapsedWholeSeconds();
    updateThenNotify([&] {
        mInfo.setStageProgressLocked(mInfo.mCurrentStage, fraction, elapsed);
        return true;
    });
}

bool ConvertProgressUpdater::incrementStageProgress(double fraction)
{
    const std::uint64_t elapsed = elapsedWholeSeconds();
    bool adopted = false;
    updateThenNotify([&] {
        adopted = mInfo.incrementStageProgressLocked(mInfo.mCurrentStage, fraction, elapsed);
        // Notifies just when a new time estimate was adopted, unlike the other updates, which
        // makes frequent small increments cheap in callbacks.
        return adopted;
    });
    return adopted;
}

void ConvertProgressUpdater::finishStageProgress()
{
    const std::uint64_t elapsed = elapsedWholeSeconds();
    updateThenNotify([&] {
        mInfo.finishStageProgressLocked(mInfo.mCurrentStage, elapsed);
        return true;
    });
}

void ConvertProgressUpdater::setProgress(double percent)
{
    updateThenNotify([&] {
        // Bypasses the stage gains and the time estimate, so the next stage update overwrites this
        // value.
        mInfo.mProgress = percent;
        return true;
    });
}

IMPORT_STAGE ConvertProgressUpdater::getCurrentStage() const { return mInfo.currentStage(); }

double ConvertProgressUpdater::getProgress() const { return mInfo.progress(); }

std::uint64_t ConvertProgressUpdater::getRemainingTime() const { return mInfo.remainingTime(); }

// Read live from the timer with fractions, not the whole seconds stored in the record.
double ConvertProgressUpdater::getElapsedTime() const { return mTimer.getElapsedTimeInSec(); }

Foundation::XVTimer ConvertProgressUpdater::getTimer() const { return mTimer; }

} // namespace Velmora::Oravex::ImportExport

/*
 * Turns the progress of one scan's stages into an overall percentage and a remaining time in
 * seconds. A stage update stores what the stage gained, recomputes the total as that stage's
 * cumulative start plus the gain, then either adopts a new time estimate or counts the old one
 * down. Public operations lock the record and delegate; the mutex is not recursive, so code
 * running under it must call the private helpers instead. The weights start at zero, so
 * initializePercent has to come before stage updates.
 */
#include "scanrecords/status/ConvertProgressInfo.h"

#include <algorithm>
#include <cmath>

namespace Velmora::Oravex::ImportExport {

namespace {

constexpr double kCompleteProgress = 100.0;
// Estimates are made only past this progress and after this much progress since the last one.
constexpr double kMinimumEstimateProgress = 0.5;
constexpr double kMinimumEstimateStep = 0.2;
// A rising estimate is adopted when it is short anyway, very early, or once per ten percent.
constexpr std::uint64_t kShortEstimateSeconds = 60;
constexpr double kEarlyProgress = 1.0;
constexpr double kCompletionTolerance = 0.001;

// True in one-point bands starting at 10, 20 and so on up to 90, both ends included: 20.4 passes,
// 21.2 does not.
bool inRefreshWindow(double p)
{
    for (int k = 1; k <= 9; ++k) {
        const double low = 10.0 * k;
        if (p >= low && p <= low + 1.0)
            return true;
    }
    return false;
}

bool isWeightedStage(IMPORT_STAGE stage) { return stage >= 0 && stage < ImportStageWeightCount; }

} // namespace

ConvertProgressInfo::ConvertProgressInfo() = default;

// Locking the source is enough, since no other thread can see an object under construction.
// Written by hand because std::mutex cannot be copied.
ConvertProgressInfo::ConvertProgressInfo(const ConvertProgressInfo& other)
{
    std::lock_guard<std::mutex> lock(other.mMutex);
    copyFieldsFrom(other);
}

ConvertProgressInfo& ConvertProgressInfo::operator=(const ConvertProgressInfo& other)
{
    if (this != &other) {
        // Takes both mutexes with deadlock avoidance, so a = b and b = a on two threads cannot
        // block each other. Without the self check above, one mutex would be locked twice.
        std::scoped_lock lock(mMutex, other.mMutex);
        copyFieldsFrom(other);
    }
    return *this;
}

// The caller holds the locks. A field added to the class must be added here too, or copies lose
// it; mMutex is left out because each object keeps its own.
void ConvertProgressInfo::copyFieldsFrom(const ConvertProgressInfo& other)
{
    mFileName = other.mFileName;
    mScanName = other.mScanName;
    mRemainingTime = other.mRemainingTime;
    mElapsedTime = other.mElapsedTime;
    mProgress = other.mProgress;
    mPercentageOfTotal = other.mPercentageOfTotal;
    mLastUpdatedProgress = other.mLastUpdatedProgress;
    mLastEstimate = other.mLastEstimate;
    mStageWeights = other.mStageWeights;
    mCumulativeStagePercents = other.mCumulativeStagePercents;
    mStageProgress = other.mStageProgress;
    mCurrentStage = other.mCurrentStage;
}

// The returned copy is made before the lock is released, so a string cannot change while it is
// being read.
#define XV_LOCKED_GET(type, name, member)         \
    type ConvertProgressInfo::name() const        \
    {                                             \
        std::lock_guard<std::mutex> lock(mMutex); \
        return member;                            \
    }

XV_LOCKED_GET(std::wstring, fileName, mFileName)
XV_LOCKED_GET(std::wstring, scanName, mScanName)
XV_LOCKED_GET(std::uint64_t, remainingTime, mRemainingTime)
XV_LOCKED_GET(std::uint64_t, elapsedTime, mElapsedTime)
XV_LOCKED_GET(double, progress, mProgress)
XV_LOCKED_GET(double, percentageOfTotal, mPercentageOfTotal)
XV_LOCKED_GET(double, lastUpdatedProgress, mLastUpdatedProgress)
XV_LOCKED_GET(IMPORT_STAGE, currentStage, mCurrentStage)
XV_LOCKED_GET(std::uint64_t, lastEstimate, mLastEstimate)
#undef XV_LOCKED_GET

double ConvertProgressInfo::stageWeight(IMPORT_STAGE stage) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return getExpectedStageProgress(stage);
}

double ConvertProgressInfo::cumulativeStagePercent(IMPORT_STAGE stage) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return getCumulativeExpectedStageProgress(stage);
}

double ConvertProgressInfo::stageProgress(IMPORT_STAGE stage) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return isWeightedStage(stage) ? mStageProgress[stage] : 0.0;
}

#define XV_LOCKED_SET(name, type, member)         \
    void ConvertProgressInfo::name(type value)    \
    {                                             \
        std::lock_guard<std::mutex> lock(mMutex); \
        member = value;                           \
    }

XV_LOCKED_SET(setFileName, const std::wstring&, mFileName)
XV_LOCKED_SET(setScanName, const std::wstring&, mScanName)
XV_LOCKED_SET(setRemainingTime, std::uint64_t, mRemainingTime)
XV_LOCKED_SET(setElapsedTime, std::uint64_t, mElapsedTime)
XV_LOCKED_SET(setProgress, double, mProgress)
XV_LOCKED_SET(setPercentageOfTotal, double, mPercentageOfTotal)
XV_LOCKED_SET(setLastUpdatedProgress, double, mLastUpdatedProgress)
#undef XV_LOCKED_SET

void ConvertProgressInfo::initializePercent(double w0, double w1, double w2, double w3, double w4, double w5, double w6,
                                            double w7, double w8, double w9, double w10, double w11, double w12,
                                            double w13, double w14, double w15, double w16, double w17, double w18,
                                            double w19, double w21)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mStageWeights = {w0,  w1,  w2,  w3,  w4,  w5,  w6,  w7,  w8,  w9,  w10,
                     w11, w12, w13, w14, w15, w16, w17, w18, w19, 0.0, w21};
    resetCurrentStageProgresses();
    // Needs the new weights in place. The current stage and mProgress keep their values until the
    // next stage update.
    computeCumulativeStagePercents();
}

void ConvertProgressInfo::setCurrentStage(IMPORT_STAGE stage)
{
    std::lock_guard<std::mutex> lock(mMutex);
    setCurrentStageLocked(stage);
}

bool ConvertProgressInfo::setStageProgress(IMPORT_STAGE stage, double fraction, std::uint64_t elapsedSeconds)
{
    std::lock_guard<std::mutex> lock(mMutex);
    return setStageProgressLocked(stage, fraction, elapsedSeconds);
}

bool ConvertProgressInfo::incrementStageProgress(IMPORT_STAGE stage, double fraction, std::uint64_t elapsedSeconds)
{
    std::lock_guard<std::mutex> lock(mMutex);
    return incrementStageProgressLocked(stage, fraction, elapsedSeconds);
}

bool ConvertProgressInfo::finishStageProgress(IMPORT_STAGE stage, std::uint64_t elapsedSeconds)
{
    std::lock_guard<std::mutex> lock(mMutex);
    return finishStageProgressLocked(stage, elapsedSeconds);
}

bool ConvertProgressInfo::finishStageProgress(std::uint64_t elapsedSeconds)
{
    std::lock_guard<std::mutex> lock(mMutex);
    return finishStageProgressLocked(mCurrentStage, elapsedSeconds);
}

// Entering a stage discards what it had gained and jumps to its cumulative start, whether or not
// earlier stages were finished. With weights 5, 25, 40, entering stage 2 gives 30. The time
// estimate is not touched.
void ConvertProgressInfo::setCurrentStageLocked(IMPORT_STAGE stage)
{
    mCurrentStage = stage;
    if (stage >= IMPORT_STAGE_COMPLETE) {
        mProgress = kCompleteProgress;
    } else if (stage < 0) {
        mProgress = 0.0;
    } else {
        mStageProgress[stage] = 0.0;
        mProgress = mCumulativeStagePercents[stage];
    }
}

bool ConvertProgressInfo::setStageProgressLocked(IMPORT_STAGE stage, double fraction, std::uint64_t elapsedSeconds)
{
    if (isWeightedStage(stage) && !std::isnan(fraction)) {
        const double weight = mStageWeights[stage];
        // The fraction is relative to the stage: weight 40 and 0.5 store 20, and 1.7 is held at
        // 40. The inner max keeps the upper bound from falling below the lower one, which
        // std::clamp does not allow. A NaN fraction leaves the old gain.
        mStageProgress[stage] = std::clamp(weight * fraction, 0.0, std::max(0.0, weight));
    }
    updateTotalProgressFromStageProgress(stage);
    return updateProgressInfo(elapsedSeconds);
}

bool ConvertProgressInfo::incrementStageProgressLocked(IMPORT_STAGE stage, double fraction,
                                                       std::uint64_t elapsedSeconds)
{
    if (isWeightedStage(stage) && !std::isnan(fraction)) {
        const double weight = mStageWeights[stage];
        // Clamping the running sum keeps surplus increments from spilling into the next stage's
        // range.
        mStageProgress[stage] = std::clamp(mStageProgress[stage] + weight * fraction, 0.0, std::max(0.0, weight));
    }
    updateTotalProgressFromStageProgress(stage);
    return updateProgressInfo(elapsedSeconds);
}

bool ConvertProgressInfo::finishStageProgressLocked(IMPORT_STAGE stage, std::uint64_t elapsedSeconds)
{
    // Unlike the set and increment operations, finishing also makes this the current stage.
    mCurrentStage = stage;
    if (isWeightedStage(stage))
        mStageProgress[stage] = mStageWeights[stage];
    updateTotalProgressFromStageProgress(stage);
    return updateProgressInfo(elapsedSeconds);
}

void ConvertProgressInfo::computeCumulativeStagePercents()
{
    mCumulativeStagePercents[0] = 0.0;
    // Running sum of the preceding weights: 5, 25, 40 give starts of 0, 5, 30. The last stage's
    // own weight is not summed here; it enters the total as that stage's gain.
    for (int k = 0; k + 1 < ImportStageWeightCount; ++k)
        mCumulativeStagePercents[k + 1] = mCumulativeStagePercents[k] + mStageWeights[k];
}

double ConvertProgressInfo::getExpectedStageProgress(IMPORT_STAGE stage) const
{
    return isWeightedStage(stage) ? mStageWeights[stage] : 0.0;
}

double ConvertProgressInfo::getCumulativeExpectedStageProgress(IMPORT_STAGE stage) const
{
    if (stage < 0)
        return 0.0;
    if (stage >= IMPORT_STAGE_COMPLETE)
        return kCompleteProgress;
    return mCumulativeStagePercents[stage];
}

void ConvertProgressInfo::updateTotalProgressFromStageProgress(IMPORT_STAGE stage)
{
    const double gained = isWeightedStage(stage) ? mStageProgress[stage] : 0.0;
    // Earlier stages count in full through the cumulative start, whatever they really gained:
    // start 30 plus a gain of 20 gives 50.
    mProgress = std::min(kCompleteProgress, getCumulativeExpectedStageProgress(stage) + gained);
}

void ConvertProgressInfo::resetCurrentStageProgresses() { mStageProgress.fill(0.0); }

bool ConvertProgressInfo::updateProgressInfo(std::uint64_t elapsedSeconds)
{
    const double p = mProgress;
    if (!(p > 0.0) || elapsedSeconds == 0)
        return false;

    // Signed, so that a clock that went back gives a negative step instead of wrapping.
    const std::int64_t step = static_cast<std::int64_t>(elapsedSeconds) - static_cast<std::int64_t>(mElapsedTime);
    mElapsedTime = elapsedSeconds;

    bool adopted = false;
    if (p > kMinimumEstimateProgress && p - mLastUpdatedProgress > kMinimumEstimateStep) {
        // Recorded even if the estimate is rejected below, so another attempt waits for a further
        // 0.2 points.
        mLastUpdatedProgress = p;
        // Assumes the rest runs at the average rate so far: 25 percent after 100 seconds leaves 75
        // * 100 / 25 = 300 seconds.
        const double raw = (kCompleteProgress - p) * static_cast<double>(elapsedSeconds) / p;
        const std::uint64_t estimate = raw > 0.0 ? static_cast<std::uint64_t>(raw) : 0;
        // A lower estimate is taken at once, while a higher one needs one of the other conditions,
        // which keeps the displayed time from jumping up. At 25 percent, 300 does not replace 200,
        // but at 20.5 percent it would.
        if (estimate < mLastEstimate || estimate < kShortEstimateSeconds || p <= kEarlyProgress || inRefreshWindow(p)) {
            mRemainingTime = estimate;
            mLastEstimate = estimate;
            adopted = true;
        }
    }
    // Without a new estimate the old one runs down by the time passed since the last update. The
    // strict comparison stops it before 0, which is left to completion or an adopted estimate.
    if (!adopted && step >= 0 && mRemainingTime > static_cast<std::uint64_t>(step)) {
        mRemainingTime -= static_cast<std::uint64_t>(step);
        mLastEstimate = mRemainingTime;
    }
    // Sums of floating weights may miss 100 slightly, so a near hit is set to exactly 100.
    if (std::fabs(p - kCompleteProgress) < kCompletionTolerance) {
        mRemainingTime = 0;
        mProgress = kCompleteProgress;
    }
    return adopted;
}

} // namespace Velmora::Oravex::ImportExport

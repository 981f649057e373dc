#pragma once
// Progress of one scan: per-stage weights, progress inside each stage and a remaining-time
// estimate. Created by ConvertProgressManager at set-up and kept at a fixed address for the
// manager's lifetime. Updated from the worker thread and from TBB workers, read by host threads:
// every operation takes the record's own lock, so increments are never lost.

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "scanrecords/status/ImportStage.h"

namespace Velmora::Oravex::ImportExport {

class ConvertProgressUpdater;

class ConvertProgressInfo {
public:
    ConvertProgressInfo();
    ConvertProgressInfo(const ConvertProgressInfo& other);
    ConvertProgressInfo& operator=(const ConvertProgressInfo& other);

    std::wstring fileName() const;
    std::wstring scanName() const;
    std::uint64_t remainingTime() const;
    std::uint64_t elapsedTime() const;
    double progress() const;
    double percentageOfTotal() const;
    double lastUpdatedProgress() const;
    IMPORT_STAGE currentStage() const;

    // Weight, cumulative start and gained progress of a stage; 0 outside 0..21.
    double stageWeight(IMPORT_STAGE stage) const;
    double cumulativeStagePercent(IMPORT_STAGE stage) const;
    double stageProgress(IMPORT_STAGE stage) const;
    std::uint64_t lastEstimate() const;

    void setFileName(const std::wstring& fileName);
    void setScanName(const std::wstring& scanName);
    void setRemainingTime(std::uint64_t seconds);
    void setElapsedTime(std::uint64_t seconds);
    void setProgress(double percent);
    void setPercentageOfTotal(double percent);
    void setLastUpdatedProgress(double percent);

    // Weights of stages 0..19, then of stage 21; stage 20 always weighs 0. Resets all stage
    // progress.
    void initializePercent(double w0, double w1, double w2, double w3, double w4, double w5, double w6, double w7,
                           double w8, double w9, double w10, double w11, double w12, double w13, double w14, double w15,
                           double w16, double w17, double w18, double w19, double w21);

    void setCurrentStage(IMPORT_STAGE stage);
    // Each returns true when the update adopted a fresh remaining-time estimate.
    bool setStageProgress(IMPORT_STAGE stage, double fraction, std::uint64_t elapsedSeconds);
    bool incrementStageProgress(IMPORT_STAGE stage, double fraction, std::uint64_t elapsedSeconds);
    bool finishStageProgress(IMPORT_STAGE stage, std::uint64_t elapsedSeconds);
    bool finishStageProgress(std::uint64_t elapsedSeconds);

private:
    friend class ConvertProgressUpdater;

    // The *Locked operations expect mMutex to be held by the caller.
    void setCurrentStageLocked(IMPORT_STAGE stage);
    bool setStageProgressLocked(IMPORT_STAGE stage, double fraction, std::uint64_t elapsedSeconds);
    bool incrementStageProgressLocked(IMPORT_STAGE stage, double fraction, std::uint64_t elapsedSeconds);
    bool finishStageProgressLocked(IMPORT_STAGE stage, std::uint64_t elapsedSeconds);

    void computeCumulativeStagePercents();
    double getExpectedStageProgress(IMPORT_STAGE stage) const;
    double getCumulativeExpectedStageProgress(IMPORT_STAGE stage) const;
    void updateTotalProgressFromStageProgress(IMPORT_STAGE stage);
    void resetCurrentStageProgresses();
    bool updateProgressInfo(std::uint64_t elapsedSeconds);
    void copyFieldsFrom(const ConvertProgressInfo& other);

    std::wstring mFileName;
    std::wstring mScanName;
    std::uint64_t mRemainingTime = 0;
    std::uint64_t mElapsedTime = 0;
    double mProgress = 0.0;
    double mPercentageOfTotal = 100.0;
    double mLastUpdatedProgress = 0.0;
    std::uint64_t mLastEstimate = 0;
    std::array<double, ImportStageWeightCount> mStageWeights{};
    std::array<double, ImportStageWeightCount> mCumulativeStagePercents{};
    std::array<double, ImportStageWeightCount> mStageProgress{};
    IMPORT_STAGE mCurrentStage = IMPORT_STAGE_NONE;

    mutable std::mutex mMutex;
};

} // namespace Velmora::Oravex::ImportExport

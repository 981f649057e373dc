/*
 * Replaces the scan input, the processor and the progress sink around a range-image write with
 * in-memory versions that a test can steer and inspect. pointAt makes the points,
 * VectorStructuredSource delivers them in list order, CancellingProcessor turns a number of polls
 * into a cancellation, and RecordingProgress keeps the values reported to it. The classes share no
 * state, so a test combines just those it needs. Switches such as failOpen are set before a run,
 * and counters such as opens and polls are read after it.
 */
#pragma once
// Test fixtures for the range-image write side: a structured point source over an in-memory
// list of points, a processor that cancels after a number of polls, and a progress recorder.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "scanrecords/PointCloudProcessor.h"
#include "platform/engine/panorama/PanoRangeProgress.h"
#include "platform/foundation/IXVStructuredDataSource.h"
#include "tests/support/rangeimage/TestFiles.h"

namespace xvtest {

namespace F = Velmora::Oravex::Foundation;
namespace IE = Velmora::Oravex::ImportExport;

// The source hands out position and azEl separately and does not check that they agree. Scaling
// position by a positive factor keeps azEl valid, since the direction stays the same.
struct SourcePoint {
    F::XVVector3T<double> position;
    F::XVVector4T<unsigned char> color;
    float intensity = 0.0f;
    F::XVVector2T<float> azEl;
};

// Call open, then advancePoint until it returns false. The getters index the list unchecked, so
// they need a preceding advancePoint that returned true.
class VectorStructuredSource : public F::IXVStructuredDataSource {
public:
    explicit VectorStructuredSource(std::vector<SourcePoint> points) : mPoints(std::move(points)) {}

    std::uint64_t getPointCt() const override { return mPoints.size(); }
    double getStatusProgress() const override { return 0.0; }
    void getStatusMessage(std::wstring& message) const override { message.clear(); }
    bool open() override
    {
        // Failed attempts count too.
        ++opens;
        // Rewinding lets one source serve several passes over the same points.
        mNext = 0;
        errorCode = failOpen ? ErrorInternal : ErrorNone;
        return !failOpen;
    }
    // Leaves errorCode alone, so an error from the last advancePoint can still be read after
    // closing.
    bool close() override { return true; }
    bool advancePoint() override
    {
        // The end and a failure both return false, and only errorCode tells them apart. With three
        // points and failAtEnd set, three calls succeed and the fourth reports ErrorParse.
        if (mNext >= mPoints.size()) {
            errorCode = failAtEnd ? ErrorParse : ErrorNone;
            return false;
        }
        // mCurrent trails mNext by one, so the getters keep returning the last delivered point
        // even after the end is reached.
        mCurrent = mNext++;
        return true;
    }
    void getPosition(F::XVVector3T<double>& p) const override { p = mPoints[mCurrent].position; }
    void getColor(F::XVVector4T<unsigned char>& c) const override { c = mPoints[mCurrent].color; }
    void getIntensity(float& i) const override { i = mPoints[mCurrent].intensity; }
    const F::XVScanMetaData& getMetaData() const override { return mMeta; }
    const F::XVStructuredScanInfo& getStructuredScanInfo() const override { return mInfo; }
    void getAzEl(F::XVVector2T<float>& azEl) const override { azEl = mPoints[mCurrent].azEl; }

    bool failOpen = false;
    bool failAtEnd = false;
    int opens = 0;

private:
    std::vector<SourcePoint> mPoints;
    std::size_t mNext = 0;
    std::size_t mCurrent = 0;
    F::XVScanMetaData mMeta;
    F::XVStructuredScanInfo mInfo;
};

// A point at range r in direction (az, el).
inline SourcePoint pointAt(double az, double el, double r, F::XVVector4T<unsigned char> color, float intensity)
{
    SourcePoint p;
    // Azimuth turns from x towards y and elevation rises towards z: az 0, el 0, r 2 gives (2, 0,
    // 0).
    p.position = {r * std::cos(el) * std::cos(az), r * std::cos(el) * std::sin(az), r * std::sin(el)};
    p.color = color;
    p.intensity = intensity;
    // Stored as passed in, not recomputed from the position, so an azimuth beyond pi is not
    // wrapped.
    p.azEl = {float(az), float(el)};
    return p;
}

// Cancels once isCancelled has been asked more than pollsBeforeCancel times (never when
// negative).
class CancellingProcessor : public IE::PointCloudProcessor {
public:
    explicit CancellingProcessor(long pollsBeforeCancel) : mLimit(pollsBeforeCancel) {}
    void setCancelled(bool c) override { mCancelled = c; }
    bool isCancelled() override
    {
        ++polls;
        // With a limit of 2 the first two polls answer false and the third true; a limit of 0
        // cancels on the first. Once over the limit, setCancelled(false) lasts only until the next
        // poll.
        if (mLimit >= 0 && polls > mLimit)
            mCancelled = true;
        return mCancelled;
    }
    double getProgress() override { return 0.0; }
    IE::IPointCloudFilter* getPointCloudFilter() override { return nullptr; }
    // Nothing is moved out of the argument, so the caller's pointer keeps its filter.
    void setPointCloudFilter(std::unique_ptr<IE::IPointCloudFilter>&&) override {}
    void setConvertProgressUpdater(IE::ConvertProgressUpdater*) override {}
    IE::ConvertProgressUpdater* getConvertProgressUpdater() override { return nullptr; }
    void initImportData(IE::ImportStatusData&) override {}
    void setInput(const IE::ScanImportData&) override {}
    bool isProjectFile(std::vector<std::wstring>&, bool&, std::vector<F::XVVector3T<double>>&,
                       std::vector<F::XVVector3T<double>>&) override
    {
        return false;
    }
    ErrorCode processScan() override { return ErrorCode::ErrorNone; }
    bool isEmptyScan() const override { return false; }
    bool isBadBounds() const override { return false; }
    ErrorCode preParse(std::wstring&) override { return ErrorCode::ErrorNone; }
    ErrorCode parsePoints(std::wstring&) override { return ErrorCode::ErrorNone; }
    ErrorCode processRangeImage(std::wstring&) override { return ErrorCode::ErrorNone; }
    ErrorCode postParse(std::wstring&) override { return ErrorCode::ErrorNone; }
    ErrorCode generateRangeImage(std::wstring&) override { return ErrorCode::ErrorNone; }

    long polls = 0;

private:
    long mLimit;
    bool mCancelled = false;
};

// Each kind of call has its own list, so order is kept within a kind but not between stages,
// fractions and increments.
class RecordingProgress : public Velmora::Oravex::Engine::PanoRangeProgress {
public:
    void setCurrentStage(int stage) override { stages.push_back(stage); }
    void setStageProgress(double fraction) override { fractions.push_back(fraction); }
    void incrementStageProgress(double step) override { increments.push_back(step); }
    std::vector<int> stages;
    std::vector<double> fractions;
    std::vector<double> increments;
};

} // namespace xvtest

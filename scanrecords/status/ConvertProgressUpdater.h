#pragma once
// The handle through which a processor or indexer reports progress for the scan it works on.
// A task creates one per scan for the time it works on it; copies refer to the same record and
// timer. Safe to call from several threads at once (the record serialises the updates); the
// callback, when set, runs on the updating thread outside the record's lock.

#include <cstdint>
#include <functional>

#include "scanrecords/status/ConvertProgressInfo.h"
#include "scanrecords/status/ImportStage.h"
#include "scanrecords/status/XVIOStatus.h"
#include "platform/devtools/XVTimer.h"

namespace Velmora::Oravex::ImportExport {

class ConvertProgressUpdater {
public:
    using Callback = std::function<void(Data::XVIOStatus&)>;

    ConvertProgressUpdater(ConvertProgressInfo& info, const Foundation::XVTimer& timer, Callback callback);
    ConvertProgressUpdater(const ConvertProgressUpdater& other);
    ConvertProgressUpdater(ConvertProgressUpdater&& other) noexcept;
    ~ConvertProgressUpdater();

    // Stages never go back through the updater: only a stage above the current one is entered.
    void setCurrentStage(IMPORT_STAGE stage);
    void setStageProgress(double fraction);
    // True when the record adopted a fresh remaining-time estimate.
    bool incrementStageProgress(double fraction);
    void finishStageProgress();
    void setProgress(double percent);

    IMPORT_STAGE getCurrentStage() const;
    double getProgress() const;
    std::uint64_t getRemainingTime() const;
    // The timer's elapsed seconds.
    double getElapsedTime() const;
    Foundation::XVTimer getTimer() const;

    ConvertProgressInfo& getProgressInfo() const { return mInfo; }

private:
    std::uint64_t elapsedWholeSeconds() const;
    void invokeCallback(const Data::XVIOStatus& status) const;
    Data::XVIOStatus makeStatusLocked() const;
    template <typename Update>
    void updateThenNotify(Update&& update);

    ConvertProgressInfo& mInfo;
    const Foundation::XVTimer& mTimer;
    Callback mCallback;
};

} // namespace Velmora::Oravex::ImportExport

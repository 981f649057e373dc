// Progress sink of the range-image generator. The import stage derives a wrapper from it that
// forwards to the scan's progress updater; the generator only calls it from its own thread.
#pragma once

namespace Velmora::Oravex::Engine {

class PanoRangeProgress {
public:
    virtual ~PanoRangeProgress() = default;
    // stage is an import stage number (IMPORT_STAGE).
    virtual void setCurrentStage(int stage) = 0;
    virtual void setStageProgress(double fraction) = 0;
    virtual void incrementStageProgress(double step) = 0;
};

} // namespace Velmora::Oravex::Engine

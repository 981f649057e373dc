#pragma once
// Common base of the scan processors: runs one scan's import stage in its fixed order
// (processScan), stages the points that a subclass reads in temporary point files of at most
// 2,000,000 records, keeps bounds, intensity range and stage progress in the scan's status
// record and, for a structured scan, has the range image written and its index files read back.
// Subclasses supply preParse, parsePoints and postParse. The import task creates one processor
// per scan, attaches the status record, the scan record and the progress updater, and calls
// processScan once on its worker thread; setCancelled may come from any thread meanwhile.
// Instantiated for the Basic, Extended and Structured records.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "scanrecords/ScanImportData.h"
#include "scanrecords/points/ImportPoints.h"
#include "scanrecords/PointCloudProcessor.h"
#include "platform/foundation/IXVStructuredDataSource.h"
#include "platform/foundation/XVBox.h"
#include "platform/foundation/XVOrientedBoundingBox.h"

namespace Velmora::Oravex::ImportExport {

class StagingFileStream;

// Outcome of staging one point.
enum AddPointResult : std::int32_t {
    // The point is in the buffer.
    AddPointStaged = 0,
    // Rejected by the status record's filter or as a near-duplicate (not staged), or outside
    // the range limits of a structured scan (staged as a zero record).
    AddPointRejected = 1,
    // The buffer was full and its temporary point file could not be written: end the pass.
    AddPointWriteFailed = 2
};

// Storage of the staging buffers: growing a buffer leaves the new records as the allocation
// gives them (the records are aggregates, written whole before they are read), so a buffer's
// pages are touched only as points arrive.
template <typename T>
struct StagingAllocator : std::allocator<T> {
    template <typename U>
    struct rebind {
        using other = StagingAllocator<U>;
    };
    StagingAllocator() = default;
    template <typename U>
    StagingAllocator(const StagingAllocator<U>&) noexcept
    {
    }
    template <typename U>
    void construct(U*) noexcept
    {
    }
    template <typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

template <typename PointT>
class PointCloudProcessorImplBase : public PointCloudProcessor {
public:
    PointCloudProcessorImplBase();
    PointCloudProcessorImplBase(const PointCloudProcessorImplBase&) = delete;
    PointCloudProcessorImplBase& operator=(const PointCloudProcessorImplBase&) = delete;
    ~PointCloudProcessorImplBase() override;

    // Setting true also marks the scan cancelled (102) and stops its range-image work.
    void setCancelled(bool cancelled) override;
    bool isCancelled() override;
    // Overall progress of the scan (0..100); 0 without an updater.
    double getProgress() override;
    IPointCloudFilter* getPointCloudFilter() override;
    void setPointCloudFilter(std::unique_ptr<IPointCloudFilter>&& filter) override;
    void setConvertProgressUpdater(ConvertProgressUpdater* updater) override;
    ConvertProgressUpdater* getConvertProgressUpdater() override;
    // Sets the staged record size and a unit scale.
    void initImportData(ImportStatusData& data) override;
    void setInput(const ScanImportData& input) override;
    const ScanImportData& getInput() const { return mInput; }
    bool isProjectFile(std::vector<std::wstring>& scanNames, bool& structured,
                       std::vector<Foundation::XVVector3T<double>>& positions,
                       std::vector<Foundation::XVVector3T<double>>& orientations) override;
    ErrorCode processScan() override;
    // True (and status 100014) when nothing was staged.
    bool isEmptyScan() const override;
    // True (and status 100013) when the bound's diagonal is infinite or NaN; an empty box and
    // a box of one point are not bad.
    bool isBadBounds() const override;
    ErrorCode processRangeImage(std::wstring& message) override;
    ErrorCode generateRangeImage(std::wstring& message) override;

    // The scans of a conversion run one after the other, each through a processor of its own;
    // the two full-sized staging buffers (2 x 2,000,000 records) of the last pass stay with the
    // process for the next scan's pass instead of being unmapped and faulted in again. At most
    // two buffers of one record type are kept. This gives them back, e.g. once a host's
    // conversions are over; a later pass allocates afresh.
    static void releaseRetainedStagingBuffers();
    // Full-sized buffers kept for the next pass (0, 1 or 2).
    static std::size_t retainedStagingBufferCount();

    std::wstring getNodeName() const { return mInput.scanName; }
    const Foundation::XVBox& getBoundingBox() const;

protected:
    // Stages one point: progress, up axis, status-record filter, range limits of a structured
    // scan, near-duplicates, extremes, buffer, and a flush of a full buffer.
    AddPointResult addPointToTempFile(const PointT& point);
    // How a run of points handed to stagePoints ended.
    enum class StagedRun { Done, WriteFailed, Cancelled };
    // Stages a run of points in order, each exactly as addPointToTempFile does, and checks for
    // a cancel after every point as a pass does: stops at the first failed write or cancel.
    // Without a point filter the steps run in one loop with what stays fixed for the pass
    // worked out once.
    StagedRun stagePoints(const PointT* points, std::size_t count);
    // Writes the buffered records to a new temporary point file once the file of the last full
    // buffer is written; false when nothing is buffered or a write failed (its file is then not
    // listed).
    bool writeNewTempFile();
    // Ends a pass's staging: the file of the last full buffer is written and the buffered rest
    // goes to a new file; false when a write failed.
    bool finishStaging();
    // Empties the buffer (keeping its storage) before a pass; takes the full-sized buffers an
    // earlier pass of this process left, so their pages are not faulted in and zeroed again.
    void resetStagingBuffer();
    // Ends the buffers' use by this processor after a pass, once the file being written is
    // done: full-sized buffers are kept for the next pass (see releaseRetainedStagingBuffers),
    // smaller ones are freed.
    void releaseStagingBuffer();
    std::uint64_t getBufferedCount() const { return mBufferedCount; }
    // Records the staging buffer has room for now (it grows as points arrive).
    std::size_t getStagingBufferSize() const { return mPointBuffer.size(); }
    void setExpectedPointCount(std::uint64_t count) { mExpectedPointCount = count; }
    void incrementStageProgress(double amount);
    // <outputFolder>/<scanName>.xvs
    std::wstring getOutputFileName() const;

    // The attached status record, null when none. Inside an ActiveStatus scope it is read
    // without touching the shared count, as staging does once per point.
    ImportStatusData* statusRecord() const;
    // Holds the status record for the duration of a pass (or of processScan).
    class ActiveStatus {
    public:
        explicit ActiveStatus(PointCloudProcessorImplBase& processor);
        ActiveStatus(const ActiveStatus&) = delete;
        ActiveStatus& operator=(const ActiveStatus&) = delete;
        ~ActiveStatus();
        ImportStatusData* get() const { return mHolder.get(); }

    private:
        PointCloudProcessorImplBase& mProcessor;
        std::shared_ptr<ImportStatusData> mHolder;
        ImportStatusData* mPrevious;
    };

private:
    virtual bool isScanStructured() const;

    bool generateRangeImageFromDataSource();
    bool writeRangeImageTempFile();
    // Where this run's range-image index files are: its temporary folder, or beside the output
    // for a range image an earlier run made.
    std::wstring indexFilesFolder(const ImportStatusData& status) const;
    void getDataSourceForRangeImage(Foundation::IXVStructuredDataSource*& source);
    void cleanupDataSource(Foundation::IXVStructuredDataSource*& source);
    std::wstring getTempPanoramicImageName() const;
    void removeTempFiles();
    void removeGeneratedRangeImage();
    void setStage(IMPORT_STAGE stage);
    void finishStage();
    // A full buffer goes to its file on a writer thread while staging fills the other buffer;
    // the file is listed at once and taken off the list if its write fails.
    bool startTempFileWrite();
    // Waits for the file being written; false (and the failure noted) when its write failed.
    bool finishPendingWrite();
    // Takes a finished write's outcome: the failure is noted and its file taken off the list.
    bool settleWrite();
    // Moves a full-sized buffer kept by an earlier pass into the given one (left as it is when
    // none is kept or it already has full room).
    static void takeRetainedBuffer(std::vector<PointT, StagingAllocator<PointT>>& buffer);
    // Keeps a full-sized buffer for the next pass (frees a smaller one or a third one).
    static void retainBuffer(std::vector<PointT, StagingAllocator<PointT>>& buffer);
    // Starts writing the file of the buffer being filled while it fills (stagePoints only).
    void startStream();
    // Stops the stream of the buffer being filled and removes its file: it was never listed.
    void discardStream();

    ImportStatusData* mActiveStatus = nullptr;
    std::uint64_t mExpectedPointCount = 0;
    using StagingBuffer = std::vector<PointT, StagingAllocator<PointT>>;
    StagingBuffer mPointBuffer;
    std::uint64_t mBufferedCount = 0;
    StagingBuffer mWriteBuffer; // the full buffer being written
    // The file of the buffer being filled, written as its records arrive; then, once listed at
    // the flush, the file of the full buffer being finished. Declared after the buffers they read.
    std::unique_ptr<StagingFileStream> mStream;
    std::unique_ptr<StagingFileStream> mPendingStream;
    std::thread mWriter;
    std::wstring mPendingPath;
    bool mPendingOk = true;
    int mPendingError = 0;
    bool mWriteFailed = false; // a write of this pass failed
    std::unique_ptr<IPointCloudFilter> mFilter;
    std::atomic<bool> mCancelled{false};
    bool mRangeImageGenerated = false; // by this pass, so a failed pass takes it back
    // The range image's oriented box, fitted while the image was written; empty when the
    // generation could not fit it (the written file is measured then).
    std::optional<Foundation::XVOrientedBoundingBox> mGeneratedScanBox;
    ConvertProgressUpdater* mUpdater = nullptr;
    ScanImportData mInput;
};

extern template class PointCloudProcessorImplBase<BasicOctreeImportPoint>;
extern template class PointCloudProcessorImplBase<ExtendedOctreeImportPoint>;
extern template class PointCloudProcessorImplBase<StructuredOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport

#pragma once
// The scan processor over any point source (text, E57, range-image or plug-in reader): preParse
// opens the source, parsePoints reads every point through it and stages it, postParse closes
// it. The source is borrowed: the import task owns it and keeps it alive while the processor
// runs, and destroys the processor first. Instantiated for the Basic, Extended (which also
// reads the time stamp) and Structured records.

#include <memory>
#include <string>

#include "import/processing/PointCloudProcessorImplBase.h"
#include "platform/foundation/IXVUserDataSource.h"

namespace Velmora::Oravex::ImportExport {

class AsciiDataSource;
class E57StructuredDataSource;

template <typename PointT>
class DataSourceProcessor : public PointCloudProcessorImplBase<PointT> {
public:
    using ErrorCode = typename PointCloudProcessor::ErrorCode;

    DataSourceProcessor(Foundation::IXVUserDataSource& source, const std::wstring& name, bool isTerrestrial);
    ~DataSourceProcessor() override;

    // The terrestrial flag and the source kind, then the record size and scale.
    void initImportData(ImportStatusData& data) override;
    // Opens the source; its errorCode.
    ErrorCode preParse(std::wstring& message) override;
    // The point pass: resets the status record's counters, stages every point, flushes the
    // rest, and takes the scan format and pose from the source after a clean end.
    ErrorCode parsePoints(std::wstring& message) override;
    // Closes the source; its errorCode.
    ErrorCode postParse(std::wstring& message) override;

protected:
    // Rotation, translation and format of the source's metadata into the status record.
    virtual void setScanFormat();
    // Advances the source and fills the record from its getters; false at the end of the
    // source, with the record left as it was.
    virtual bool readNextPoint(PointT& point);

    Foundation::IXVUserDataSource& getSource() const { return mHolder->source; }
    // Copies what the source left out and why it failed into the status record.
    void noteSourceOutcome() const;

private:
    struct SourceHolder {
        Foundation::IXVUserDataSource& source;
        std::wstring name;
        bool isTerrestrial;
        AsciiDataSource* text;        // the same source when it reads a text file, else null
        E57StructuredDataSource* e57; // the same source when it reads a gridded E57 scan, else null
    };
    // The point pass over a gridded E57 scan: runs of points from the source, staged each in
    // one loop. False when it did not run (another source, or readNextPoint overridden).
    bool stageE57Runs(ErrorCode& result, std::wstring& message);
    std::unique_ptr<SourceHolder> mHolder;
};

extern template class DataSourceProcessor<BasicOctreeImportPoint>;
extern template class DataSourceProcessor<ExtendedOctreeImportPoint>;
extern template class DataSourceProcessor<StructuredOctreeImportPoint>;

} // namespace Velmora::Oravex::ImportExport

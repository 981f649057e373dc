#pragma once
// A structured point source that can also hand out its records a block at a time, in the
// order its advancePoint would give them; the range-image generation reads such a source this
// way instead of record by record. A source is read either way, not both.

#include <cstddef>

#include "scanrecords/points/ImportPoints.h"

namespace Velmora::Oravex::Data {

class StructuredRecordBlocks {
public:
    virtual ~StructuredRecordBlocks() = default;

    // Copies up to max of the next records into out and returns how many; 0 once the records
    // end or the read fails (the source's error code tells which). The angles are the stored
    // ones: getAzEl hands them out folded into [-pi, pi].
    virtual std::size_t readRecords(ImportExport::StructuredOctreeImportPoint* out, std::size_t max) = 0;
};

} // namespace Velmora::Oravex::Data

#pragma once
// Block reader over one scan's point records. Reader::SetUpData3DPointsData creates it bound
// to caller-owned buffers; each read() fills the first n entries of every bound buffer with the
// next n records (n up to the block size) and returns n, 0 once all records are delivered;
// close() ends it. It checks each packet once, keeps a few megabytes of checked packets, and
// decodes the fields of a block side by side on the task runner it is given. Used by one
// thread at a time, together with the Reader it came from.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/e57/E57TaskRunner.h"
#include "platform/e57/E57Types.h"

namespace Velmora::Oravex::E57 {

class CompressedVectorReader {
public:
    CompressedVectorReader(CompressedVectorReader&& other) noexcept;
    CompressedVectorReader& operator=(CompressedVectorReader&& other) noexcept;
    ~CompressedVectorReader();

    // Throws E57Exception on damaged data (bad packet, checksum, fewer records than declared)
    // or when the reader or its file was closed.
    size_t read();

    bool isOpen() const;
    void close();

    // Later reads fill these buffers instead of the ones given at setup: one is needed for every
    // field bound then, of the same kind (others are ignored, as at setup); throws E57Exception
    // otherwise, the binding left as it was. Lets a caller read the next block into a second
    // set of buffers while it still works on the first.
    void redirect(const Data3DPointsData_d& buffers);

    // Later reads share their work out through the runner (null: all on the calling thread).
    // The values, and the failure a read reports, do not depend on it.
    void setTaskRunner(TaskRunner runner);

    uint64_t recordCount() const; // records the point set declares
    uint64_t recordsRead() const; // records delivered so far

    // Made by Reader::SetUpData3DPointsData.
    struct Impl;
    explicit CompressedVectorReader(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace Velmora::Oravex::E57

#pragma once
// Byte source over a binary file: opened by the constructor, which records the file size,
// closed by the destructor. A file that cannot be opened gives a source whose operations
// fail and whose size is 0. Used by one thread at a time.

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "rangeimage/codec/XVIOSource.h"

namespace Velmora::Oravex::Foundation {

class BinaryFileSource : public XVIOSource {
public:
    explicit BinaryFileSource(const std::wstring& path);
    ~BinaryFileSource() override;

    BinaryFileSource(const BinaryFileSource&) = delete;
    BinaryFileSource& operator=(const BinaryFileSource&) = delete;

    std::streampos tell() override;
    void seek(std::streampos position) override;
    void read(char* buffer, std::int64_t count) override;
    bool failed() const override;
    std::streampos size() const override;

    // Whether the file was opened; a source that was not reports failure on every read.
    bool isOpen() const;
    std::uint64_t fileSize() const { return m_fileSize; }

private:
    std::unique_ptr<std::ifstream> m_stream;
    std::uint64_t m_fileSize = 0;
};

} // namespace Velmora::Oravex::Foundation

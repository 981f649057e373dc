#include "rangeimage/codec/BinaryFileSource.h"

#include "platform/filesystem/XVInputFile.h"
#include "platform/foundation/XVUnicode.h"

namespace Velmora::Oravex::Foundation {

BinaryFileSource::BinaryFileSource(const std::wstring& path) : m_stream(std::make_unique<std::ifstream>())
{
    // Only a regular file is opened: the open of a FIFO would wait for a writer for good.
    std::string problem;
    if (!checkRegularInputFile(toUtf8(path), problem))
        return;
    m_stream->open(toUtf8(path), std::ios::binary | std::ios::ate);
    if (!m_stream->is_open())
        return;
    const std::streamoff end = m_stream->tellg();
    m_fileSize = end > 0 ? std::uint64_t(end) : 0;
    m_stream->seekg(0, std::ios::beg);
}

BinaryFileSource::~BinaryFileSource() = default;

std::streampos BinaryFileSource::tell() { return m_stream->tellg(); }

void BinaryFileSource::seek(std::streampos position)
{
    // A failed earlier read must not stick to a source that is repositioned on purpose.
    if (m_stream->is_open())
        m_stream->clear();
    m_stream->seekg(position);
}

void BinaryFileSource::read(char* buffer, std::int64_t count)
{
    if (count < 0) {
        m_stream->setstate(std::ios::failbit);
        return;
    }
    m_stream->read(buffer, std::streamsize(count));
}

bool BinaryFileSource::failed() const { return !m_stream->is_open() || m_stream->fail(); }

std::streampos BinaryFileSource::size() const { return std::streampos(std::streamoff(m_fileSize)); }

bool BinaryFileSource::isOpen() const { return m_stream->is_open(); }

} // namespace Velmora::Oravex::Foundation

/*
 * Appends each plane to the caller's vector as a separate zlib stream: reset, grow by the
 * worst-case bound, deflate in one call, then cut back to the bytes produced.
 */
#include "rangeimage/writer/TileDeflater.h"

#include <cstdio>
#include <string>

#include "rangeimage/RangeImageConstants.h"

namespace Velmora::Oravex::Data {

namespace K = RangeImageConstants;

TileDeflater::TileDeflater()
{
    if (deflateInit(&mStream, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw K::kCompressionInitError;
}

TileDeflater::~TileDeflater() { deflateEnd(&mStream); }

std::uint64_t TileDeflater::deflateAppend(const void* source, std::uint32_t size, std::vector<std::uint8_t>& out)
{
    // A reset stream is a fresh stream with the same parameters: the output is that of a
    // newly initialised one.
    int result = deflateReset(&mStream);
    const std::size_t start = out.size();
    if (result == Z_OK) {
        // With deflateBound bytes of room, one Z_FINISH call can complete the stream, so no output
        // loop is needed.
        const uLong bound = deflateBound(&mStream, size);
        out.resize(start + bound);
        mStream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
        mStream.avail_in = size;
        mStream.next_out = out.data() + start;
        mStream.avail_out = static_cast<uInt>(bound);
        result = deflate(&mStream, Z_FINISH);
    }
    // Z_OK from deflate means an unfinished stream and also fails; out regains its former length,
    // keeping earlier streams intact.
    if (result != Z_STREAM_END) {
        out.resize(start);
        char message[256];
        std::snprintf(message, sizeof(message), K::kCompressionErrorFormat, result);
        throw std::string(message);
    }
    // The reset zeroed total_out, so it counts this plane alone: start 100 and 40 bytes produced
    // leave out at 140.
    const std::uint64_t produced = mStream.total_out;
    out.resize(start + produced);
    return produced;
}

} // namespace Velmora::Oravex::Data

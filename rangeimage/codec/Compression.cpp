/*
 * Each function runs a whole buffer through zlib in one Z_FINISH call on a stream of its own,
 * which a guard ends however the call is left. compressBuffer also answers the size query that has
 * to come before a real deflate.
 */
#include "rangeimage/codec/Compression.h"

#include <zlib.h>

#include <climits>
#include <cstdio>
#include <string>

#include "rangeimage/RangeImageConstants.h"

namespace Velmora::Oravex::Data {

namespace C = RangeImageConstants;

namespace {

// Ends a zlib stream whatever way the call leaves.
template <int (*End)(z_streamp)>
struct StreamGuard {
    z_stream& stream;
    ~StreamGuard() { End(&stream); }
};

} // namespace

bool compressBuffer(const void* source, std::uint32_t size, void* destination, std::uint64_t& outSize)
{
    z_stream stream{};
    if (deflateInit(&stream, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw C::kCompressionInitError;
    // Created after the init check, so deflateEnd runs only on a stream that was set up, and also
    // when the throw below leaves.
    StreamGuard<deflateEnd> guard{stream};

    const uLong bound = deflateBound(&stream, size);
    if (destination == nullptr) {
        outSize = bound;
        return true;
    }

    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = size;
    stream.next_out = static_cast<Bytef*>(destination);
    stream.avail_out = static_cast<uInt>(bound);
    // With deflateBound bytes of room a single call can finish; any result but Z_STREAM_END, even
    // Z_OK, means an incomplete stream.
    const int result = deflate(&stream, Z_FINISH);
    if (result != Z_STREAM_END) {
        char message[256];
        std::snprintf(message, sizeof(message), C::kCompressionErrorFormat, result);
        throw std::string(message);
    }
    outSize = stream.total_out;
    // Equal sizes count as no gain: 1000 bytes deflated to 1000 give false, to 999 true.
    return outSize < size;
}

void decompressBuffer(const void* source, std::int64_t size, void* destination, std::uint64_t destinationSize)
{
    // zlib counts in 32 bits; nothing this large is a tile plane.
    if (size < 0 || std::uint64_t(size) > UINT_MAX || destinationSize > UINT_MAX)
        throw C::kInflateError;

    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw C::kCompressionInitError;
    StreamGuard<inflateEnd> guard{stream};

    stream.next_in = static_cast<Bytef*>(const_cast<void*>(source));
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = static_cast<Bytef*>(destination);
    stream.avail_out = static_cast<uInt>(destinationSize);
    // A stream that holds more than destinationSize bytes runs out of room before its end, so it
    // throws as well.
    const int result = inflate(&stream, Z_FINISH);
    // The stream must end and fill the destination: a short plane would leave pixels unset.
    if (result != Z_STREAM_END || stream.total_out != destinationSize)
        throw C::kInflateError;
}

} // namespace Velmora::Oravex::Data

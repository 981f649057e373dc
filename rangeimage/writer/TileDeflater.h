#pragma once
// A deflate stream kept for a run of tile planes: each plane is still one complete zlib
// stream at the default level, byte for byte what compressBuffer produces, but the stream's
// buffers are set up once per worker instead of once per plane. Allocating and releasing
// them per plane made the kernel's page handling, not deflate, the cost of parallel tile
// compression. One thread uses a deflater at a time.

#include <cstdint>
#include <vector>

#include <zlib.h>

namespace Velmora::Oravex::Data {

class TileDeflater {
public:
    // Throws the compression set-up message (const char*) when zlib cannot start.
    TileDeflater();
    ~TileDeflater();
    TileDeflater(const TileDeflater&) = delete;
    TileDeflater& operator=(const TileDeflater&) = delete;

    // Appends the deflated form of size bytes to out and returns its length. Throws the
    // formatted compression error (std::string) when the stream does not finish.
    std::uint64_t deflateAppend(const void* source, std::uint32_t size, std::vector<std::uint8_t>& out);

private:
    z_stream mStream{};
};

} // namespace Velmora::Oravex::Data

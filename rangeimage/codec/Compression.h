#pragma once
// One-shot zlib compression of memory buffers: each call deflates or inflates one complete
// stream with its own zlib state, so the helpers are safe on several threads at once.
// Failures are thrown: set-up failures and inflate failures as const char* (the texts in
// RangeImageConstants.h), a deflate failure as std::string. Catch them with catch (...).

#include <cstdint>

namespace Velmora::Oravex::Data {

// Deflates size bytes at zlib's default level. With destination null, outSize becomes the
// deflate bound of size and the result is true (callers size their buffers with it).
// Otherwise destination must hold at least that bound; outSize becomes the bytes produced
// and the result tells whether the output is smaller than the input.
bool compressBuffer(const void* source, std::uint32_t size, void* destination, std::uint64_t& outSize);

// Inflates one complete zlib stream of size bytes into destination. Throws when the stream
// is corrupt, ends early, or does not fill all destinationSize bytes (a partly filled
// destination would hand out uninitialised pixels).
void decompressBuffer(const void* source, std::int64_t size, void* destination, std::uint64_t destinationSize);

} // namespace Velmora::Oravex::Data

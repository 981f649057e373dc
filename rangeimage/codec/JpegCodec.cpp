/*
 * Converts between packed RGB pixels and JPEG data in memory through libjpeg, whose errors become
 * a false result by way of longjmp. For encoding, destination callbacks collect the output in a
 * growing list of chunks, which are then joined into one array. Decoding parses the header twice:
 * a first pass checks that the frame fits the requested grid, and only then are rows allocated and
 * pixels decoded. runCompressor and runDecompressor leave owning objects to their callers, because
 * the jump runs no destructors.
 */
#include "rangeimage/codec/JpegCodec.h"

// jpeglib.h needs size_t and FILE declared first.
#include <algorithm>
#include <cstdio>
#include <csetjmp>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

#include "rangeimage/RangeImageConstants.h"

namespace Velmora::Oravex::Data {

namespace C = RangeImageConstants;

namespace {

// Error manager whose exit jumps back to the call that set it up, so a library error never
// ends the process. Nothing with a destructor lives between setjmp and the library calls.
struct JumpingErrorManager {
    // Has to stay the first member: jumpOnError gets a pointer to this base and casts it to the
    // whole manager.
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, so control goes to the setjmp of the function
// that installed the manager, whose frame must still be active.
void jumpOnError(j_common_ptr info)
{
    auto* manager = reinterpret_cast<JumpingErrorManager*>(info->err);
    manager->base.format_message(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// Warnings arrive here too, so data the library can recover from is decoded without a report.
void ignoreMessage(j_common_ptr, int) {}
void ignoreOutput(j_common_ptr) {}

void installErrorManager(JumpingErrorManager& manager)
{
    // Fills in every handler with the library's default, so the replacements have to come after
    // it.
    jpeg_std_error(&manager.base);
    manager.base.error_exit = jumpOnError;
    manager.base.emit_message = ignoreMessage;
    manager.base.output_message = ignoreOutput;
    manager.message[0] = '\0';
}

// Destination that collects the compressed bytes in 64 KiB chunks.
struct ChunkDestination {
    // Must be the first member, since the callbacks cast info->dest back to ChunkDestination.
    jpeg_destination_mgr base;
    struct Chunk {
        std::unique_ptr<std::uint8_t[]> bytes;
        std::size_t used = 0;
    };
    Chunk* chunks = nullptr; // array owned by the caller's frame
    std::size_t chunkCount = 0;
    std::size_t chunkCapacity = 0;
    std::uint64_t total = 0;
    bool outOfMemory = false;
};

// Adds an empty chunk and points libjpeg's output at it. chunkCount grows only once the bytes
// exist, so after a failure it still counts valid chunks, and the array stays in destination for
// the caller to free.
bool appendChunk(ChunkDestination& destination)
{
    if (destination.chunkCount == destination.chunkCapacity) {
        // Capacity goes 8, 16, 32 and so on; the ninth chunk, needed past 512 KiB of output, is
        // the first to move existing ones.
        const std::size_t capacity = destination.chunkCapacity ? destination.chunkCapacity * 2 : 8;
        auto* grown = new (std::nothrow) ChunkDestination::Chunk[capacity];
        if (!grown)
            return false;
        for (std::size_t i = 0; i < destination.chunkCount; ++i)
            grown[i] = std::move(destination.chunks[i]);
        delete[] destination.chunks;
        destination.chunks = grown;
        destination.chunkCapacity = capacity;
    }
    auto& chunk = destination.chunks[destination.chunkCount];
    chunk.bytes.reset(new (std::nothrow) std::uint8_t[C::kJpegChunkSize]);
    if (!chunk.bytes)
        return false;
    chunk.used = 0;
    ++destination.chunkCount;
    destination.base.next_output_byte = chunk.bytes.get();
    destination.base.free_in_buffer = C::kJpegChunkSize;
    return true;
}

void initDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<ChunkDestination*>(info->dest);
    destination->total = 0;
    if (!appendChunk(*destination)) {
        destination->outOfMemory = true;
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    }
}

boolean emptyOutputBuffer(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<ChunkDestination*>(info->dest);
    // libjpeg expects the entire buffer to be taken here, whatever free_in_buffer says, so the
    // full chunk size is counted.
    destination->chunks[destination->chunkCount - 1].used = C::kJpegChunkSize;
    destination->total += C::kJpegChunkSize;
    if (!appendChunk(*destination)) {
        destination->outOfMemory = true;
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    }
    return TRUE;
}

void termDestination(j_compress_ptr info)
{
    auto* destination = reinterpret_cast<ChunkDestination*>(info->dest);
    auto& last = destination->chunks[destination->chunkCount - 1];
    // The last chunk may be part full: with 60000 bytes still free, 65536 - 60000 = 5536 are used.
    last.used = C::kJpegChunkSize - destination->base.free_in_buffer;
    destination->total += last.used;
}

// The libjpeg part of the encoder; returns false after a library error. Kept apart from the
// owning objects so that the jump never skips a destructor.
bool runCompressor(const std::uint8_t* rgbRows, JDIMENSION rows, JDIMENSION columns, ChunkDestination& destination)
{
    jpeg_compress_struct info;
    // Zeroed so that jpeg_destroy_compress finds no memory manager and does nothing if
    // jpeg_create_compress itself fails.
    std::memset(&info, 0, sizeof(info));
    JumpingErrorManager errors;
    installErrorManager(errors);
    info.err = &errors.base;
    // Gives 0 when set and 1 when jumpOnError comes back. The chunks gathered so far belong to the
    // caller's destination, so they outlive the jump.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);

    destination.base.init_destination = initDestination;
    destination.base.empty_output_buffer = emptyOutputBuffer;
    destination.base.term_destination = termDestination;
    info.dest = &destination.base;

    info.image_width = columns;
    info.image_height = rows;
    info.input_components = C::kJpegComponents;
    info.in_color_space = JCS_RGB;
    // Relies on the colour space set above and resets the quality tables, so it has to run between
    // the two.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, C::kJpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = std::size_t(columns) * C::kJpegComponents;
    // Rows go in batches, one library call each, through row pointers into the caller's image.
    constexpr JDIMENSION kBatch = 16;
    JSAMPROW batch[kBatch];
    while (info.next_scanline < info.image_height) {
        // The library advances next_scanline itself; an image of 40 rows goes out as 16, 16 and 8.
        const JDIMENSION count = std::min<JDIMENSION>(kBatch, info.image_height - info.next_scanline);
        for (JDIMENSION i = 0; i < count; ++i)
            batch[i] = const_cast<JSAMPROW>(rgbRows + std::size_t(info.next_scanline + i) * stride);
        jpeg_write_scanlines(&info, batch, count);
    }
    // Flushes the remaining data and calls termDestination; until then the last chunk's used is 0
    // and total leaves it out.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

// image must already hold rows rows of columns * 3 bytes, as lines are copied straight into them.
// A library error midway leaves it partly filled, so the caller discards it on false.
bool runDecompressor(const std::uint8_t* data, std::size_t size, std::uint64_t rows, std::uint64_t columns,
                     std::vector<std::vector<std::uint8_t>>& image)
{
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof(info));
    JumpingErrorManager errors;
    installErrorManager(errors);
    info.err = &errors.base;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Sets output_width and output_components without starting the decode. For 100 columns a line
    // must have 300 bytes, so a grey JPEG 100 pixels wide, with 100 bytes a line, is refused.
    jpeg_calc_output_dimensions(&info);
    const std::uint64_t lineLength = std::uint64_t(info.output_width) * std::uint64_t(info.output_components);
    // Refuse before any pixel memory is taken: the lines must fit the grid exactly.
    if (lineLength != columns * C::kJpegComponents || info.output_height > rows) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    // Comes from the library's image pool, so destroying info frees it after a jump too.
    JSAMPARRAY line =
        (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, JDIMENSION(lineLength), 1);
    while (info.output_scanline < info.output_height) {
        // Taken before the read, which advances output_scanline.
        const JDIMENSION row = info.output_scanline;
        if (jpeg_read_scanlines(&info, line, 1) != 1)
            break;
        std::memcpy(image[row].data(), line[0], lineLength);
    }
    // After an early break this call raises an error because lines are left unread, and the jump
    // turns that into false.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

bool encodeJpegToMemory(const std::uint8_t* rgbRows, std::uint64_t rows, std::uint64_t columns, std::uint8_t*& data,
                        std::uint64_t& size)
{
    if (rows == 0 || columns == 0)
        return false;
    // JPEG dimensions are limited to 65,500; let the library refuse larger ones cleanly.
    const JDIMENSION rowCount = rows > 0xFFFFFFFFu ? 0xFFFFFFFFu : JDIMENSION(rows);
    // Clamped because a plain cast would wrap: 4294967396 columns would become 100 and pass as a
    // valid width.
    const JDIMENSION columnCount = columns > 0xFFFFFFFFu ? 0xFFFFFFFFu : JDIMENSION(columns);

    ChunkDestination destination{};
    const bool encoded = runCompressor(rgbRows, rowCount, columnCount, destination);
    // Takes over the chunk array before the result is tested, so a failed encode frees its chunks
    // as well.
    std::unique_ptr<ChunkDestination::Chunk[]> chunks(destination.chunks);
    if (!encoded) {
        size = 0;
        return false;
    }
    auto* bytes = new (std::nothrow) std::uint8_t[destination.total ? destination.total : 1];
    if (!bytes) {
        size = 0;
        return false;
    }
    std::uint64_t offset = 0;
    for (std::size_t i = 0; i < destination.chunkCount; ++i) {
        std::memcpy(bytes + offset, chunks[i].bytes.get(), chunks[i].used);
        offset += chunks[i].used;
    }
    data = bytes;
    size = destination.total;
    return true;
}

bool decodeJpegFromMemory(const std::uint8_t* data, std::size_t size, std::uint64_t rows, std::uint64_t columns,
                          std::vector<std::vector<std::uint8_t>>& image)
{
    image.clear();
    if (data == nullptr || size == 0 || rows == 0 || columns == 0)
        return false;
    // Peek at the frame size first so that a mismatching JPEG costs no image memory.
    std::vector<std::vector<std::uint8_t>> decoded;
    {
        jpeg_decompress_struct info;
        std::memset(&info, 0, sizeof(info));
        JumpingErrorManager errors;
        installErrorManager(errors);
        info.err = &errors.base;
        // Changed after setjmp and read after a possible jump back; without volatile its value
        // could then be indeterminate.
        volatile bool fits = false;
        if (!setjmp(errors.jump)) {
            jpeg_create_decompress(&info);
            jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
            if (jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK) {
                jpeg_calc_output_dimensions(&info);
                fits = std::uint64_t(info.output_width) * info.output_components == columns * C::kJpegComponents &&
                       info.output_height <= rows;
            }
        }
        jpeg_destroy_decompress(&info);
        if (!fits)
            return false;
    }
    try {
        // Rows start as zeros, so those below a shorter JPEG stay black.
        decoded.assign(rows, std::vector<std::uint8_t>(columns * C::kJpegComponents, 0));
    } catch (...) {
        return false;
    }
    if (!runDecompressor(data, size, rows, columns, decoded))
        return false;
    // Handed over only after a complete decode; on the failures above image stays empty.
    image = std::move(decoded);
    return true;
}

} // namespace Velmora::Oravex::Data

/*
 * Exercises zlib buffers, JPEG and PNG images and a binary file reader. Several results are
 * checked against the libraries themselves, by a bound, a reference stream or a second reader, so
 * that an error shared by an encoder and its own decoder can show. Failure is reported in
 * different ways: decompressBuffer() throws a C string, the image functions return false, and
 * BinaryFileSource raises a flag that a seek clears. Random input uses fixed seeds, so runs
 * repeat.
 */
#include <gtest/gtest.h>

#include <png.h>
#include <cstdio>
#include <jpeglib.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "rangeimage/RangeImageConstants.h"
#include "xvc/TestXvcWriter.h"
#include "rangeimage/codec/BinaryFileSource.h"
#include "rangeimage/codec/Compression.h"
#include "rangeimage/codec/JpegCodec.h"
#include "rangeimage/codec/PngWriter.h"
#include "TempFolder.h"

using namespace Velmora::Oravex;
using Data::compressBuffer;
using Data::decompressBuffer;

namespace {

using TempDir = xvtest::TempFolder;

// compressBound() gives the worst-case size; compress() then lowers size to the bytes really
// written, and the buffer is cut to it.
std::vector<std::uint8_t> deflateWithZlib(const std::vector<std::uint8_t>& input)
{
    uLongf size = compressBound(uLong(input.size()));
    std::vector<std::uint8_t> out(size);
    EXPECT_EQ(compress(out.data(), &size, input.data(), uLong(input.size())), Z_OK);
    out.resize(size);
    return out;
}

// Turns what call throws into text that tells the kinds apart: a C string comes back as it is, a
// std::string with a prefix, anything else as other. Comparing with the bare message therefore
// also fixes the thrown type. A call that returns normally gives an empty text.
std::string thrownText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const char* text) {
        return text;
    } catch (const std::string& text) {
        return "string:" + text;
    } catch (...) {
        return "other";
    }
    return "";
}

} // namespace

TEST(Compression, NullDestinationGivesDeflateBound)
{
    std::vector<std::uint8_t> input(2500, 7);
    std::uint64_t outSize = 0;
    // A null destination asks for the size to reserve; the expected figure comes from a zlib
    // stream at the default level.
    EXPECT_TRUE(compressBuffer(input.data(), 2500, nullptr, outSize));
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, Z_DEFAULT_COMPRESSION), Z_OK);
    EXPECT_EQ(outSize, deflateBound(&stream, 2500));
    deflateEnd(&stream);
}

TEST(Compression, ZeroPlaneShrinksAndInflatesBack)
{
    std::vector<std::uint8_t> input(2500, 0);
    std::uint64_t bound = 0;
    compressBuffer(input.data(), 2500, nullptr, bound);
    std::vector<std::uint8_t> packed(bound);
    std::uint64_t packedSize = 0;
    EXPECT_TRUE(compressBuffer(input.data(), 2500, packed.data(), packedSize));
    EXPECT_LT(packedSize, 100u);

    // Filled with a value the input does not contain, so bytes left unwritten would make the
    // comparison fail.
    std::vector<std::uint8_t> back(2500, 0xAB);
    decompressBuffer(packed.data(), std::int64_t(packedSize), back.data(), back.size());
    EXPECT_EQ(back, input);
}

TEST(Compression, IncompressibleDataReportsNoGainButRoundTrips)
{
    std::mt19937 random(3);
    std::vector<std::uint8_t> input(4096);
    for (auto& b : input)
        b = std::uint8_t(random());
    std::uint64_t bound = 0;
    compressBuffer(input.data(), std::uint32_t(input.size()), nullptr, bound);
    std::vector<std::uint8_t> packed(bound);
    std::uint64_t packedSize = 0;
    // False means that packing saved nothing, not that it failed: the packed bytes are still a
    // complete stream and inflate to the input.
    EXPECT_FALSE(compressBuffer(input.data(), std::uint32_t(input.size()), packed.data(), packedSize));
    std::vector<std::uint8_t> back(input.size());
    decompressBuffer(packed.data(), std::int64_t(packedSize), back.data(), back.size());
    EXPECT_EQ(back, input);
}

TEST(Compression, BadStreamsThrowInflateError)
{
    std::vector<std::uint8_t> plain(1000);
    for (std::size_t i = 0; i < plain.size(); ++i)
        plain[i] = std::uint8_t(i * 7);
    const auto stream = deflateWithZlib(plain);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::uint64_t destinationSize;
    };
    auto truncated = stream;
    truncated.resize(stream.size() / 2);
    auto corrupt = stream;
    corrupt[stream.size() / 2] ^= 0xFF;
    auto badHeader = stream;
    badHeader[0] = 0x00;
    // The destination size has to match exactly: for the 1000 plain bytes, 999 and 1001 both
    // throw, though the stream itself is intact. A first byte of 0 breaks the zlib header, whose
    // low four bits must name method 8.
    const std::vector<Case> cases = {
        {"truncated stream", truncated, plain.size()},
        {"corrupt byte", corrupt, plain.size()},
        {"not a zlib header", badHeader, plain.size()},
        {"empty input", {}, plain.size()},
        {"destination too small", stream, plain.size() - 1},
        {"stream ends before destination is full", stream, plain.size() + 1},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(c.destinationSize);
        EXPECT_EQ(
            thrownText([&] { decompressBuffer(c.bytes.data(), std::int64_t(c.bytes.size()), out.data(), out.size()); }),
            "Error inflating buffer!")
            << c.name;
    }
    // A negative source length gets the same error as a damaged stream.
    std::vector<std::uint8_t> out(10);
    EXPECT_EQ(thrownText([&] { decompressBuffer(stream.data(), -1, out.data(), out.size()); }),
              "Error inflating buffer!");
}

namespace {

std::vector<std::uint8_t> noiseImage(std::size_t rows, std::size_t columns)
{
    std::mt19937 random(11);
    std::vector<std::uint8_t> rgb(rows * columns * 3);
    for (auto& b : rgb)
        b = std::uint8_t(random());
    return rgb;
}

} // namespace

TEST(Jpeg, LargeImageSpansChunksAndComesOutContiguous)
{
    const std::size_t rows = 300, columns = 400;
    const auto rgb = noiseImage(rows, columns);
    std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    ASSERT_TRUE(Data::encodeJpegToMemory(rgb.data(), rows, columns, data, size));
    // The encoder hands over an array that the caller has to release with delete[].
    std::unique_ptr<std::uint8_t[]> owned(data);
    // More than two chunks of output means that at least three pieces had to be joined, so a gap
    // or overlap at a seam would show in the byte comparison below.
    EXPECT_GT(size, 2 * Data::RangeImageConstants::kJpegChunkSize);
    // The same settings through libjpeg's own memory destination: one contiguous reference.
    const auto reference =
        XvcTest::encodeReferenceJpeg(rgb, static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(columns));
    ASSERT_EQ(size, reference.size());
    EXPECT_EQ(std::memcmp(data, reference.data(), size), 0);

    std::vector<std::vector<std::uint8_t>> image;
    ASSERT_TRUE(Data::decodeJpegFromMemory(data, size, rows, columns, image));
    ASSERT_EQ(image.size(), rows);
    EXPECT_EQ(image[rows - 1].size(), columns * 3);
}

TEST(Jpeg, SolidColourSurvivesRoundTrip)
{
    const std::size_t rows = 16, columns = 24;
    std::vector<std::uint8_t> rgb(rows * columns * 3);
    for (std::size_t i = 0; i < rows * columns; ++i) {
        rgb[3 * i] = 200;
        rgb[3 * i + 1] = 100;
        rgb[3 * i + 2] = 50;
    }
    std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    ASSERT_TRUE(Data::encodeJpegToMemory(rgb.data(), rows, columns, data, size));
    std::unique_ptr<std::uint8_t[]> owned(data);
    std::vector<std::vector<std::uint8_t>> image;
    ASSERT_TRUE(Data::decodeJpegFromMemory(data, size, rows, columns, image));
    EXPECT_NEAR(image[5][3 * 7], 200, 3);
    EXPECT_NEAR(image[5][3 * 7 + 1], 100, 3);
    EXPECT_NEAR(image[5][3 * 7 + 2], 50, 3);
}

TEST(Jpeg, EmptyImageIsRefusedAndOutputUntouched)
{
    std::uint8_t pixel[3] = {1, 2, 3};
    std::uint8_t marker = 0;
    // Points at a local byte so that the test can see whether a refused call changed the pointer.
    std::uint8_t* data = &marker;
    std::uint64_t size = 77;
    EXPECT_FALSE(Data::encodeJpegToMemory(pixel, 0, 5, data, size));
    EXPECT_EQ(data, &marker);
    EXPECT_FALSE(Data::encodeJpegToMemory(pixel, 5, 0, data, size));
    EXPECT_EQ(data, &marker);
}

TEST(Jpeg, LibraryErrorReturnsFalseInsteadOfExiting)
{
    // Wider than a JPEG frame may be: the library raises an error, which must come back.
    std::vector<std::uint8_t> row(70000 * 3, 0);
    std::uint8_t* data = nullptr;
    // Starts at 5 so that the zero expected below must come from the call.
    std::uint64_t size = 5;
    EXPECT_FALSE(Data::encodeJpegToMemory(row.data(), 1, 70000, data, size));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data, nullptr);
}

TEST(Jpeg, DecoderRefusesBadDataAndMismatchingFrames)
{
    const std::size_t rows = 20, columns = 30;
    const auto rgb = noiseImage(rows, columns);
    std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    ASSERT_TRUE(Data::encodeJpegToMemory(rgb.data(), rows, columns, data, size));
    std::unique_ptr<std::uint8_t[]> owned(data);
    std::vector<std::uint8_t> garbage(500, 0x5A);
    std::vector<std::uint8_t> headerOnly(data, data + 20);

    struct Case {
        const char* name;
        const std::uint8_t* bytes;
        std::size_t size;
        std::uint64_t rows, columns;
    };
    // The width must equal the grid's, while for lines only an excess is refused: 20 lines do not
    // fit into 19 rows but do fit into 22, as checked after the loop.
    const std::vector<Case> cases = {
        {"not a JPEG", garbage.data(), garbage.size(), rows, columns},
        {"cut inside the header", headerOnly.data(), headerOnly.size(), rows, columns},
        {"wider than the grid", data, size, rows, columns - 1},
        {"narrower than the grid", data, size, rows, columns + 1},
        {"more lines than rows", data, size, rows - 1, columns},
        {"no bytes", data, 0, rows, columns},
    };
    for (const auto& c : cases) {
        // Starts with three rows so that an empty image afterwards shows that a failed decode
        // clears it.
        std::vector<std::vector<std::uint8_t>> image(3);
        EXPECT_FALSE(Data::decodeJpegFromMemory(c.bytes, c.size, c.rows, c.columns, image)) << c.name;
        EXPECT_TRUE(image.empty()) << c.name;
    }
    // Fewer lines than rows is accepted; the missing rows stay zero.
    std::vector<std::vector<std::uint8_t>> image;
    ASSERT_TRUE(Data::decodeJpegFromMemory(data, size, rows + 2, columns, image));
    ASSERT_EQ(image.size(), rows + 2);
    EXPECT_EQ(image[rows + 1], std::vector<std::uint8_t>(columns * 3, 0));
}

TEST(Png, WrittenThumbnailReadsBackIdentical)
{
    TempDir dir;
    std::vector<std::uint8_t> rgba(512 * 512 * 4);
    // A row has 512 * 4 = 2048 bytes, and 2048 * 13 is a multiple of 256, so the first term alone
    // would make all rows equal. Adding i / 2048, the row number, shifts each row by one: row 0
    // starts with 0, row 1 with 1. Swapped neighbouring rows thus show.
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = std::uint8_t(i * 13 + i / 2048);
    const auto path = (dir.path() / "preview.thumbnail").string();
    ASSERT_TRUE(Data::writePngRgba512(Foundation::XVString(path), rgba.data()));

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0);
    EXPECT_EQ(image.width, 512u);
    EXPECT_EQ(image.height, 512u);
    EXPECT_EQ(image.format & PNG_FORMAT_FLAG_ALPHA, PNG_FORMAT_FLAG_ALPHA);
    // The format chosen here decides the size of the buffer, so it is set before PNG_IMAGE_SIZE is
    // used.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> back(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr), 0);
    EXPECT_EQ(back, rgba);

    // The header carries colour type 6, bit depth 8, no interlace.
    std::ifstream file(path, std::ios::binary);
    // Eight signature bytes and the 25 bytes of the IHDR chunk. The chunk's data starts at offset
    // 16 with width and height in four bytes each, which puts bit depth at 24, colour type at 25
    // and, after compression and filter, interlace at 28.
    std::vector<char> head(33);
    file.read(head.data(), 33);
    EXPECT_EQ(head[24], 8);
    EXPECT_EQ(head[25], 6);
    EXPECT_EQ(head[28], 0);
}

TEST(Png, MissingFolderGivesFalseWithoutThrowing)
{
    TempDir dir;
    std::vector<std::uint8_t> rgba(512 * 512 * 4, 9);
    const auto path = (dir.path() / "missing" / "x.thumbnail").string();
    // Starts as true so that the false checked below must come from the call.
    bool result = true;
    EXPECT_NO_THROW(result = Data::writePngRgba512(Foundation::XVString(path), rgba.data()));
    EXPECT_FALSE(result);
}

TEST(BinaryFileSource, ReadsSeeksAndReportsSize)
{
    TempDir dir;
    const auto path = dir.path() / "bytes.bin";
    {
        // The inner block closes the file, so all 100 bytes are written out before the source
        // opens it.
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 100; ++i)
            out.put(char(i));
    }
    Foundation::BinaryFileSource source(path.wstring());
    EXPECT_TRUE(source.isOpen());
    EXPECT_EQ(std::streamoff(source.size()), 100);
    EXPECT_EQ(std::streamoff(source.tell()), 0);
    char buffer[16];
    source.read(buffer, 4);
    EXPECT_FALSE(source.failed());
    EXPECT_EQ(buffer[3], 3);
    source.seek(std::streampos(90));
    source.read(buffer, 4);
    EXPECT_EQ(buffer[0], 90);
    // Reading 4 bytes from 90 leaves the position at 94, where only 6 of the 10 requested bytes
    // remain.
    source.read(buffer, 10); // past the end
    EXPECT_TRUE(source.failed());
    source.seek(std::streampos(10)); // a seek starts afresh
    EXPECT_FALSE(source.failed());
    source.read(buffer, 1);
    EXPECT_EQ(buffer[0], 10);
}

TEST(BinaryFileSource, MissingFileFailsOnFirstRead)
{
    TempDir dir;
    // Constructing a source for a missing file does not throw; it can still be asked for its size,
    // which is 0, and the read raises the flag.
    Foundation::BinaryFileSource source((dir.path() / "none.xvc").wstring());
    EXPECT_FALSE(source.isOpen());
    EXPECT_EQ(std::streamoff(source.size()), 0);
    char buffer[8];
    source.read(buffer, 8);
    EXPECT_TRUE(source.failed());
}

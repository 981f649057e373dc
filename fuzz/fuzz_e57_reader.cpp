// libFuzzer target: an E57 file from memory through every reader call, with every point field
// bound, reading each scan to its end. Only E57Exception may come out. Each input runs twice:
// as given, and with its length and page checksums made consistent so that mutations reach
// the XML and packet parsers instead of stopping at the first checksum.

#include "platform/e57/E57PagedFile.h"
#include "platform/e57/E57Reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace Velmora::Oravex::E57;

namespace {

// Owns one array per point field and points the matching member of data at it. All arrays share
// the length n and are never resized, because data keeps raw pointers into them. An instance must
// outlive the reader set up on its data, and a copy's data would still point into the arrays of
// the source object.
template <typename T>
struct Buffers {
    explicit Buffers(size_t n)
        : x(n),
          y(n),
          z(n),
          range(n),
          azimuth(n),
          elevation(n),
          intensity(n),
          stamp(n),
          cartState(n),
          sphState(n),
          intensityBad(n),
          colorBad(n),
          returnIndex(n),
          returnCount(n),
          stampBad(n),
          red(n),
          green(n),
          blue(n),
          row(n),
          column(n)
    {
        data.cartesianX = x.data();
        data.cartesianY = y.data();
        data.cartesianZ = z.data();
        data.cartesianInvalidState = cartState.data();
        data.sphericalRange = range.data();
        data.sphericalAzimuth = azimuth.data();
        data.sphericalElevation = elevation.data();
        data.sphericalInvalidState = sphState.data();
        data.intensity = intensity.data();
        data.isIntensityInvalid = intensityBad.data();
        data.colorRed = red.data();
        data.colorGreen = green.data();
        data.colorBlue = blue.data();
        data.isColorInvalid = colorBad.data();
        data.rowIndex = row.data();
        data.columnIndex = column.data();
        data.returnIndex = returnIndex.data();
        data.returnCount = returnCount.data();
        data.timeStamp = stamp.data();
        data.isTimeStampInvalid = stampBad.data();
    }
    std::vector<T> x, y, z, range, azimuth, elevation, intensity;
    std::vector<double> stamp;
    std::vector<int8_t> cartState, sphState, intensityBad, colorBad, returnIndex, returnCount, stampBad;
    std::vector<uint16_t> red, green, blue;
    std::vector<int32_t> row, column;
    Data3DPointsData_t<T> data;
};

// Takes the bytes by value so they can be moved into the reader. The handlers are nested by scope:
// a file that can't be opened ends the call, while a bad root or a bad scan loses only that step.
void readAll(std::vector<uint8_t> bytes)
{
    try {
        Reader reader = Reader::fromMemory(std::move(bytes));
        E57Root root;
        try {
            // Caught separately so that a root that fails to read doesn't keep the scans below
            // from being tried.
            reader.GetE57Root(root);
        } catch (const E57Exception&) {
        }
        const int64_t scans = reader.GetData3DCount();
        // The count comes from the input, so at most 8 scans are read per run.
        for (int64_t i = 0; i < scans && i < 8; ++i) {
            try {
                Data3D header;
                reader.ReadData3D(i, header);
                int64_t rows, columns, points, groups, largest;
                bool byColumn;
                reader.GetData3DSizes(i, rows, columns, points, groups, largest, byColumn);
                // The buffer length and the capacity given to the set-up must agree, or a block
                // could be written past the arrays. With 97 records a block, the loop below stops
                // after at most 1,940,000 records.
                Buffers<double> doubles(97);
                CompressedVectorReader cv = reader.SetUpData3DPointsData(i, 97, doubles.data);
                // A prototype of constant fields may declare any count; stop after enough blocks.
                for (int block = 0; block < 20000 && cv.read() > 0; ++block) {
                }
                cv.close();
                // The same scan again in single precision, with a block of 5 and one read.
                Buffers<float> floats(5);
                CompressedVectorReader few = reader.SetUpData3DPointsData(i, 5, floats.data);
                few.read();
            } catch (const E57Exception&) {
            }
        }
        reader.Close();
    } catch (const E57Exception&) {
    }
}

// Keeps whole 1024-byte pages only: 2500 input bytes become 2048.
std::vector<uint8_t> withConsistentPages(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size / 1024 * 1024);
    // The file length goes little-endian into header bytes 16 to 23; 2048 gives 0 in byte 16 and 8
    // in byte 17. This must precede the checksum loop, since those bytes belong to the first
    // page's checksummed part.
    if (bytes.size() >= 48) {
        const uint64_t length = bytes.size();
        for (int i = 0; i < 8; ++i)
            bytes[16 + size_t(i)] = uint8_t(length >> (8 * i));
    }
    // Each page's checksum covers its first 1020 bytes and fills the last 4, highest byte first.
    for (size_t page = 0; page < bytes.size(); page += 1024) {
        const uint32_t crc = crc32c(bytes.data() + page, 1020);
        bytes[page + 1020] = uint8_t(crc >> 24);
        bytes[page + 1021] = uint8_t(crc >> 16);
        bytes[page + 1022] = uint8_t(crc >> 8);
        bytes[page + 1023] = uint8_t(crc);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    readAll(std::vector<uint8_t>(data, data + size));
    // A shorter input holds no whole page, so the repaired copy would be empty.
    if (size >= 1024)
        readAll(withConsistentPages(data, size));
    return 0;
}

#pragma once
// Facts about one E57 scan that the file manager, the sources and the E57 processor must
// agree on: whether it is gridded, how many records it claims once that claim has been
// checked against the size of its file, and how large a block of read buffers may be.

#include "platform/e57/E57Types.h"

#include <cstddef>
#include <cstdint>

namespace Velmora::Oravex::ImportExport {

// Source kind of every scan read from an E57 file (status records, scan metadata).
inline constexpr std::int32_t E57SourceKind = 134;

// Largest block of records read at once. Real scans have far shorter lines; the cap keeps a
// forged row count from sizing the buffers.
inline constexpr std::size_t E57MaxBlockRecords = std::size_t(1) << 20;
// Block size of a scan without rows.
inline constexpr std::size_t E57DefaultBlockRecords = 1024;

// A gridded scan: its index bounds span a grid the range image accepts, and every record
// carries its row and column index.
bool isGriddedScan(const E57::Data3D& header);

// The sizes of a scan as the sources and the processor use them.
struct E57ScanExtent {
    std::uint64_t pointCount = 0;  // records of the point set
    std::uint64_t totalPoints = 0; // the larger of pointCount and groups x largest group
    std::uint64_t rowCount = 0;
    std::uint64_t columnCount = 0;
    std::size_t blockSize = 1; // records per block read, 1..E57MaxBlockRecords
};

// Checks the sizes that the reader reports against the size of the file: every record takes
// at least one bit of the file, so a scan that claims more records (or more records in its
// line groups) than the file has bits is refused (false). Negative sizes are refused too.
// The block size is the row count (E57DefaultBlockRecords without rows), never more than the
// records the scan holds or E57MaxBlockRecords, never less than 1.
bool checkScanExtent(std::int64_t rows, std::int64_t columns, std::int64_t points, std::int64_t groups,
                     std::int64_t largestGroup, std::uint64_t fileBytes, E57ScanExtent& extent);

} // namespace Velmora::Oravex::ImportExport

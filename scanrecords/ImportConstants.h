#pragma once
// Constants of the import pipeline that stored files, peers or messages fix. One place, named
// after their meaning, so a record layout or a threshold is never written twice.

#include <cstddef>
#include <cstdint>

namespace Velmora::Oravex::ImportExport {

// Staged point records (".temp05"): the Basic layout, and the Extended and Structured layouts
// that append 8 bytes to it.
inline constexpr std::size_t BasicPointRecordSize = 40;
inline constexpr std::size_t WidePointRecordSize = 48;

// Up-axis code that leaves positions as the source delivers them.
inline constexpr std::int32_t UpAxisUnchanged = 2;
inline constexpr std::int32_t UpAxisCodeCount = 6;

// Two consecutive staged points closer than this (squared distance, coordinate units squared)
// are near-duplicates and the later one is dropped.
inline constexpr double DistinctPointMinSquaredDistance = 2.5e-7;

// Largest formatted text formatWString builds, in wide characters; a longer result is refused.
inline constexpr std::size_t MaxFormattedTextLength = std::size_t(1) << 22;

} // namespace Velmora::Oravex::ImportExport

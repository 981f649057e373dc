#pragma once
// The numbered stages of one scan's conversion. Stages 0..21 carry a progress weight and a
// progress slot; 22 and above count as complete, -1 and below as not started.

#include <cstdint>

namespace Velmora::Oravex::ImportExport {

enum IMPORT_STAGE : std::int32_t {
    IMPORT_STAGE_NONE = -1,
    IMPORT_STAGE_START = 0,
    IMPORT_STAGE_PARSE_POINTS = 1,
    IMPORT_STAGE_GENERATE_RANGE_IMAGE = 2,
    IMPORT_STAGE_RANGE_IMAGE_3 = 3,
    IMPORT_STAGE_RANGE_IMAGE_4 = 4,
    IMPORT_STAGE_RANGE_IMAGE_5 = 5,
    IMPORT_STAGE_RANGE_IMAGE_6 = 6,
    IMPORT_STAGE_RANGE_IMAGE_7 = 7,
    IMPORT_STAGE_RANGE_IMAGE_8 = 8,
    IMPORT_STAGE_RANGE_IMAGE_9 = 9,
    IMPORT_STAGE_POST_PARSE = 10,
    IMPORT_STAGE_READ_TEMP_POINTS = 11,
    IMPORT_STAGE_SPLIT_UMBRELLA_LEAVES = 12,
    IMPORT_STAGE_BUILD_LEAF_OCTREES = 13,
    IMPORT_STAGE_WRITE_UMBRELLA_OCTREE = 14,
    IMPORT_STAGE_MERGE_NODE_DATA = 15,
    IMPORT_STAGE_MERGE_SEGMENTS = 16,
    IMPORT_STAGE_APPEND_RANGE_IMAGE = 17,
    IMPORT_STAGE_MERGE_18 = 18,
    IMPORT_STAGE_APPEND_PANORAMA = 19,
    IMPORT_STAGE_FINALIZE = 20,
    IMPORT_STAGE_REMOVE_TEMP_FILES = 21,
    IMPORT_STAGE_COMPLETE = 22
};

// Number of stages that carry a weight (0..21).
inline constexpr int ImportStageWeightCount = 22;

} // namespace Velmora::Oravex::ImportExport

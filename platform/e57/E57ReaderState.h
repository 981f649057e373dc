#pragma once
// Internal: what a Reader shares with the block readers it creates, and how a block reader is
// described to the packet decoder. Not part of the reader's public interface.

#include "platform/e57/E57CompressedVectorReader.h"
#include "platform/e57/E57PagedFile.h"
#include "platform/e57/E57Reader.h"
#include "platform/e57/E57XmlTree.h"

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace Velmora::Oravex::E57 {

struct Reader::State {
    explicit State(std::unique_ptr<ByteSource> source) : file(std::move(source)) {}
    PagedFile file;
    std::unique_ptr<XmlNode> root;
    const XmlNode* data3D = nullptr; // Vector of scans, null when absent
    const XmlNode* images2D = nullptr;
    bool open = true;
};

enum class BufferType { Int8, UInt16, Int32, Float32, Float64, Skip };

// One prototype field the caller asked for, with the buffer it goes to.
struct FieldBinding {
    const XmlNode* field = nullptr; // terminal prototype node
    int stream = 0;                 // bytestream number (depth-first terminal order)
    BufferType bufferType = BufferType::Skip;
    void* buffer = nullptr;
};

// The buffers of a caller's request by prototype field name, with the type each is filled as.
struct BufferRequest {
    const char* name;
    BufferType type;
    void* buffer;
};

template <typename CoordT>
std::vector<BufferRequest> bufferRequests(const Data3DPointsData_t<CoordT>& buffers)
{
    constexpr BufferType coord = std::is_same_v<CoordT, double> ? BufferType::Float64 : BufferType::Float32;
    return {
        {"cartesianX", coord, buffers.cartesianX},
        {"cartesianY", coord, buffers.cartesianY},
        {"cartesianZ", coord, buffers.cartesianZ},
        {"cartesianInvalidState", BufferType::Int8, buffers.cartesianInvalidState},
        {"sphericalRange", coord, buffers.sphericalRange},
        {"sphericalAzimuth", coord, buffers.sphericalAzimuth},
        {"sphericalElevation", coord, buffers.sphericalElevation},
        {"sphericalInvalidState", BufferType::Int8, buffers.sphericalInvalidState},
        {"intensity", coord, buffers.intensity},
        {"isIntensityInvalid", BufferType::Int8, buffers.isIntensityInvalid},
        {"colorRed", BufferType::UInt16, buffers.colorRed},
        {"colorGreen", BufferType::UInt16, buffers.colorGreen},
        {"colorBlue", BufferType::UInt16, buffers.colorBlue},
        {"isColorInvalid", BufferType::Int8, buffers.isColorInvalid},
        {"rowIndex", BufferType::Int32, buffers.rowIndex},
        {"columnIndex", BufferType::Int32, buffers.columnIndex},
        {"returnIndex", BufferType::Int8, buffers.returnIndex},
        {"returnCount", BufferType::Int8, buffers.returnCount},
        {"timeStamp", BufferType::Float64, buffers.timeStamp},
        {"isTimeStampInvalid", BufferType::Int8, buffers.isTimeStampInvalid},
    };
}

// Checks the section header and the first packet, and builds the block reader state.
CompressedVectorReader makeCompressedVectorReader(std::shared_ptr<Reader::State> state, const XmlNode& points,
                                                  std::vector<FieldBinding> bindings, size_t blockSize);

// Number of terminal fields of a prototype (its bytestream count); throws on node types that
// cannot appear in records.
int countTerminalFields(const XmlNode& node, int depth = 0);

} // namespace Velmora::Oravex::E57

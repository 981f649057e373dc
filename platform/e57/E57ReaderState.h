#pragma once
// Internal: what a Reader shares with the block readers it creates, and how a block reader is
// described to the packet decoder. Not part of the reader's public interface.

#include "platform/e57/E57CompressedVectorReader.h"
#include "platform/e57/E57PagedFile.h"
#include "platform/e57/E57Reader.h"
#include "platform/e57/E57XmlTree.h"

#include <memory>
#include <string>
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

// Checks the section header and the first packet, and builds the block reader state.
CompressedVectorReader makeCompressedVectorReader(std::shared_ptr<Reader::State> state, const XmlNode& points,
                                                  std::vector<FieldBinding> bindings, size_t blockSize);

// Number of terminal fields of a prototype (its bytestream count); throws on node types that
// cannot appear in records.
int countTerminalFields(const XmlNode& node, int depth = 0);

} // namespace Velmora::Oravex::E57

#pragma once
// Reader of an E57 file: opened on a UTF-8 path (or a memory copy of a file), it checks the
// file header and parses the XML section at once, then answers header queries for the root
// and for each scan, and sets up block readers for a scan's points. Close() (or destruction)
// ends it; block readers made from it fail once it is closed. Errors arrive as E57Exception
// (a std::exception); queries for a scan index that does not exist return false.
// One thread at a time per Reader and its block readers.

#include "platform/e57/E57CompressedVectorReader.h"
#include "platform/e57/E57Exception.h"
#include "platform/e57/E57Types.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Velmora::Oravex::E57 {

class Reader {
public:
    explicit Reader(const std::string& utf8Path);
    static Reader fromMemory(std::vector<uint8_t> fileBytes);

    Reader(Reader&& other) noexcept;
    Reader& operator=(Reader&& other) noexcept;
    ~Reader();

    bool IsOpen() const;
    bool Close();

    // Fills the root record; throws when a required root field is missing.
    bool GetE57Root(E57Root& root) const;

    int64_t GetData3DCount() const;
    int64_t GetImage2DCount() const;

    // The scan header; false for an index out of range, throws on a malformed scan.
    bool ReadData3D(int64_t dataIndex, Data3D& data3DHeader) const;

    // Grid and record sizes of a scan: rows and columns from indexBounds (or the line
    // grouping), 0 for unstructured scans; the point count; the number of line groups and the
    // largest line; whether lines are columns.
    bool GetData3DSizes(int64_t dataIndex, int64_t& rowCount, int64_t& columnCount, int64_t& pointsSize,
                        int64_t& groupsSize, int64_t& countSize, bool& columnIndex) const;

    // Binds the buffers (each at least pointCount entries) for block reads of the scan.
    // Checks the scan's binary section at once; throws when it is unusable.
    CompressedVectorReader SetUpData3DPointsData(int64_t dataIndex, size_t pointCount,
                                                 const Data3DPointsData& buffers) const;
    CompressedVectorReader SetUpData3DPointsData(int64_t dataIndex, size_t pointCount,
                                                 const Data3DPointsData_d& buffers) const;

    struct State;

private:
    explicit Reader(std::shared_ptr<State> state);
    template <typename CoordT>
    CompressedVectorReader setUp(int64_t dataIndex, size_t pointCount, const Data3DPointsData_t<CoordT>& buffers) const;
    const State& openState() const;

    std::shared_ptr<State> state_;
};

} // namespace Velmora::Oravex::E57

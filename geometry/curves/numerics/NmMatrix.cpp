/*
 * Owns the storage of a dense matrix and supplies its copying, row and column access, and vector
 * products. Construction and assignment both go through resize, which alone replaces the block and
 * keeps the dimensions in step with it. A refused allocation therefore shows up as a 0 by 0
 * matrix, not as an exception. The eigen decomposition is handed on to the free routine, working
 * on a copy.
 */
#include "geometry/curves/numerics/NmMatrix.h"

#include "geometry/curves/numerics/NmLinearAlgebra.h"

#include <cstring>
#include <new>

namespace {

double* allocateBlock(int rows, int cols)
{
    if (rows <= 0 || cols <= 0)
        return nullptr;
    // Multiplied as size_t because the int product could overflow: 46341 by 46341 gives
    // 2147488281, just past the limit below.
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols);
    // Element access indexes with int arithmetic; larger blocks are refused.
    if (count > static_cast<std::size_t>(0x7fffffff))
        return nullptr;
    double* block = new (std::nothrow) double[count];
    if (block)
        std::memset(block, 0, sizeof(double) * count);
    return block;
}

} // namespace

NmMatrix::NmMatrix(int n) : NmMatrix(n, n) {}

NmMatrix::NmMatrix(int rows, int cols) : rows_(0), cols_(0), data_(nullptr) { resize(rows, cols); }

// The members start out empty because the assignment calls resize, which reads the old dimensions
// and deletes the old block.
NmMatrix::NmMatrix(const NmMatrix& other) : rows_(0), cols_(0), data_(nullptr) { *this = other; }

NmMatrix& NmMatrix::operator=(const NmMatrix& other)
{
    if (this == &other)
        return *this;
    resize(other.rows_, other.cols_);
    // If resize was refused, data_ is null and this matrix stays empty.
    if (data_ && other.data_)
        std::memcpy(data_, other.data_,
                    sizeof(double) * static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_));
    return *this;
}

NmMatrix::~NmMatrix() { delete[] data_; }

void NmMatrix::resize(int rows, int cols)
{
    if (rows < 0)
        rows = 0;
    if (cols < 0)
        cols = 0;
    if (rows == rows_ && cols == cols_) {
        if (data_)
            std::memset(data_, 0, sizeof(double) * static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
        return;
    }
    // Freed before the new block is requested, so the old elements are lost even when the
    // allocation is refused.
    delete[] data_;
    data_ = allocateBlock(rows, cols);
    if (data_) {
        rows_ = rows;
        cols_ = cols;
    } else if (rows > 0 && cols > 0) {
        rows_ = cols_ = 0; // allocation refused: an empty matrix, never a dangling one
    } else {
        // A shape with a zero side keeps its other side: a row vector of length 0 times a 0 by 5
        // matrix still gives five zeros.
        rows_ = rows;
        cols_ = cols;
    }
}

NmVector NmMatrix::getColumn(int j) const
{
    NmVector v(rows_);
    if (j >= 0 && j < cols_)
        for (int i = 0; i < rows_; ++i)
            v[i] = data_[i * cols_ + j];
    return v;
}

void NmMatrix::getColumn(int j, NmVector& column) const { column = getColumn(j); }

NmVector NmMatrix::getRow(int i) const
{
    NmVector v(cols_);
    if (i >= 0 && i < rows_)
        for (int j = 0; j < cols_; ++j)
            v[j] = data_[i * cols_ + j];
    return v;
}

void NmMatrix::setColumn(int j, const NmVector& v)
{
    if (j < 0 || j >= cols_ || v.size() != rows_ || rows_ < 1)
        return;
    for (int i = 0; i < rows_; ++i)
        data_[i * cols_ + j] = v[i];
}

NmVector NmMatrix::operator*(const NmVector& v) const
{
    NmVector r(rows_);
    for (int i = 0; i < rows_; ++i) {
        double s = 0.0;
        for (int j = 0; j < cols_; ++j)
            s += data_[i * cols_ + j] * v[j];
        r[i] = s;
    }
    return r;
}

bool NmMatrix::symmetricEigen(NmVector& values, NmMatrix& vectors) const
{
    vectors = *this;
    // The leading :: is needed, since the member of the same name hides the free function.
    return ::symmetricEigen(vectors, values);
}

NmVector operator*(const NmVector& v, const NmMatrix& m)
{
    NmVector r(m.cols());
    for (int j = 0; j < m.cols(); ++j) {
        double s = 0.0;
        for (int i = 0; i < m.rows(); ++i)
            s += v[i] * m(i, j);
        r[j] = s;
    }
    return r;
}

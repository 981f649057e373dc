// NmMatrix: a dense row-major matrix of doubles on one heap block; element (i, j) is at
// i * cols + j. The linear algebra works on it in place. Indices and operand lengths are not
// checked by element access or the products; the caller keeps them consistent.
#pragma once

#include "geometry/curves/numerics/NmVector.h"

class NmMatrix {
public:
    NmMatrix() noexcept : rows_(0), cols_(0), data_(nullptr) {}
    explicit NmMatrix(int n);
    NmMatrix(int rows, int cols);
    NmMatrix(const NmMatrix& other);
    NmMatrix& operator=(const NmMatrix& other);
    ~NmMatrix();

    int rows() const noexcept { return rows_; }
    int cols() const noexcept { return cols_; }
    double& operator()(int i, int j) noexcept { return data_[i * cols_ + j]; }
    double operator()(int i, int j) const noexcept { return data_[i * cols_ + j]; }

    // New dimensions, all elements 0.0; the block is reused when the dimensions are unchanged.
    void resize(int rows, int cols);

    NmVector getColumn(int j) const;
    void getColumn(int j, NmVector& column) const;
    NmVector getRow(int i) const;
    // Does nothing when j is outside the columns, the length differs from rows, or rows < 1.
    void setColumn(int j, const NmVector& v);

    // Matrix times a vector of length cols.
    NmVector operator*(const NmVector& v) const;

    // Eigen decomposition of this symmetric matrix: values, and the unit eigenvectors as the
    // columns of vectors. False when the iteration limit is reached.
    bool symmetricEigen(NmVector& values, NmMatrix& vectors) const;

private:
    int rows_;
    int cols_;
    double* data_;
};

// The row vector v (length rows) times the matrix: a vector of length cols.
NmVector operator*(const NmVector& v, const NmMatrix& m);

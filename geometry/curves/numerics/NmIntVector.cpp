/*
 * Manages the storage of the integer vector: the constructors here and the assignment go through
 * resize, which allocates the block and zeroes it.
 */
#include "geometry/curves/numerics/NmIntVector.h"

#include <new>

NmIntVector::NmIntVector(int n) : n_(0), data_(nullptr) { resize(n); }

NmIntVector::NmIntVector(int n, std::int32_t value) : n_(0), data_(nullptr)
{
    resize(n);
    fill(value);
}

NmIntVector::NmIntVector(const NmIntVector& other) : n_(0), data_(nullptr)
{
    resize(other.n_);
    for (int i = 0; i < n_; ++i)
        data_[i] = other.data_[i];
}

NmIntVector& NmIntVector::operator=(const NmIntVector& other)
{
    // resize zeroes the block even when the length stays the same, so self-assignment would erase
    // the source.
    if (this == &other)
        return *this;
    resize(other.n_);
    for (int i = 0; i < n_; ++i)
        data_[i] = other.data_[i];
    return *this;
}

NmIntVector::~NmIntVector() { delete[] data_; }

void NmIntVector::fill(std::int32_t value) noexcept
{
    for (int i = 0; i < n_; ++i)
        data_[i] = value;
}

void NmIntVector::resize(int n)
{
    if (n < 0)
        n = 0;
    if (n != n_) {
        delete[] data_;
        data_ = nullptr;
        n_ = 0;
        if (n > 0) {
            // A failed allocation leaves an empty vector, visible through size(); the copy loops
            // run to n_ and then do nothing.
            data_ = new (std::nothrow) std::int32_t[static_cast<std::size_t>(n)];
            if (data_)
                n_ = n;
        }
    }
    fill(0);
}

/*
 * Manages the storage of a vector of doubles and its elementwise arithmetic. The data pointer
 * tells three states apart: null when empty, the object's own array for short lengths, a heap
 * block for longer ones. Construction and resizing choose among them, and copies and moves must
 * never carry over a pointer into another object's array. Heap allocation does not throw, so a
 * failure shows only in the resulting size.
 */
#include "geometry/curves/numerics/NmVector.h"

#include <cmath>
#include <cstring>
#include <new>

void NmVector::attachStorage(int n)
{
    if (n <= 0) {
        n_ = 0;
        data_ = nullptr;
    } else if (n <= kInlineCapacity) {
        n_ = n;
        data_ = inline_;
    } else {
        data_ = new (std::nothrow) double[static_cast<std::size_t>(n)];
        n_ = data_ ? n : 0;
    }
}

// Leaves n_ as it was, so the caller must set a new length before any loop over the elements runs.
void NmVector::releaseHeap() noexcept
{
    if (data_ && data_ != inline_)
        delete[] data_;
    data_ = nullptr;
}

NmVector::NmVector(int n) : n_(0), data_(nullptr)
{
    attachStorage(n);
    fill(0.0);
}

NmVector::NmVector(int n, double value) : n_(0), data_(nullptr)
{
    attachStorage(n);
    fill(value);
}

// A null source gives an empty vector, whatever n says.
NmVector::NmVector(int n, const double* values) : n_(0), data_(nullptr)
{
    attachStorage(values ? n : 0);
    if (n_ > 0)
        std::memcpy(data_, values, sizeof(double) * static_cast<std::size_t>(n_));
}

NmVector::NmVector(const NmVector& other) : n_(0), data_(nullptr)
{
    attachStorage(other.n_);
    if (n_ > 0)
        std::memcpy(data_, other.data_, sizeof(double) * static_cast<std::size_t>(n_));
}

NmVector::NmVector(NmVector&& other) noexcept : n_(0), data_(nullptr)
{
    // Only a heap block can change owner, and its source is left empty. Inline elements live
    // inside the other object and are copied, which leaves that source with its values; at up to
    // four elements this needs no allocation.
    if (other.data_ && other.data_ != other.inline_) {
        n_ = other.n_;
        data_ = other.data_;
        other.n_ = 0;
        other.data_ = nullptr;
    } else {
        attachStorage(other.n_);
        for (int i = 0; i < n_; ++i)
            data_[i] = other.data_[i];
    }
}

NmVector& NmVector::operator=(const NmVector& other)
{
    // The resize below zero-fills, so without this test a self-assignment would wipe the elements.
    if (this == &other)
        return *this;
    resize(other.n_);
    if (n_ > 0)
        std::memcpy(data_, other.data_, sizeof(double) * static_cast<std::size_t>(n_));
    return *this;
}

NmVector& NmVector::operator=(NmVector&& other) noexcept
{
    if (this == &other)
        return *this;
    if (other.data_ && other.data_ != other.inline_) {
        // The own block must go before the pointer is overwritten, or it would leak.
        releaseHeap();
        n_ = other.n_;
        data_ = other.data_;
        other.n_ = 0;
        other.data_ = nullptr;
    } else {
        resize(other.n_);
        for (int i = 0; i < n_; ++i)
            data_[i] = other.data_[i];
    }
    return *this;
}

NmVector::~NmVector() { releaseHeap(); }

void NmVector::resize(int n)
{
    if (n <= 0)
        n = 0;
    if (n != n_) {
        releaseHeap();
        attachStorage(n);
    }
    fill(0.0);
}

void NmVector::resizeKeep(int n)
{
    if (n <= 0)
        n = 0;
    if (n == n_)
        return;
    double* oldData = data_;
    const int oldN = n_;
    const bool oldOnHeap = oldData && oldData != inline_;
    const int kept = oldN < n ? oldN : n;

    if (n == 0) {
        releaseHeap();
        n_ = 0;
        return;
    }
    if (n <= kInlineCapacity) {
        // Shrinking into (or staying in) the inline storage.
        if (oldOnHeap) {
            // The copy has to finish before the old block is deleted.
            for (int i = 0; i < kept; ++i)
                inline_[i] = oldData[i];
            delete[] oldData;
        }
        data_ = inline_;
        // Inline slots may still hold values from an earlier, longer length: after going from 4
        // elements to 2, growing to 3 must clear the third.
        for (int i = kept; i < n; ++i)
            inline_[i] = 0.0;
        n_ = n;
        return;
    }
    // The new block is obtained before the old one is given up. On failure the length stays
    // unchanged too, so the caller learns of it only through size().
    double* block = new (std::nothrow) double[static_cast<std::size_t>(n)];
    if (!block)
        return; // keeps the old contents rather than losing them
    for (int i = 0; i < kept; ++i)
        block[i] = oldData[i];
    for (int i = kept; i < n; ++i)
        block[i] = 0.0;
    if (oldOnHeap)
        delete[] oldData;
    data_ = block;
    n_ = n;
}

void NmVector::fill(double value) noexcept
{
    for (int i = 0; i < n_; ++i)
        data_[i] = value;
}

NmVector& NmVector::operator*=(double s) noexcept
{
    for (int i = 0; i < n_; ++i)
        data_[i] *= s;
    return *this;
}

// Divides each element directly, since multiplying by a reciprocal would round twice.
NmVector& NmVector::operator/=(double s) noexcept
{
    for (int i = 0; i < n_; ++i)
        data_[i] /= s;
    return *this;
}

NmVector& NmVector::operator+=(const NmVector& v) noexcept
{
    for (int i = 0; i < n_; ++i)
        data_[i] += v.data_[i];
    return *this;
}

NmVector& NmVector::operator-=(const NmVector& v) noexcept
{
    for (int i = 0; i < n_; ++i)
        data_[i] -= v.data_[i];
    return *this;
}

void NmVector::negate() noexcept
{
    for (int i = 0; i < n_; ++i)
        data_[i] = -data_[i];
}

NmVector NmVector::operator-() const
{
    NmVector r(*this);
    r.negate();
    return r;
}

NmVector NmVector::operator+(const NmVector& v) const
{
    // If the copy cannot be allocated, r is empty and the addition runs over r's own length, so
    // the result is an empty vector.
    NmVector r(*this);
    r += v;
    return r;
}

NmVector NmVector::operator-(const NmVector& v) const
{
    NmVector r(*this);
    r -= v;
    return r;
}

double NmVector::dot(const NmVector& v) const noexcept
{
    double s = 0.0;
    for (int i = 0; i < n_; ++i)
        s += data_[i] * v.data_[i];
    return s;
}

double NmVector::maxAbs() const noexcept
{
    double m = 0.0;
    for (int i = 0; i < n_; ++i) {
        const double a = std::fabs(data_[i]);
        // NaN never compares greater, so it is skipped: the elements NaN and -2 give 2.
        if (a > m)
            m = a;
    }
    return m;
}

bool NmVector::allAtLeast(double value) const noexcept
{
    for (int i = 0; i < n_; ++i)
        if (data_[i] < value)
            return false;
    return true;
}

NmVector operator*(double s, const NmVector& v)
{
    NmVector r(v);
    r *= s;
    return r;
}

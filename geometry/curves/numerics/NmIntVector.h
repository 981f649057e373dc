// NmIntVector: a vector of 32-bit integers, used for pivot indices and tableau labels.
// Indices are not checked; the caller keeps them inside the vector.
#pragma once

#include <cstdint>

class NmIntVector {
public:
    NmIntVector() noexcept : n_(0), data_(nullptr) {}
    explicit NmIntVector(int n);
    NmIntVector(int n, std::int32_t value);
    NmIntVector(const NmIntVector& other);
    NmIntVector& operator=(const NmIntVector& other);
    ~NmIntVector();

    int size() const noexcept { return n_; }
    std::int32_t& operator[](int i) noexcept { return data_[i]; }
    std::int32_t operator[](int i) const noexcept { return data_[i]; }

    void fill(std::int32_t value) noexcept;
    // All n elements end as 0; the block is reallocated only when the length changes.
    void resize(int n);

private:
    std::int32_t n_;
    std::int32_t* data_;
};

// NmVector: a vector of doubles of any length, the value type in which the numerical routines
// take and return points, directions and coefficients. Lengths 1 to 4 live inside the object,
// so the 2-d and 3-d work of the intersection code never touches the heap.
// Indices and operand lengths are not checked: the caller keeps them inside the vector, and the
// second operand of a two-operand operation is at least as long as the first.
#pragma once

#include <cstdint>

class NmVector {
public:
    static constexpr int kInlineCapacity = 4;

    NmVector() noexcept : n_(0), data_(nullptr) {}
    explicit NmVector(int n);
    NmVector(int n, double value);
    NmVector(int n, const double* values);
    NmVector(const NmVector& other);
    NmVector(NmVector&& other) noexcept;
    NmVector& operator=(const NmVector& other);
    NmVector& operator=(NmVector&& other) noexcept;
    ~NmVector();

    int size() const noexcept { return n_; }
    double& operator[](int i) noexcept { return data_[i]; }
    const double& operator[](int i) const noexcept { return data_[i]; }
    double* data() noexcept { return data_; }
    const double* data() const noexcept { return data_; }
    // True while the elements sit in the object's own storage (no heap block).
    bool isInline() const noexcept { return data_ == inline_; }

    // All n elements end as 0.0, also when the length is unchanged.
    void resize(int n);
    // Keeps the first min(old, new) elements; elements past the old length are 0.0.
    void resizeKeep(int n);
    void fill(double value) noexcept;

    NmVector& operator*=(double s) noexcept;
    NmVector& operator/=(double s) noexcept;
    NmVector& operator+=(const NmVector& v) noexcept;
    NmVector& operator-=(const NmVector& v) noexcept;
    // A true sign flip: 0.0 becomes -0.0.
    void negate() noexcept;
    NmVector operator-() const;
    NmVector operator+(const NmVector& v) const;
    NmVector operator-(const NmVector& v) const;

    // Sum over this vector's length, in index order; 0.0 when empty.
    double dot(const NmVector& v) const noexcept;
    // Largest magnitude; 0.0 for an empty vector.
    double maxAbs() const noexcept;
    // True when no element is less than the value (true when empty; NaN elements pass).
    bool allAtLeast(double value) const noexcept;

    template <class F>
    NmVector map(F f) const
    {
        NmVector r(n_);
        for (int i = 0; i < r.n_; ++i)
            r.data_[i] = f(data_[i]);
        return r;
    }
    template <class F>
    void apply(F f)
    {
        for (int i = 0; i < n_; ++i)
            data_[i] = f(data_[i]);
    }

private:
    // Points data_ at storage for n elements (inline, heap or none) without initialising them;
    // the old heap block must already be released. An allocation failure leaves it empty.
    void attachStorage(int n);
    void releaseHeap() noexcept;

    std::int32_t n_;
    double* data_;
    double inline_[kInlineCapacity] = {0.0, 0.0, 0.0, 0.0};
};

// The scalar is the left operand.
NmVector operator*(double s, const NmVector& v);

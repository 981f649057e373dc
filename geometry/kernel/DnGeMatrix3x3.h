/*
 * Holds a 3 by 3 matrix that starts as the identity, returns to it through setToIdentity, and is
 * read or written by unchecked row and column indices.
 */
#pragma once
// 3 by 3 matrix value, row-major.

class DnGeMatrix3x3 {
public:
    constexpr DnGeMatrix3x3() : entry{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}} {}
    DnGeMatrix3x3& setToIdentity()
    {
        *this = DnGeMatrix3x3();
        return *this;
    }
    double& operator()(int row, int column) { return entry[row][column]; }
    double operator()(int row, int column) const { return entry[row][column]; }

    static const DnGeMatrix3x3 kIdentity;

    double entry[3][3];
};

inline constexpr DnGeMatrix3x3 DnGeMatrix3x3::kIdentity{};

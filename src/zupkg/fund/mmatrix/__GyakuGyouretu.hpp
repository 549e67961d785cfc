// Gauss-Jordan inversion of a matrix held in the left half of an augmented
// array, with partial pivoting, and a small demonstration.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zupkg::fund::mmatrix {

class __GyakuGyouretu {
public:
    // a is n x 2n: the matrix in columns 0 .. n - 1 and, put there by the
    // caller, the identity in columns n .. 2n - 1, which then hold the
    // inverse. Nothing is checked: a singular matrix gives infinities or NaN.
    static void gyaku(std::vector<std::vector<double>>& a, int32_t n);
    // Prints a sample 3 x 3 matrix and its inverse to standard output.
    static void main(const std::vector<std::string>& arguments);

private:
    // Brings the row with the largest element of column k (from row k down)
    // to row k.
    static void pivot(int32_t k, std::vector<std::vector<double>>& a, int32_t n);
    // Scales row k to a unit pivot and clears column k in the other rows.
    static void sweep(int32_t k, std::vector<std::vector<double>>& a, int32_t n);
};

} // namespace zupkg::fund::mmatrix

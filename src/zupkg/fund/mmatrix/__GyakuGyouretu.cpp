/*
 * Inverts a matrix by Gauss-Jordan elimination on n rows of 2n columns. For each column in turn a
 * row exchange picks the pivot and a sweep clears the column elsewhere, so the left half ends as
 * the identity and the right half as the inverse.
 */
#include "zupkg/fund/mmatrix/__GyakuGyouretu.hpp"

#include <cmath>
#include <utility>

#include "jsem/Format.hpp"
#include "jsem/PrintStream.hpp"

namespace zupkg::fund::mmatrix {

void __GyakuGyouretu::pivot(int32_t k, std::vector<std::vector<double>>& a, int32_t n) {
    if (k + 1 >= n) return;
    int32_t p = k;
    double best = std::fabs(a[k][k]);
    for (int32_t r = k + 1; r < n; ++r) {
        const double v = std::fabs(a[r][k]);
        // The strict comparison keeps the upper row on a tie; for the sample's first column 1, 4,
        // 6 row 2 wins with 6.
        if (v > best) {
            best = v;
            p = r;
        }
    }
    if (p != k) std::swap(a[p], a[k]);
}

void __GyakuGyouretu::sweep(int32_t k, std::vector<std::vector<double>>& a, int32_t n) {
    std::vector<double>& rk = a[k];
    // Copied first, because the loop overwrites rk[k] with 1 when it reaches j = k.
    const double c = rk[k];
    for (int32_t j = 0; j < 2 * n; ++j)
        rk[j] = rk[j] / c;
    for (int32_t r = 0; r < n; ++r) {
        if (r == k) continue;
        std::vector<double>& rr = a[r];
        const double d = rr[k];
        // Starting at k is enough: earlier sweeps left zeros in row k before that column.
        for (int32_t j = k; j < 2 * n; ++j)
            rr[j] = rr[j] - d * rk[j];
    }
}

void __GyakuGyouretu::gyaku(std::vector<std::vector<double>>& a, int32_t n) {
    for (int32_t k = 0; k < n; ++k) {
        pivot(k, a, n);
        sweep(k, a, n);
    }
}

void __GyakuGyouretu::main(const std::vector<std::string>&) {
    const int32_t n = 3;
    std::vector<std::vector<double>> a = {{1, 2, 3, 1, 0, 0}, {4, 0, 5, 0, 1, 0}, {6, 4, 2, 0, 0, 1}};
    auto out = jsem::PrintStream::standardOutput();
    auto printColumns = [&](int32_t from) {
        for (int32_t i = 0; i < n; ++i) {
            std::string line;
            for (int32_t j = from; j < from + n; ++j)
                line += jsem::format("%10.5f", a[i][j]);
            out->println(line);
        }
    };
    out->println("元の行列");
    printColumns(0);
    gyaku(a, n);
    out->println("逆行列");
    printColumns(n);
    out->flush();
}

} // namespace zupkg::fund::mmatrix

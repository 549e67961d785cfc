// Counted arrays, matrices and lists of rows pushed onto and popped from a
// row's cursors (the count first, as an integer), and numbers written in
// any base.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "zupkg/fund/csd/ZuSimpleCSDRow.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"

namespace zupkg::fund::csd {

class ZuCSDMacro final {
public:
    ZuCSDMacro() = delete;

    static inline const std::string DIGITS63 =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";

    // n in base digits.size(), most significant digit first; 0 gives "".
    // A negative n, or fewer than two digits, is an invalid argument.
    static std::string decimal2NBaseNumber(int64_t n, const std::string& digits);
    static std::string decimal2NBaseNumber(int64_t n) { return decimal2NBaseNumber(n, DIGITS63); }

    // None or empty pushes 0; else the length and each element.
    static void pushIntArray(ZuSimpleCSDRow& row, const std::optional<std::vector<int32_t>>& a);
    static void pushDoubleArray(ZuSimpleCSDRow& row, const std::optional<std::vector<double>>& a);
    // None pushes 0, 0; else isize, jsize and the elements row by row.
    static void pushMMatrix(ZuSimpleCSDRow& row, const mmatrix::ZuConstMMatrix* m);
    static void pushCSDRows(ZuSimpleCSDRow& row, const oline3::ZuObjLine* rows);

    // A count below 1 gives none.
    static std::optional<std::vector<int32_t>> popIntArray(ZuSimpleCSDRow& row);
    static std::optional<std::vector<double>> popDoubleArray(ZuSimpleCSDRow& row);
    static std::shared_ptr<mmatrix::ZuMMatrix> popMMatrix(ZuSimpleCSDRow& row);
    // Each popped value must be a row or none.
    static std::shared_ptr<oline3::ZuSimpleObjLine> popCSDRows(ZuSimpleCSDRow& row);
};

} // namespace zupkg::fund::csd

/*
 * Arrays, matrices and row lists are stored in a row as counts followed by elements, and each pop
 * function reads back what its push partner wrote. Values must therefore be popped in the order
 * they were pushed. None and empty are stored alike, so an empty array or list comes back as none.
 * The base conversion stands apart and touches no row.
 */
#include "zupkg/fund/csd/ZuCSDMacro.hpp"

#include <algorithm>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

namespace zupkg::fund::csd {

std::string ZuCSDMacro::decimal2NBaseNumber(int64_t n, const std::string& digits) {
    if (n < 0) throw jsem::InvalidArgument("a negative number has no digits: " + std::to_string(n));
    const auto base = static_cast<int64_t>(digits.size());
    // With one digit the division would never shrink n, and with none it would divide by zero.
    if (base < 2) throw jsem::InvalidArgument("a base needs at least two digits: \"" + digits + "\"");
    std::string out;
    while (n > 0) {
        // Remainders arrive lowest digit first, hence the reversal below. With digits "01", 6
        // yields 0, 1, 1 and becomes "110".
        out += digits[static_cast<size_t>(n % base)];
        n /= base;
    }
    std::reverse(out.begin(), out.end());
    return out;
}

void ZuCSDMacro::pushIntArray(ZuSimpleCSDRow& row, const std::optional<std::vector<int32_t>>& a) {
    if (!a || a->empty()) {
        row.push(jsem::box(int32_t{0}));
        return;
    }
    row.push(jsem::box(static_cast<int32_t>(a->size())));
    for (int32_t v : *a)
        row.push(jsem::box(v));
}

void ZuCSDMacro::pushDoubleArray(ZuSimpleCSDRow& row, const std::optional<std::vector<double>>& a) {
    if (!a || a->empty()) {
        row.push(jsem::box(int32_t{0}));
        return;
    }
    row.push(jsem::box(static_cast<int32_t>(a->size())));
    for (double v : *a)
        row.push(jsem::box(v));
}

void ZuCSDMacro::pushMMatrix(ZuSimpleCSDRow& row, const mmatrix::ZuConstMMatrix* m) {
    // Two zeros, because popMMatrix takes both sizes before it tests either.
    if (m == nullptr) {
        row.push(jsem::box(int32_t{0}));
        row.push(jsem::box(int32_t{0}));
        return;
    }
    const int32_t is = m->isize();
    const int32_t js = m->jsize();
    row.push(jsem::box(is));
    row.push(jsem::box(js));
    for (int32_t i = 0; i < is; ++i)
        for (int32_t j = 0; j < js; ++j)
            row.push(jsem::box(m->getValue(i, j)));
}

void ZuCSDMacro::pushCSDRows(ZuSimpleCSDRow& row, const oline3::ZuObjLine* rows) {
    if (rows == nullptr || rows->size() == 0) {
        row.push(jsem::box(int32_t{0}));
        return;
    }
    row.push(jsem::box(rows->size()));
    // Elements are pushed as they are, without a type check; popCSDRows does the checking.
    for (int32_t i = 0; i < rows->size(); ++i)
        row.push(rows->get(i));
}

std::optional<std::vector<int32_t>> ZuCSDMacro::popIntArray(ZuSimpleCSDRow& row) {
    const int32_t n = row.popInt();
    // Only the count has been consumed here, so the next pop starts at the value after it.
    if (n < 1) return std::nullopt;
    std::vector<int32_t> a;
    // Grown as values come, so a forged count cannot claim memory at once.
    for (int32_t i = 0; i < n; ++i)
        a.push_back(row.popInt());
    return a;
}

std::optional<std::vector<double>> ZuCSDMacro::popDoubleArray(ZuSimpleCSDRow& row) {
    const int32_t n = row.popInt();
    if (n < 1) return std::nullopt;
    std::vector<double> a;
    for (int32_t i = 0; i < n; ++i)
        a.push_back(row.popDouble());
    return a;
}

std::shared_ptr<mmatrix::ZuMMatrix> ZuCSDMacro::popMMatrix(ZuSimpleCSDRow& row) {
    const int32_t is = row.popInt();
    const int32_t js = row.popInt();
    if (is < 1 || js < 1) return nullptr;
    // The elements are read first: a count the row cannot fill fails
    // before a matrix of that size is made.
    std::vector<double> values;
    // Multiplied in 64 bits, since two int32_t sizes such as 65536 by 65536 overflow 32.
    const int64_t count = static_cast<int64_t>(is) * js;
    for (int64_t k = 0; k < count; ++k)
        values.push_back(row.popDouble());
    auto m = std::make_shared<mmatrix::ZuMMatrixImpl>(is, js);
    // Follows the push order, row by row: with js = 3, element (1, 2) is values[5].
    for (int32_t i = 0; i < is; ++i)
        for (int32_t j = 0; j < js; ++j)
            m->setValue(i, j,
                        values[static_cast<size_t>(i) * static_cast<size_t>(js) + static_cast<size_t>(j)]);
    return m;
}

std::shared_ptr<oline3::ZuSimpleObjLine> ZuCSDMacro::popCSDRows(ZuSimpleCSDRow& row) {
    const int32_t n = row.popInt();
    if (n < 1) return nullptr;
    auto rows = std::make_shared<oline3::ZuSimpleObjLine>();
    for (int32_t i = 0; i < n; ++i) {
        jsem::ObjectRef v = row.pop();
        // None is kept as an entry, so positions in the list match those pushed; any other object
        // that is no row raises a mismatch.
        if (v && !asRow(v)) jsem::raiseMismatch(*v, "row");
        rows->add(std::move(v));
    }
    return rows;
}

} // namespace zupkg::fund::csd

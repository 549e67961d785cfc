/*
 * Lookups and text output over rows that keep just their defined elements, with column indices in
 * ascending order. Reads, writes and printing locate a column by the same binary search, whose
 * negative result also tells setValue where a new element belongs. That works only while each row
 * stays sorted, which setValue preserves by inserting at the slot the search gives.
 */
#include "zupkg/fund/mmatrix/ZuAbstLargeSparseMMatrix.hpp"

#include <charconv>

#include "jsem/Format.hpp"

namespace zupkg::fund::mmatrix {

int32_t ZuAbstLargeSparseMMatrix::searchK(int32_t i, int32_t j) const {
    int32_t lo = 0;
    int32_t hi = jnumDF(i) - 1;
    if (hi < 0) return -1;
    while (lo <= hi) {
        const auto mid = static_cast<int32_t>((static_cast<int64_t>(lo) + hi) / 2);
        const int32_t c = jDF(i, mid);
        if (c == j) return mid;
        if (c < j)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // Encodes the insertion slot lo so that slot 0 is still negative. With columns 2, 5, 9 and j =
    // 7 the search ends at lo = 2 and returns -3, which setValue turns back into slot 2.
    return -lo - 1;
}

double ZuAbstLargeSparseMMatrix::getValue(int32_t i, int32_t j) const {
    const int32_t k = searchK(i, j);
    return k >= 0 ? getValueDF(i, k) : undefinedValueDF();
}

void ZuAbstLargeSparseMMatrix::setValue(int32_t i, int32_t j, double v) {
    const int32_t n = jnumDF(i);
    if (n > 0 && jDF(i, n - 1) < j) {
        inseartDF(i, n, j, v);
        return;
    }
    const int32_t k = searchK(i, j);
    if (k >= 0)
        setValueDF(i, k, v);
    else
        inseartDF(i, -k - 1, j, v);
}

std::string& ZuAbstLargeSparseMMatrix::toAppendable(std::string& out, std::string_view format,
                                                    std::string_view delimiter,
                                                    std::string_view lineSeparator) const {
    const int32_t rows = isize();
    const int32_t cols = jsize();
    // An int32_t takes at most 11 characters with its sign, so to_chars cannot run out of room.
    char buf[16];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, rows).ptr);
    out += delimiter;
    out.append(buf, std::to_chars(buf, buf + sizeof buf, cols).ptr);
    for (int32_t r = 0; r < rows; ++r) {
        out += lineSeparator;
        for (int32_t s = 0; s < cols; ++s) {
            const int32_t k = searchK(r, s);
            if (k >= 0) {
                const jsem::FormatArg arg(getValueDF(r, k));
                jsem::appendFormat(out, format, &arg, 1);
            } else {
                out += 'U';
            }
            if (s < cols - 1) out += delimiter;
        }
    }
    return out;
}

} // namespace zupkg::fund::mmatrix

/*
 * Pads record data with NULs to whole groups of 4 bytes.
 */
#include "zupkg/fund/parl/ZuParlExData.hpp"

#include <algorithm>

namespace zupkg::fund::parl {

void ZuParlExData::setData(const std::vector<uint8_t>& bytes) {
    // 5 bytes round down to 4, plus 4 gives 8.
    std::vector<uint8_t> padded((bytes.size() & ~size_t{3}) + 4, 0);
    std::copy(bytes.begin(), bytes.end(), padded.begin());
    _data = std::move(padded);
}

} // namespace zupkg::fund::parl

// Small helpers of the pixel filter tests: images from value tables and
// random values, and the values of an image back as a flat table.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"

namespace pixeltest {

using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;
using Image = zupkg::fund::pixels::ZuMemoryPixelBufferm;

// rows[y][x].
inline std::shared_ptr<Image> imageOf(const std::vector<std::vector<int32_t>>& rows,
                                      Depth depth = Depth::BP32) {
    const auto ys = static_cast<int32_t>(rows.size());
    const auto xs = ys == 0 ? 0 : static_cast<int32_t>(rows[0].size());
    auto image = std::make_shared<Image>(xs, ys, depth);
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x)
            image->setValue(x, y, rows[static_cast<size_t>(y)][static_cast<size_t>(x)]);
    return image;
}

inline std::shared_ptr<Image> randomImage(int32_t xs, int32_t ys, Depth depth, int32_t lo, int32_t hi,
                                          unsigned seed, double zeroShare = 0) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int32_t> value(lo, hi);
    std::uniform_real_distribution<double> share(0, 1);
    auto image = std::make_shared<Image>(xs, ys, depth);
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x)
            image->setValue(x, y, share(gen) < zeroShare ? 0 : value(gen));
    return image;
}

// getValue, rows of y and x within.
inline std::vector<double> valuesOf(const zupkg::fund::pixels::ZuConstPixels& p) {
    std::vector<double> v;
    for (int32_t y = 0; y < p.ysize(); ++y)
        for (int32_t x = 0; x < p.xsize(); ++x)
            v.push_back(p.getValue(x, y));
    return v;
}

// The oracle's input: the sizes, then the values.
inline std::vector<double> oracleInput(const zupkg::fund::pixels::ZuConstPixels& p) {
    std::vector<double> in{static_cast<double>(p.xsize()), static_cast<double>(p.ysize())};
    const auto v = valuesOf(p);
    in.insert(in.end(), v.begin(), v.end());
    return in;
}

} // namespace pixeltest

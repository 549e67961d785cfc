// Small images for the image utility tests: filled from a function, from a
// seeded random sequence, and compared with arrays an oracle wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "jsem/Random48.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuConstVoxels.hpp"

namespace zulibtest {

using zupkg::fund::mi::ZuMappedImage;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

inline std::shared_ptr<ZuMappedImage> image(int32_t x, int32_t y, int32_t z, Depth depth,
                                            const std::function<double(int32_t, int32_t, int32_t)>& f) {
    auto img = std::make_shared<ZuMappedImage>(x, y, z, depth);
    for (int32_t k = 0; k < z; ++k)
        for (int32_t j = 0; j < y; ++j)
            for (int32_t i = 0; i < x; ++i) {
                if (depth == Depth::BP64D)
                    img->setDoubleValue(i, j, k, f(i, j, k));
                else
                    img->setValue(i, j, k, static_cast<int32_t>(f(i, j, k)));
            }
    return img;
}

// Values lo..hi from a seeded 48-bit generator.
inline std::shared_ptr<ZuMappedImage> randomImage(int32_t x, int32_t y, int32_t z, Depth depth, int32_t lo,
                                                  int32_t hi, int64_t seed) {
    jsem::Random48 random(seed);
    return image(x, y, z, depth, [&](int32_t, int32_t, int32_t) { return lo + random.nextInt(hi - lo + 1); });
}

// The image equals the (z, y, x) array; BP1 voxels compare as set or clear,
// since a set one reads as its bit's mask.
inline void expectEqualToArray(const zupkg::fund::voxels::ZuConstVoxels& img, const testsupport::NpyArray& a,
                               const std::string& what) {
    ASSERT_EQ(a.shape.size(), 3u) << what;
    ASSERT_EQ(a.shape[0], img.zsize()) << what;
    ASSERT_EQ(a.shape[1], img.ysize()) << what;
    ASSERT_EQ(a.shape[2], img.xsize()) << what;
    size_t i = 0;
    int bad = 0;
    for (int32_t z = 0; z < img.zsize(); ++z)
        for (int32_t y = 0; y < img.ysize(); ++y)
            for (int32_t x = 0; x < img.xsize(); ++x, ++i) {
                double got =
                    img.depth() == Depth::BP64D ? img.getDoubleValue(x, y, z) : img.getValue(x, y, z);
                double want = a.values[i];
                if (img.depth() == Depth::BP1) {
                    got = got != 0;
                    want = want != 0;
                }
                if (got != want && bad++ < 5)
                    ADD_FAILURE() << what << " at (" << x << ", " << y << ", " << z << "): " << got
                                  << " != " << want;
            }
}

} // namespace zulibtest

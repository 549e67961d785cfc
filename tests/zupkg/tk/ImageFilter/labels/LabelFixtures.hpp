// Small helpers of the labelling and distance tests: volumes from value
// lists, random binary volumes, and scipy.ndimage run on saved volumes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

namespace labelsupport {

using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;
using Image = std::shared_ptr<zupkg::fund::voxels::ZuMemoryVoxelBufferm>;

inline Image zeros(int x, int y, int z, Depth depth = Depth::BP32) {
    return std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(x, y, z, depth);
}

// Foreground 1 with the given probability, from a fixed seed.
inline Image randomBinary(int size, double density, unsigned seed, Depth depth = Depth::BP8) {
    auto v = zeros(size, size, size, depth);
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int z = 0; z < size; ++z)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (u(gen) < density) v->setValue(x, y, z, 1);
    return v;
}

inline std::vector<int32_t> values(const zupkg::fund::voxels::ZuConstVoxels& v) {
    std::vector<int32_t> out;
    for (int z = 0; z < v.zsize(); ++z)
        for (int y = 0; y < v.ysize(); ++y)
            for (int x = 0; x < v.xsize(); ++x)
                out.push_back(v.getValue(x, y, z));
    return out;
}

// Runs a scipy script on the saved volume: the script finds the input at
// sys.argv[1] and writes its answer array (np.save) to sys.argv[2].
inline std::vector<int32_t> scipyOn(const zupkg::fund::voxels::ZuConstVoxels& v, const std::string& body,
                                    const std::vector<std::string>& extra = {}) {
    testsupport::TempDir dir;
    testsupport::saveNpy(v, dir.file("in.npy"));
    std::vector<std::string> args{dir.file("in.npy"), dir.file("out.npy")};
    args.insert(args.end(), extra.begin(), extra.end());
    auto r = testsupport::runPython("import sys\nimport numpy as np\nimport scipy.ndimage as ndi\n"
                                    "a = np.load(sys.argv[1])\n" +
                                        body,
                                    args);
    EXPECT_EQ(r.status, 0) << r.err;
    auto out = testsupport::loadNpy(dir.file("out.npy"));
    return std::vector<int32_t>(out.values.begin(), out.values.end());
}

} // namespace labelsupport

// Shared helpers of the grey-level volume filter tests: seeded random
// volumes, their values in x-fastest order, and a Python oracle whose
// answers are whitespace-separated numbers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

namespace volumetest {

using zupkg::fund::voxels::ZuConstVoxels;
using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
using Depth = ZuConstVoxels::Depth;

inline std::shared_ptr<ZuMemoryVoxelBufferm> randomVolume(int32_t X, int32_t Y, int32_t Z, Depth depth,
                                                          int32_t lo, int32_t hi, unsigned seed) {
    auto v = std::make_shared<ZuMemoryVoxelBufferm>(X, Y, Z, depth);
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int32_t> dist(lo, hi);
    for (int32_t z = 0; z < Z; ++z)
        for (int32_t y = 0; y < Y; ++y)
            for (int32_t x = 0; x < X; ++x)
                v->setValue(x, y, z, dist(gen));
    return v;
}

inline std::vector<int32_t> valuesOf(const ZuConstVoxels& v) {
    std::vector<int32_t> out;
    for (int32_t z = 0; z < v.zsize(); ++z)
        for (int32_t y = 0; y < v.ysize(); ++y)
            for (int32_t x = 0; x < v.xsize(); ++x)
                out.push_back(v.getValue(x, y, z));
    return out;
}

// Runs the script with the arguments; its standard output as numbers.
inline std::vector<double> pythonNumbers(const std::string& script, const std::vector<std::string>& args) {
    const auto r = testsupport::runPython(script, args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<double> out;
    std::istringstream in(r.out);
    double d;
    while (in >> d)
        out.push_back(d);
    return out;
}

inline std::vector<int32_t> asInts(const std::vector<double>& v) {
    return std::vector<int32_t>(v.begin(), v.end());
}

} // namespace volumetest

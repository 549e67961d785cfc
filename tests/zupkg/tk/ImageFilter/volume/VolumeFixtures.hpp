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

using testsupport::randomVolume;
using testsupport::valuesOf;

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

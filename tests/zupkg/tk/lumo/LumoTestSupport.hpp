// Helpers of the viewer window tests: windows over small volumes, deleted
// after each test.
#pragma once

#include <QApplication>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zupkg/fund/sframe/WindowTestSupport.hpp"
#include "zupkg/fund/winv/AreaTestSupport.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace lumotest {

using areatest::Depth;
using areatest::volume;
using zupkg::tk::lumo::ZuLumoFrame;

class LumoTest : public windowtest::WindowTest {};

// A window over a new volume of the values (x fastest), titled "t".
inline ZuLumoFrame* window(int32_t xs, int32_t ys, int32_t zs, Depth depth,
                           const std::vector<double>& values) {
    return ZuLumoFrame::create(volume(xs, ys, zs, depth, values), std::string("t"));
}

} // namespace lumotest

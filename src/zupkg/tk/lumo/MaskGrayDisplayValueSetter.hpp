// The image in normalised grey, each pixel tinted by its label in the mask
// of the window's mask producer: labels 1 to 6 keep red, green, yellow,
// blue, magenta and cyan, 7 is red again, and a negative label takes the
// non-negative remainder. The setter may outlive its producer and even its
// window (a saved setter is put back later): without a producer whose mask
// holds the point, it shows the plain grey.
#pragma once

#include <QPointer>

#include <array>
#include <cstdint>

#include "zupkg/fund/winv/ZuValueSetter.hpp"

namespace zupkg::tk::lumo {

class ZuLumoFrame;

class MaskGrayDisplayValueSetter : public fund::winv::ZuNormalizedGrayDisplayValueSetter {
public:
    // Over the range of the whole image of lmf's display area.
    explicit MaskGrayDisplayValueSetter(ZuLumoFrame& lmf);

    // The index into bitMask of a label other than 0.
    static int32_t maskIndex(int32_t label);
    void setValue(fund::winv::ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) override;

    std::array<int32_t, 6> bitMask{static_cast<int32_t>(0xff0000ff), static_cast<int32_t>(0xff00ff00),
                                   static_cast<int32_t>(0xff00ffff), static_cast<int32_t>(0xffff0000),
                                   static_cast<int32_t>(0xffff00ff), static_cast<int32_t>(0xffffff00)};
    QPointer<ZuLumoFrame> lmf;
    bool showMaskFlag = true;
};

} // namespace zupkg::tk::lumo

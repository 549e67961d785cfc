/*
 * Redraws one voxel of the image as grey and, where the mask has a non-zero label, keeps only the
 * colour channels that label selects. The mask is looked up through the window's maskp at each
 * call, so a producer swapped or dropped later takes effect at the next draw.
 */
#include "zupkg/tk/lumo/MaskGrayDisplayValueSetter.hpp"

#include "zupkg/fund/winv/ZuVoxelArea.hpp"
#include "zupkg/tk/lumo/MaskProducer.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

MaskGrayDisplayValueSetter::MaskGrayDisplayValueSetter(ZuLumoFrame& frame)
    : ZuNormalizedGrayDisplayValueSetter(frame.displayArea("a mask grey setter")), lmf(&frame) {}

int32_t MaskGrayDisplayValueSetter::maskIndex(int32_t label) {
    // (label - 1) in 64 bits: INT_MIN must not wrap.
    const int64_t r = (int64_t{label} - 1) % 6;
    // The remainder of a negative number is negative or 0 in C++, so 6 is added before the second
    // remainder: label 1 gives 0, 7 gives 0, and -1 gives -2, then 4.
    return static_cast<int32_t>((r + 6) % 6);
}

void MaskGrayDisplayValueSetter::setValue(fund::winv::ZuVoxelArea& area, int32_t x, int32_t y, int32_t z,
                                          int32_t value) {
    // A window gone since: the area given is all there is.
    fund::winv::ZuVoxelArea* target = lmf ? lmf->getVoxelArea() : &area;
    if (target == nullptr || z != target->currentZ()) return;
    int32_t c = convertValue(value);
    if (showMaskFlag && lmf) {
        const auto& producer = lmf->maskp;
        if (producer && producer->maskImg && producer->maskImg->checkIndex(x, y, z)) {
            const int32_t l = producer->maskImg->getValue(x, y, z);
            if (l != 0) c &= bitMask[static_cast<size_t>(maskIndex(l))];
        }
    }
    target->setDisplayValue(x, y, c);
}

} // namespace zupkg::tk::lumo

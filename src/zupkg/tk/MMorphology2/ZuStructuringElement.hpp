// A structuring element of grey-level morphology: a signed, inclusive 3D box
// of offsets, each with a 16-bit weight. Weight 0 marks an offset inside the
// element, -32768 (minValue()) one outside it; other weights make a non-flat
// element. The morphology operations read every weight of the box, outside
// ones included.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace zupkg::tk::MMorphology2 {

class ZuStructuringElement {
public:
    // One offset of the box with its weight.
    struct Offset {
        int32_t x, y, z, weight;
    };

    // Every weight 0: a flat box. A box whose weight image cannot be made
    // (an end before its start) is raised wrapped in ZuExceptionWrapper.
    ZuStructuringElement(int32_t xStart, int32_t yStart, int32_t zStart, int32_t xEnd, int32_t yEnd,
                         int32_t zEnd);
    virtual ~ZuStructuringElement() = default;

    // Header line of the box, then the weights row by row, a blank line
    // after each z plane.
    virtual std::string toString() const;
    // The weight of offset (x, y, z); offsets outside the box fail as the
    // weight image does.
    virtual int32_t getValue(int32_t x, int32_t y, int32_t z) const;
    virtual int32_t maxValue() const { return 32767; }
    virtual int32_t minValue() const { return -32768; }
    virtual void setValue(int32_t x, int32_t y, int32_t z, int32_t value);
    // The weight image itself (not a copy), origin at (xs, ys, zs).
    virtual std::shared_ptr<fund::voxels::ZuVoxels> toVoxels() const;
    virtual int32_t xe() const { return xEnd; }
    virtual int32_t xs() const { return xStart; }
    virtual int32_t ye() const { return yEnd; }
    virtual int32_t ys() const { return yStart; }
    virtual int32_t ze() const { return zEnd; }
    virtual int32_t zs() const { return zStart; }

    // Every offset of the box with its current weight, z outermost, x
    // innermost: what one operation reads.
    std::vector<Offset> offsets() const;

private:
    int32_t xStart, xEnd, yStart, yEnd, zStart, zEnd;
    std::shared_ptr<fund::mi::ZuMappedImage> buff;
};

// Makers of the usual elements; every weight of the box is written, 0
// inside and -32768 outside.
class ZuStructuringElementGenerator {
public:
    ZuStructuringElementGenerator() = default;

    // Box -r..r on every axis; inside when x² + y² + z² <= r².
    static std::shared_ptr<ZuStructuringElement> generateBallSE(int32_t r);
    // Box -r..r in x and y, z 0; inside when sqrt(x² + y²) <= r.
    static std::shared_ptr<ZuStructuringElement> generateDiskSE(int32_t r);
    // Box -outer..outer in x and y, z 0; inside when inner <= sqrt(x² + y²) <= outer.
    static std::shared_ptr<ZuStructuringElement> generateRingSE(int32_t outer, int32_t inner);
    // The element reflected through the origin: weight(-o) = e.weight(o).
    static std::shared_ptr<ZuStructuringElement> symmetricSE(const ZuStructuringElement& e);
};

} // namespace zupkg::tk::MMorphology2

// A 2D box of pixels by its minimum and maximum corners, both ends
// included: (0, 0, xsize - 1, ysize - 1) is a whole image. Nothing keeps the
// minimum below the maximum; such a box is empty (setNegativeLimit makes one
// for expands to grow). Integer arithmetic wraps in 32 bits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jsem/Object.hpp"
#include "jsem/Serial.hpp"

namespace zupkg::fund::io {
class ZuStringTokenizer;
}

namespace zupkg::fund::bbox {

class ZuBBox2i final : public jsem::Object, public jsem::Serializable {
public:
    static constexpr const char* kTypeName = "zupkg.fund.bbox.ZuBBox2i";
    // One tenth of the 32-bit maximum, rounded down; the limit of setNegativeLimit and setPositiveLimit.
    static constexpr int32_t kINFINITY = 214748364;

    ZuBBox2i() = default;
    ZuBBox2i(int32_t x0, int32_t y0, int32_t x1, int32_t y1) : x0(x0), y0(y0), x1(x1), y1(y1) {}
    // Each rounded to the nearest integer, halves to the even one, then
    // saturated to 32 bits (NaN gives 0).
    ZuBBox2i(double x0, double y0, double x1, double y1);
    // a[0] .. a[3]; a shorter array is an index failure before anything is set.
    explicit ZuBBox2i(const std::vector<int32_t>& a);

    int32_t xs() const { return x0; }
    int32_t ys() const { return y0; }
    int32_t xe() const { return x1; }
    int32_t ye() const { return y1; }
    void xs(int32_t v) { x0 = v; }
    void ys(int32_t v) { y0 = v; }
    void xe(int32_t v) { x1 = v; }
    void ye(int32_t v) { y1 = v; }

    int32_t xsize() const;
    int32_t ysize() const;
    int32_t area() const;
    // c[0], c[1] := (min + max) / 2, truncated; returns c.
    std::vector<int32_t>& center(std::vector<int32_t>& c) const;
    bool includes(int32_t x, int32_t y) const { return x0 <= x && x <= x1 && y0 <= y && y <= y1; }
    // Grows to the point; z is not used.
    void expands(int32_t x, int32_t y, int32_t z);
    void expands(const ZuBBox2i& other);
    // The intersection with the given box.
    void chop(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    void dilation(int32_t dx, int32_t dy);
    void erosion(int32_t dx, int32_t dy);
    void shift(int32_t dx, int32_t dy);
    // Shifts by r times the width max - min (not the inclusive size) per axis.
    void shiftByWidthRatio(int32_t rx, int32_t ry);
    void setNegativeLimit() { setNegativeLimit(kINFINITY); }
    void setNegativeLimit(int32_t v);
    void setPositiveLimit() { setPositiveLimit(kINFINITY); }
    void setPositiveLimit(int32_t v);
    // Four nextInt() values in field order; a failure leaves those read before it set.
    void parse(io::ZuStringTokenizer& t);

    // "x0 y0 x1 y1".
    std::string toString() const override;
    std::shared_ptr<ZuBBox2i> clone() const { return std::make_shared<ZuBBox2i>(*this); }
    const char* serialName() const override { return kTypeName; }
    void writeSerial(jsem::SerialWriter& out) const override;
    static ZuBBox2i readSerial(jsem::SerialReader& in);

    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
};

// Makes the three boxes known to the serial reader; idempotent.
void registerSerialTypes();

} // namespace zupkg::fund::bbox

// A 3D box of voxels by its minimum and maximum corners, both ends included.
// Integer arithmetic wraps in 32 bits.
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

class ZuBBox3i final : public jsem::Object, public jsem::Serializable {
public:
    static constexpr const char* kTypeName = "zupkg.fund.bbox.ZuBBox3i";
    // One tenth of the 32-bit maximum, rounded down.
    static constexpr int32_t kINFINITY = 214748364;

    ZuBBox3i() = default;
    ZuBBox3i(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1)
        : x0(x0), y0(y0), z0(z0), x1(x1), y1(y1), z1(z1) {}
    ZuBBox3i(const ZuBBox3i& other) = default;
    ZuBBox3i& operator=(const ZuBBox3i& other) = default;
    // a[0] .. a[5]; a shorter array is an index failure before anything is set.
    explicit ZuBBox3i(const std::vector<int32_t>& a);
    explicit ZuBBox3i(const std::vector<int16_t>& a);

    int32_t xs() const { return x0; }
    int32_t ys() const { return y0; }
    int32_t zs() const { return z0; }
    int32_t xe() const { return x1; }
    int32_t ye() const { return y1; }
    int32_t ze() const { return z1; }
    void xs(int32_t v) { x0 = v; }
    void ys(int32_t v) { y0 = v; }
    void zs(int32_t v) { z0 = v; }
    void xe(int32_t v) { x1 = v; }
    void ye(int32_t v) { y1 = v; }
    void ze(int32_t v) { z1 = v; }

    int32_t xsize() const;
    int32_t ysize() const;
    int32_t zsize() const;
    int32_t area() const;
    // (min + max) / 2 per axis, truncated; the entries before a missing one are written first.
    std::vector<int32_t>& center(std::vector<int32_t>& c) const;
    // (min + max) / 2 per axis as a real, the sum taken in 32 bits.
    std::vector<double>& center(std::vector<double>& c) const;
    bool includes(int32_t x, int32_t y, int32_t z) const {
        return x0 <= x && x <= x1 && y0 <= y && y <= y1 && z0 <= z && z <= z1;
    }
    void expands(int32_t x, int32_t y, int32_t z);
    void expands(const ZuBBox3i& other);
    void chop(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1);
    void dilation(int32_t dx, int32_t dy, int32_t dz);
    void erosion(int32_t dx, int32_t dy, int32_t dz);
    void shift(int32_t dx, int32_t dy, int32_t dz);
    void shiftByWidthRatio(int32_t rx, int32_t ry, int32_t rz);
    void setNegativeLimit() { setNegativeLimit(kINFINITY); }
    void setNegativeLimit(int32_t v);
    void setPositiveLimit() { setPositiveLimit(kINFINITY); }
    void setPositiveLimit(int32_t v);
    void setValues(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1);
    // Each coordinate cut to its low 16 bits.
    std::vector<int16_t> getShorts() const;
    // s[0] .. s[5] one after the other; a short array fails at its end.
    void setShorts(const std::vector<int16_t>& s);
    void parse(io::ZuStringTokenizer& t);

    std::string toString() const override;
    std::shared_ptr<ZuBBox3i> clone() const { return std::make_shared<ZuBBox3i>(*this); }
    const char* serialName() const override { return kTypeName; }
    void writeSerial(jsem::SerialWriter& out) const override;
    static ZuBBox3i readSerial(jsem::SerialReader& in);

    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t z0 = 0;
    int32_t x1 = 0;
    int32_t y1 = 0;
    int32_t z1 = 0;
};

} // namespace zupkg::fund::bbox

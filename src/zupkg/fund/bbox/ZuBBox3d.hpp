// A 3D box of real coordinates by its minimum and maximum corners. The
// displayer collects a scene's extent in one: setNegativeLimit() makes an
// empty box, and expands grows it by each point. Smaller and larger follow
// the platform's minimum and maximum of reals: NaN wins, and -0.0 is below
// +0.0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jsem/Object.hpp"
#include "jsem/Serial.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"

namespace zupkg::fund::io {
class ZuStringTokenizer;
}

namespace zupkg::fund::bbox {

class ZuBBox3d final : public jsem::Object, public jsem::Serializable {
public:
    static constexpr const char* kTypeName = "zupkg.fund.bbox.ZuBBox3d";
    static constexpr double kINFINITY = 1e100;

    ZuBBox3d() = default;
    ZuBBox3d(double x0, double y0, double z0, double x1, double y1, double z1)
        : x0(x0), y0(y0), z0(z0), x1(x1), y1(y1), z1(z1) {}
    ZuBBox3d(const ZuBBox3d& other) = default;
    ZuBBox3d& operator=(const ZuBBox3d& other) = default;
    // a[0] .. a[5]; a shorter array is an index failure before anything is set.
    explicit ZuBBox3d(const std::vector<double>& a);

    double xs() const { return x0; }
    double ys() const { return y0; }
    double zs() const { return z0; }
    double xe() const { return x1; }
    double ye() const { return y1; }
    double ze() const { return z1; }
    void xs(double v) { x0 = v; }
    void ys(double v) { y0 = v; }
    void zs(double v) { z0 = v; }
    void xe(double v) { x1 = v; }
    void ye(double v) { y1 = v; }
    void ze(double v) { z1 = v; }

    double lengthX() const { return x1 - x0; }
    double lengthY() const { return y1 - y0; }
    double lengthZ() const { return z1 - z0; }
    // The coordinate rounded to the nearest integer, halves up (-2.5 gives
    // -2), saturated to 64 bits (NaN gives 0), of which the low 32 bits.
    int32_t xsi() const;
    int32_t ysi() const;
    int32_t zsi() const;
    int32_t xei() const;
    int32_t yei() const;
    int32_t zei() const;
    // k = 0 .. 5: x0, y0, z0, x1, y1, z1; any other k: z1.
    double xyz(int32_t k) const;
    // (x1 - x0 + 1)(y1 - y0 + 1)(z1 - z0 + 1).
    double areai() const;
    double diagonalLength() const;
    std::vector<double>& center(std::vector<double>& c) const;
    // v.setValue(axis, (min + max) / 2) for axes 0, 1 and 2; returns v.
    mmatrix::ZuMVector& center(mmatrix::ZuMVector& v) const;
    // Both ends included; a NaN coordinate is never included.
    bool includes(double x, double y, double z) const {
        return x0 <= x && x <= x1 && y0 <= y && y <= y1 && z0 <= z && z <= z1;
    }
    bool includes(const mmatrix::ZuConstMVector& v) const {
        return includes(v.getValue(0), v.getValue(1), v.getValue(2));
    }
    void expands(double x, double y, double z);
    void expands(const ZuBBox3d& other);
    void dilation(double dx, double dy, double dz);
    void erosion(double dx, double dy, double dz);
    void shift(double dx, double dy, double dz);
    void shiftByWidthRatio(double rx, double ry, double rz);
    ZuBBox3d& setNegativeLimit() { return setNegativeLimit(kINFINITY); }
    ZuBBox3d& setNegativeLimit(double v);
    ZuBBox3d& setPositiveLimit() { return setPositiveLimit(kINFINITY); }
    ZuBBox3d& setPositiveLimit(double v);
    void setValues(double x0, double y0, double z0, double x1, double y1, double z1);
    std::vector<double> toArray() const { return {x0, y0, z0, x1, y1, z1}; }
    // Six nextDouble() values in field order.
    void parse(io::ZuStringTokenizer& t);

    // The six shortest real texts, separated by blanks ("1.0E100", "-0.5").
    std::string toString() const override;
    std::string toString(std::string_view delimiter) const;
    std::shared_ptr<ZuBBox3d> clone() const { return std::make_shared<ZuBBox3d>(*this); }
    const char* serialName() const override { return kTypeName; }
    void writeSerial(jsem::SerialWriter& out) const override;
    static ZuBBox3d readSerial(jsem::SerialReader& in);

    double x0 = 0.0;
    double y0 = 0.0;
    double z0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    double z1 = 0.0;
};

} // namespace zupkg::fund::bbox

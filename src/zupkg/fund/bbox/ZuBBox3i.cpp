/*
 * Arithmetic, growth, clipping and text or binary transfer of an integer box held in six public
 * coordinates. Nothing here forces a minimum to stay at or below its maximum: a box with crossed
 * corners serves as the empty box, from which expands() grows an extent. Sums, differences and
 * products go through the three wrapping helpers, so extreme corners give wrapped numbers instead
 * of failures. Most of the methods that move corners work out new values first and store them
 * through setValues().
 */
#include "zupkg/fund/bbox/ZuBBox3i.hpp"

#include <algorithm>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/io/ZuStringTokenizer.hpp"

namespace zupkg::fund::bbox {

namespace {
// 32-bit arithmetic that wraps.
int32_t wadd(int32_t a, int32_t b) {
    // Signed overflow is undefined in C++, so the sum is taken on unsigned values: 2147483647 + 1
    // comes out as -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wsub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t wmul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
void checkIndex(size_t k, size_t length) {
    if (k >= length)
        throw jsem::IndexError("Index " + std::to_string(k) + " out of bounds for length " +
                               std::to_string(length));
}
} // namespace

ZuBBox3i::ZuBBox3i(const std::vector<int32_t>& a) {
    // The size is passed as the index too, so the check is sure to throw and names the first
    // missing entry: four values give "Index 4 out of bounds for length 4".
    if (a.size() < 6) checkIndex(a.size(), a.size());
    setValues(a[0], a[1], a[2], a[3], a[4], a[5]);
}

ZuBBox3i::ZuBBox3i(const std::vector<int16_t>& a) {
    if (a.size() < 6) checkIndex(a.size(), a.size());
    setValues(a[0], a[1], a[2], a[3], a[4], a[5]);
}

int32_t ZuBBox3i::xsize() const {
    // The 1 counts the end voxel: 3..5 has size 3, and 2..1 has size 0.
    return wadd(wsub(x1, x0), 1);
}
int32_t ZuBBox3i::ysize() const {
    return wadd(wsub(y1, y0), 1);
}
int32_t ZuBBox3i::zsize() const {
    return wadd(wsub(z1, z0), 1);
}
int32_t ZuBBox3i::area() const {
    // The product wraps as well: 2048 voxels along each axis are 2^33 in all, which comes out as
    // 0.
    return wmul(wmul(xsize(), ysize()), zsize());
}

std::vector<int32_t>& ZuBBox3i::center(std::vector<int32_t>& c) const {
    // Division drops the fraction toward zero, so corners -3 and 0 give -1, not -2.
    const int32_t v[3] = {wadd(x0, x1) / 2, wadd(y0, y1) / 2, wadd(z0, z1) / 2};
    for (size_t k = 0; k < 3; ++k) {
        checkIndex(k, c.size());
        c[k] = v[k];
    }
    return c;
}

std::vector<double>& ZuBBox3i::center(std::vector<double>& c) const {
    const int32_t v[3] = {wadd(x0, x1), wadd(y0, y1), wadd(z0, z1)};
    for (size_t k = 0; k < 3; ++k) {
        checkIndex(k, c.size());
        // Dividing by a real keeps the half: corners -3 and 0 give -1.5.
        c[k] = v[k] / 2.0;
    }
    return c;
}

void ZuBBox3i::expands(int32_t x, int32_t y, int32_t z) {
    // After setNegativeLimit() the first point becomes both corners, since it lies below the huge
    // minimum and above the huge maximum.
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
    z0 = std::min(z0, z);
    z1 = std::max(z1, z);
}

void ZuBBox3i::expands(const ZuBBox3i& other) {
    x0 = std::min(x0, other.x0);
    x1 = std::max(x1, other.x1);
    y0 = std::min(y0, other.y0);
    y1 = std::max(y1, other.y1);
    z0 = std::min(z0, other.z0);
    z1 = std::max(z1, other.z1);
}

void ZuBBox3i::chop(int32_t cx0, int32_t cy0, int32_t cz0, int32_t cx1, int32_t cy1, int32_t cz1) {
    // Keeps the overlap with the given box. Without an overlap the corners cross: 0..4 chopped to
    // 10..20 becomes 10..4, which includes no point.
    x0 = std::max(x0, cx0);
    x1 = std::min(x1, cx1);
    y0 = std::max(y0, cy0);
    y1 = std::min(y1, cy1);
    z0 = std::max(z0, cz0);
    z1 = std::min(z1, cz1);
}

void ZuBBox3i::dilation(int32_t dx, int32_t dy, int32_t dz) {
    setValues(wsub(x0, dx), wsub(y0, dy), wsub(z0, dz), wadd(x1, dx), wadd(y1, dy), wadd(z1, dz));
}

void ZuBBox3i::erosion(int32_t dx, int32_t dy, int32_t dz) {
    // Eroding by more than half the width crosses the corners: 0..3 eroded by 2 becomes 2..1.
    setValues(wadd(x0, dx), wadd(y0, dy), wadd(z0, dz), wsub(x1, dx), wsub(y1, dy), wsub(z1, dz));
}

void ZuBBox3i::shift(int32_t dx, int32_t dy, int32_t dz) {
    setValues(wadd(x0, dx), wadd(y0, dy), wadd(z0, dz), wadd(x1, dx), wadd(y1, dy), wadd(z1, dz));
}

void ZuBBox3i::shiftByWidthRatio(int32_t rx, int32_t ry, int32_t rz) {
    // The unit is maximum minus minimum, one less than xsize(): 0..9 with ratio 1 moves to 9..18.
    shift(wmul(rx, wsub(x1, x0)), wmul(ry, wsub(y1, y0)), wmul(rz, wsub(z1, z0)));
}

void ZuBBox3i::setNegativeLimit(int32_t v) {
    // The minimum gets v and the maximum -v, so a positive v makes an empty box.
    setValues(v, v, v, wsub(0, v), wsub(0, v), wsub(0, v));
}

void ZuBBox3i::setPositiveLimit(int32_t v) {
    setValues(wsub(0, v), wsub(0, v), wsub(0, v), v, v, v);
}

void ZuBBox3i::setValues(int32_t ax0, int32_t ay0, int32_t az0, int32_t ax1, int32_t ay1, int32_t az1) {
    // The arguments are complete before the first field changes, so callers may build them from
    // the current corners.
    x0 = ax0;
    y0 = ay0;
    z0 = az0;
    x1 = ax1;
    y1 = ay1;
    z1 = az1;
}

std::vector<int16_t> ZuBBox3i::getShorts() const {
    // Values beyond 16 bits change: 40000 becomes -25536.
    return {jsem::i2s(x0), jsem::i2s(y0), jsem::i2s(z0), jsem::i2s(x1), jsem::i2s(y1), jsem::i2s(z1)};
}

void ZuBBox3i::setShorts(const std::vector<int16_t>& s) {
    int32_t* fields[6] = {&x0, &y0, &z0, &x1, &y1, &z1};
    for (size_t k = 0; k < 6; ++k) {
        // Tested entry by entry, so a short array leaves the earlier fields already replaced,
        // unlike the array constructors.
        checkIndex(k, s.size());
        *fields[k] = s[k];
    }
}

void ZuBBox3i::parse(io::ZuStringTokenizer& t) {
    // The tokens are taken minimum corner first; if one fails, the fields before it keep their new
    // values.
    x0 = t.nextInt();
    y0 = t.nextInt();
    z0 = t.nextInt();
    x1 = t.nextInt();
    y1 = t.nextInt();
    z1 = t.nextInt();
}

std::string ZuBBox3i::toString() const {
    return std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(z0) + " " +
           std::to_string(x1) + " " + std::to_string(y1) + " " + std::to_string(z1);
}

void ZuBBox3i::writeSerial(jsem::SerialWriter& out) const {
    const int32_t v[6] = {x0, y0, z0, x1, y1, z1};
    out.data().writeInts(v, 6);
}

ZuBBox3i ZuBBox3i::readSerial(jsem::SerialReader& in) {
    int32_t v[6];
    // The order must match the one in writeSerial().
    in.data().readInts(v, 6);
    return ZuBBox3i(v[0], v[1], v[2], v[3], v[4], v[5]);
}

} // namespace zupkg::fund::bbox

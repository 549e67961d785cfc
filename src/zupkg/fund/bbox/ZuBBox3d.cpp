/*
 * Keeps a box of reals by its minimum and maximum corners, with explicit rules for NaN, signed
 * zeros and rounding. expands goes through minOf and maxOf, the integer getters through
 * roundHalfUp, and moves and limits through setValues. As in the pixel box, nothing orders the
 * corners. The text form goes through numberText, while the serial form stores the bit patterns,
 * so each value comes back with the same bits.
 */
#include "zupkg/fund/bbox/ZuBBox3d.hpp"

#include <bit>
#include <cmath>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "zupkg/fund/io/ZuStringTokenizer.hpp"

namespace zupkg::fund::bbox {

namespace {
bool isNegativeZero(double v) {
    return v == 0.0 && std::signbit(v);
}
// The platform's minimum and maximum of reals: NaN wins, -0.0 is below +0.0.
double minOf(double a, double b) {
    // Only a needs the test: when b is NaN the comparison below is false and b is returned anyway.
    if (a != a) return a;
    // The comparison treats both zeros as equal and would return a, so +0.0 against -0.0 has to be
    // settled here.
    if (a == 0.0 && b == 0.0 && isNegativeZero(b)) return b;
    return a <= b ? a : b;
}
double maxOf(double a, double b) {
    if (a != a) return a;
    // The mirror case: -0.0 >= +0.0 holds, so without this line the negative zero would win.
    if (a == 0.0 && b == 0.0 && isNegativeZero(a)) return b;
    return a >= b ? a : b;
}
// Nearest integer, halves up, exactly (0.49999999999999994 gives 0): the
// floor, plus one when the fraction is a half or more.
int32_t roundHalfUp(double v) {
    const double f = std::floor(v);
    // For -2.5 the floor is -3 and the fraction 0.5, so the result is -2; 2.5 gives 3. Comparing
    // the fraction avoids adding 0.5 to v, a sum that may itself round up.
    const double r = v - f >= 0.5 ? f + 1.0 : f;
    return jsem::l2i(jsem::d2l(r));
}
} // namespace

ZuBBox3d::ZuBBox3d(const std::vector<double>& a) {
    // Checked before any corner is assigned; the message names the first missing index.
    if (a.size() < 6)
        throw jsem::IndexError("Index " + std::to_string(a.size()) + " out of bounds for length " +
                               std::to_string(a.size()));
    setValues(a[0], a[1], a[2], a[3], a[4], a[5]);
}

int32_t ZuBBox3d::xsi() const {
    return roundHalfUp(x0);
}
int32_t ZuBBox3d::ysi() const {
    return roundHalfUp(y0);
}
int32_t ZuBBox3d::zsi() const {
    return roundHalfUp(z0);
}
int32_t ZuBBox3d::xei() const {
    return roundHalfUp(x1);
}
int32_t ZuBBox3d::yei() const {
    return roundHalfUp(y1);
}
int32_t ZuBBox3d::zei() const {
    return roundHalfUp(z1);
}

double ZuBBox3d::xyz(int32_t k) const {
    switch (k) {
    case 0:
        return x0;
    case 1:
        return y0;
    case 2:
        return z0;
    case 3:
        return x1;
    case 4:
        return y1;
    // Takes 5 and also each index outside 0 to 5, negative ones included; no index raises.
    default:
        return z1;
    }
}

double ZuBBox3d::areai() const {
    // Counts both ends on the three axes, so it is a number of cells: 0 to 9 on each axis gives 10
    // * 10 * 10 = 1000.
    return (x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1);
}

double ZuBBox3d::diagonalLength() const {
    // Plain differences without the added 1 of areai: sides of 3, 4 and 12 give 13.
    const double dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

std::vector<double>& ZuBBox3d::center(std::vector<double>& c) const {
    const double v[3] = {(x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2};
    for (size_t k = 0; k < 3; ++k) {
        // Checked per entry, so a shorter array keeps the centre values written before the
        // failure.
        if (k >= c.size())
            throw jsem::IndexError("Index " + std::to_string(k) + " out of bounds for length " +
                                   std::to_string(c.size()));
        c[k] = v[k];
    }
    return c;
}

mmatrix::ZuMVector& ZuBBox3d::center(mmatrix::ZuMVector& v) const {
    v.setValue(0, (x0 + x1) / 2);
    v.setValue(1, (y0 + y1) / 2);
    v.setValue(2, (z0 + z1) / 2);
    return v;
}

void ZuBBox3d::expands(double x, double y, double z) {
    // A NaN coordinate stays: once a corner is NaN, minOf and maxOf return it for whatever point
    // follows.
    x0 = minOf(x0, x);
    x1 = maxOf(x1, x);
    y0 = minOf(y0, y);
    y1 = maxOf(y1, y);
    z0 = minOf(z0, z);
    z1 = maxOf(z1, z);
}

void ZuBBox3d::expands(const ZuBBox3d& other) {
    x0 = minOf(x0, other.x0);
    x1 = maxOf(x1, other.x1);
    y0 = minOf(y0, other.y0);
    y1 = maxOf(y1, other.y1);
    z0 = minOf(z0, other.z0);
    z1 = maxOf(z1, other.z1);
}

void ZuBBox3d::dilation(double dx, double dy, double dz) {
    // All six arguments are computed from the old corners before setValues assigns the first one.
    setValues(x0 - dx, y0 - dy, z0 - dz, x1 + dx, y1 + dy, z1 + dz);
}

void ZuBBox3d::erosion(double dx, double dy, double dz) {
    setValues(x0 + dx, y0 + dy, z0 + dz, x1 - dx, y1 - dy, z1 - dz);
}

void ZuBBox3d::shift(double dx, double dy, double dz) {
    setValues(x0 + dx, y0 + dy, z0 + dz, x1 + dx, y1 + dy, z1 + dz);
}

void ZuBBox3d::shiftByWidthRatio(double rx, double ry, double rz) {
    // The widths are read before shift changes a corner. With ratio 1 the box 0 to 10 moves to 10
    // to 20, touching its old place.
    shift(rx * (x1 - x0), ry * (y1 - y0), rz * (z1 - z0));
}

ZuBBox3d& ZuBBox3d::setNegativeLimit(double v) {
    // With a positive v the box is inverted, ready for expands; returning the box lets calls be
    // chained.
    setValues(v, v, v, -v, -v, -v);
    return *this;
}

ZuBBox3d& ZuBBox3d::setPositiveLimit(double v) {
    setValues(-v, -v, -v, v, v, v);
    return *this;
}

void ZuBBox3d::setValues(double ax0, double ay0, double az0, double ax1, double ay1, double az1) {
    x0 = ax0;
    y0 = ay0;
    z0 = az0;
    x1 = ax1;
    y1 = ay1;
    z1 = az1;
}

void ZuBBox3d::parse(io::ZuStringTokenizer& t) {
    // Each value is stored as soon as it is read, so a failure part way leaves a mix of new and
    // old corners.
    x0 = t.nextDouble();
    y0 = t.nextDouble();
    z0 = t.nextDouble();
    x1 = t.nextDouble();
    y1 = t.nextDouble();
    z1 = t.nextDouble();
}

std::string ZuBBox3d::toString() const {
    return toString(" ");
}

std::string ZuBBox3d::toString(std::string_view delimiter) const {
    // The first value is written outside the loop so that the delimiter appears only between
    // values.
    std::string out = jsem::numberText(x0);
    for (double v : {y0, z0, x1, y1, z1}) {
        out += delimiter;
        out += jsem::numberText(v);
    }
    return out;
}

void ZuBBox3d::writeSerial(jsem::SerialWriter& out) const {
    // Bit patterns keep -0.0 and NaN exactly. The order, minimum corner and then maximum, must
    // match readSerial.
    const int64_t bits[6] = {std::bit_cast<int64_t>(x0), std::bit_cast<int64_t>(y0),
                             std::bit_cast<int64_t>(z0), std::bit_cast<int64_t>(x1),
                             std::bit_cast<int64_t>(y1), std::bit_cast<int64_t>(z1)};
    out.data().writeLongs(bits, 6);
}

ZuBBox3d ZuBBox3d::readSerial(jsem::SerialReader& in) {
    int64_t bits[6];
    in.data().readLongs(bits, 6);
    return ZuBBox3d(std::bit_cast<double>(bits[0]), std::bit_cast<double>(bits[1]),
                    std::bit_cast<double>(bits[2]), std::bit_cast<double>(bits[3]),
                    std::bit_cast<double>(bits[4]), std::bit_cast<double>(bits[5]));
}

} // namespace zupkg::fund::bbox

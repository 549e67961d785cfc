/*
 * Does the integer arithmetic of a pixel box whose two corners both belong to it. Sizes, moves and
 * the centre go through the wrapping helpers, while growing and chopping only compare corners and
 * can't overflow. No method reorders the corners, so an inverted box stays inverted until expands
 * or a setter changes it. The file also registers the serial readers of all three box types.
 */
#include "zupkg/fund/bbox/ZuBBox2i.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/bbox/ZuBBox3d.hpp"
#include "zupkg/fund/bbox/ZuBBox3i.hpp"
#include "zupkg/fund/io/ZuStringTokenizer.hpp"

namespace zupkg::fund::bbox {

namespace {
// 32-bit arithmetic that wraps.
int32_t wadd(int32_t a, int32_t b) {
    // Signed overflow is undefined in C++, so the sum is formed unsigned: 2147483647 + 1 gives
    // -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wsub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t wmul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t rintToInt(double v) {
    // In the default rounding mode nearbyint takes halves to the even neighbour: 2.5 gives 2 and
    // 3.5 gives 4.
    return jsem::d2i(std::nearbyint(v));
}
// An index failure unless an array of length entries has an entry k.
void checkIndex(size_t k, size_t length) {
    if (k >= length)
        throw jsem::IndexError("Index " + std::to_string(k) + " out of bounds for length " +
                               std::to_string(length));
}
} // namespace

ZuBBox2i::ZuBBox2i(double x0, double y0, double x1, double y1)
    : x0(rintToInt(x0)), y0(rintToInt(y0)), x1(rintToInt(x1)), y1(rintToInt(y1)) {}

ZuBBox2i::ZuBBox2i(const std::vector<int32_t>& a) {
    // With both arguments equal the check is sure to raise, and the message names the first
    // missing index.
    if (a.size() < 4) checkIndex(a.size(), a.size());
    x0 = a[0];
    y0 = a[1];
    x1 = a[2];
    y1 = a[3];
}

int32_t ZuBBox2i::xsize() const {
    // Both ends count, so 0 to 255 is 256 pixels, and a maximum one below the minimum gives 0.
    return wadd(wsub(x1, x0), 1);
}
int32_t ZuBBox2i::ysize() const {
    return wadd(wsub(y1, y0), 1);
}
int32_t ZuBBox2i::area() const {
    return wmul(xsize(), ysize());
}

std::vector<int32_t>& ZuBBox2i::center(std::vector<int32_t>& c) const {
    // Division truncates toward zero: corners -3 and 0 give -1, not -2.
    const int32_t v[2] = {wadd(x0, x1) / 2, wadd(y0, y1) / 2};
    for (size_t k = 0; k < 2; ++k) {
        // Checked per entry, so an array of length 1 has c[0] set before the failure for c[1].
        checkIndex(k, c.size());
        c[k] = v[k];
    }
    return c;
}

void ZuBBox2i::expands(int32_t x, int32_t y, int32_t z) {
    (void)z;
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
}

void ZuBBox2i::expands(const ZuBBox2i& other) {
    x0 = std::min(x0, other.x0);
    x1 = std::max(x1, other.x1);
    y0 = std::min(y0, other.y0);
    y1 = std::max(y1, other.y1);
}

void ZuBBox2i::chop(int32_t cx0, int32_t cy0, int32_t cx1, int32_t cy1) {
    // Boxes that don't meet end up inverted: 0 to 4 chopped to 10 to 20 becomes 10 to 4.
    x0 = std::max(x0, cx0);
    x1 = std::min(x1, cx1);
    y0 = std::max(y0, cy0);
    y1 = std::min(y1, cy1);
}

void ZuBBox2i::dilation(int32_t dx, int32_t dy) {
    x0 = wsub(x0, dx);
    x1 = wadd(x1, dx);
    y0 = wsub(y0, dy);
    y1 = wadd(y1, dy);
}

void ZuBBox2i::erosion(int32_t dx, int32_t dy) {
    // Nothing stops the corners from crossing: 0 to 9 eroded by 5 becomes 5 to 4, of size 0.
    x0 = wadd(x0, dx);
    x1 = wsub(x1, dx);
    y0 = wadd(y0, dy);
    y1 = wsub(y1, dy);
}

void ZuBBox2i::shift(int32_t dx, int32_t dy) {
    x0 = wadd(x0, dx);
    x1 = wadd(x1, dx);
    y0 = wadd(y0, dy);
    y1 = wadd(y1, dy);
}

void ZuBBox2i::shiftByWidthRatio(int32_t rx, int32_t ry) {
    // The box 0 to 9 with ratio 1 moves by 9, to 9 to 18, so the old and new boxes share one
    // column.
    shift(wmul(rx, wsub(x1, x0)), wmul(ry, wsub(y1, y0)));
}

void ZuBBox2i::setNegativeLimit(int32_t v) {
    // With a positive v the minimum lies above the maximum, and the first point within -v to v
    // given to expands becomes both corners.
    x0 = y0 = v;
    x1 = y1 = wsub(0, v);
}

void ZuBBox2i::setPositiveLimit(int32_t v) {
    x0 = y0 = wsub(0, v);
    x1 = y1 = v;
}

void ZuBBox2i::parse(io::ZuStringTokenizer& t) {
    x0 = t.nextInt();
    y0 = t.nextInt();
    x1 = t.nextInt();
    y1 = t.nextInt();
}

std::string ZuBBox2i::toString() const {
    return std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " +
           std::to_string(y1);
}

void ZuBBox2i::writeSerial(jsem::SerialWriter& out) const {
    // readSerial takes the four values in this same order; change both together.
    const int32_t v[4] = {x0, y0, x1, y1};
    out.data().writeInts(v, 4);
}

ZuBBox2i ZuBBox2i::readSerial(jsem::SerialReader& in) {
    int32_t v[4];
    in.data().readInts(v, 4);
    return ZuBBox2i(v[0], v[1], v[2], v[3]);
}

void registerSerialTypes() {
    static std::once_flag once;
    // Concurrent callers wait until the first has finished. If a registration throws, the flag
    // stays unset and a later call tries again.
    std::call_once(once, [] {
        jsem::registerSerialType(ZuBBox2i::kTypeName, [](jsem::SerialReader& in) {
            return jsem::ObjectRef(std::make_shared<ZuBBox2i>(ZuBBox2i::readSerial(in)));
        });
        jsem::registerSerialType(ZuBBox3i::kTypeName, [](jsem::SerialReader& in) {
            return jsem::ObjectRef(std::make_shared<ZuBBox3i>(ZuBBox3i::readSerial(in)));
        });
        jsem::registerSerialType(ZuBBox3d::kTypeName, [](jsem::SerialReader& in) {
            return jsem::ObjectRef(std::make_shared<ZuBBox3d>(ZuBBox3d::readSerial(in)));
        });
    });
}

} // namespace zupkg::fund::bbox

/*
 * Holds the weights of a signed box of offsets in a zero-based 16-bit image and builds the usual
 * shapes on top of it. Every access by offset subtracts the box's start, so callers work with
 * negative coordinates while the image does not. The generators create a box, then write each
 * weight through setValue; offsets() flattens the box into the list that the morphology loops
 * sweep.
 */
#include "zupkg/tk/MMorphology2/ZuStructuringElement.hpp"

#include <cmath>

#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"

namespace zupkg::tk::MMorphology2 {

using fund::voxels::ZuConstVoxels;

ZuStructuringElement::ZuStructuringElement(int32_t xStart_, int32_t yStart_, int32_t zStart_, int32_t xEnd_,
                                           int32_t yEnd_, int32_t zEnd_)
    : xStart(xStart_), xEnd(xEnd_), yStart(yStart_), yEnd(yEnd_), zStart(zStart_), zEnd(zEnd_) {
    try {
        // The in-memory storage makes a box with an end before its start
        // empty; here it is a failure.
        fund::voxels::ZuArrayLimit::checkedBytes(xEnd - xStart + 1, yEnd - yStart + 1, zEnd - zStart + 1, 2);
        // Both ends are inclusive, hence the + 1: a box of -2..2 is five voxels wide. The size
        // check has to come first, as this constructor would accept a reversed box.
        buff = std::make_shared<fund::mi::ZuMappedImage>(xEnd - xStart + 1, yEnd - yStart + 1,
                                                         zEnd - zStart + 1, ZuConstVoxels::Depth::BP16);
    } catch (const jsem::Failure& f) {
        // Failures of the check and of the allocation reach the caller in the same wrapped form.
        throw fund::debug::ZuExceptionWrapper(f);
    }
}

std::string ZuStructuringElement::toString() const {
    const std::string& ls = fund::io::ZuIOMacro::LSEP;
    // For a box of -1..1 in x and y at z 0 the header reads "-1, -1, 0,  1, 1, 0", with two spaces
    // between the start and the end.
    std::string s = std::to_string(xStart) + ", " + std::to_string(yStart) + ", " + std::to_string(zStart) +
                    ",  " + std::to_string(xEnd) + ", " + std::to_string(yEnd) + ", " + std::to_string(zEnd) +
                    ls;
    for (int32_t z = zStart; z <= zEnd; ++z) {
        for (int32_t y = yStart; y <= yEnd; ++y) {
            for (int32_t x = xStart; x <= xEnd; ++x) {
                if (x != xStart) s += ",";
                s += std::to_string(getValue(x, y, z));
            }
            s += ls;
        }
        s += ls;
    }
    return s;
}

// With xStart = -2, offset -2 is image column 0 and offset 2 is column 4.
int32_t ZuStructuringElement::getValue(int32_t x, int32_t y, int32_t z) const {
    return buff->getValue(x - xStart, y - yStart, z - zStart);
}

void ZuStructuringElement::setValue(int32_t x, int32_t y, int32_t z, int32_t value) {
    buff->setValue(x - xStart, y - yStart, z - zStart, value);
}

// Ownership is shared, so writes through the returned image show in later getValue and offsets()
// calls.
std::shared_ptr<fund::voxels::ZuVoxels> ZuStructuringElement::toVoxels() const {
    return buff;
}

// The row-wise morphology groups consecutive offsets of equal z and y; another nesting would split
// those runs and widen source rows more often. Weights outside the shape are listed too, so a disk
// of radius 4 yields 9 x 9 = 81 entries.
std::vector<ZuStructuringElement::Offset> ZuStructuringElement::offsets() const {
    std::vector<Offset> out;
    for (int32_t z = zStart; z <= zEnd; ++z)
        for (int32_t y = yStart; y <= yEnd; ++y)
            for (int32_t x = xStart; x <= xEnd; ++x)
                out.push_back({x, y, z, getValue(x, y, z)});
    return out;
}

namespace {

// Common maker of disk and ring: half sets the box, lo and hi the range of distances counted as
// inside. A negative half reverses the box and the constructor throws.
std::shared_ptr<ZuStructuringElement> planeElement(int32_t half, double lo, double hi) {
    auto e = std::make_shared<ZuStructuringElement>(-half, -half, 0, half, half, 0);
    for (int32_t y = -half; y <= half; ++y)
        for (int32_t x = -half; x <= half; ++x) {
            // The products are formed in double, so large coordinates cannot overflow an int.
            const double d = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
            // Both limits are inclusive. For a disk of radius 2, (1, 1) at about 1.41 is inside
            // and (2, 1) at about 2.24 is outside.
            e->setValue(x, y, 0, lo <= d && d <= hi ? 0 : e->minValue());
        }
    return e;
}

} // namespace

std::shared_ptr<ZuStructuringElement> ZuStructuringElementGenerator::generateBallSE(int32_t r) {
    auto e = std::make_shared<ZuStructuringElement>(-r, -r, -r, r, r, r);
    // 64 bits are needed from r = 46341 on, where the square passes the 32-bit maximum.
    const int64_t r2 = static_cast<int64_t>(r) * r;
    for (int32_t z = -r; z <= r; ++z)
        for (int32_t y = -r; y <= r; ++y)
            for (int32_t x = -r; x <= r; ++x) {
                const int64_t d2 =
                    static_cast<int64_t>(x) * x + static_cast<int64_t>(y) * y + static_cast<int64_t>(z) * z;
                // Comparing squares keeps the test exact without a root: for r = 2, (1, 1, 1)
                // gives 3 <= 4 and is inside, (2, 1, 0) gives 5 and is outside.
                e->setValue(x, y, z, d2 <= r2 ? 0 : e->minValue());
            }
    return e;
}

std::shared_ptr<ZuStructuringElement> ZuStructuringElementGenerator::generateDiskSE(int32_t r) {
    // No distance is below 0, so a lower limit of -1 excludes nothing and the centre is always
    // inside.
    return planeElement(r, -1.0, static_cast<double>(r));
}

std::shared_ptr<ZuStructuringElement> ZuStructuringElementGenerator::generateRingSE(int32_t outer,
                                                                                    int32_t inner) {
    // For outer 5 and inner 3, (0, 3) is inside and (2, 2) at about 2.83 is not. An inner radius
    // above the outer one leaves no offset inside.
    return planeElement(outer, static_cast<double>(inner), static_cast<double>(outer));
}

std::shared_ptr<ZuStructuringElement>
ZuStructuringElementGenerator::symmetricSE(const ZuStructuringElement& e) {
    // Negation swaps the ends: a box of -1..3 becomes -3..1, and the weight at 3 moves to -3. The
    // source element is left unchanged.
    auto s = std::make_shared<ZuStructuringElement>(-e.xe(), -e.ye(), -e.ze(), -e.xs(), -e.ys(), -e.zs());
    for (int32_t z = e.zs(); z <= e.ze(); ++z)
        for (int32_t y = e.ys(); y <= e.ye(); ++y)
            for (int32_t x = e.xs(); x <= e.xe(); ++x)
                s->setValue(-x, -y, -z, e.getValue(x, y, z));
    return s;
}

} // namespace zupkg::tk::MMorphology2

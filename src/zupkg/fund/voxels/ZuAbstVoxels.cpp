/*
 * Supplies the default behaviour of a voxel image. Operations that can be expressed through
 * getValue(), setValue(), the sizes and makeVoxels() with a depth are built on those, while the
 * primitives themselves raise UnsupportedOperation until a subclass overrides them. Float access
 * goes through the same integer values, taken as bit patterns, and double access goes through the
 * float methods, so overriding a lower layer also changes the ones above it.
 */
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"

#include <bit>
#include <cmath>
#include <typeinfo>

#include "jsem/Casts.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"

namespace zupkg::fund::voxels {

namespace {

// Being noreturn, it lets methods with a result consist of this call alone, without a return
// statement.
[[noreturn]] void unsupported() {
    throw jsem::UnsupportedOperation();
}

// floor(d + 0.5) taken exactly (2.5 gives 3, -2.5 gives -2,
// 0.49999999999999994 gives 0), saturated to 64 bits; NaN gives 0.
int64_t roundHalfUp(double d) {
    // NaN has to go first: it fails both range comparisons below and would reach the integer cast,
    // which is undefined for it.
    if (std::isnan(d)) return 0;
    // As a double this literal is 2^63, the first value too large for int64_t, so >= stops exactly
    // those the cast could not hold.
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    // Adding 0.5 before the floor would round 0.49999999999999994 up to 1, so the fraction is
    // compared instead. For -2.5 the floor is -3 and the fraction 0.5, which gives -2.
    double f = std::floor(d);
    // d - f is exact below 2^52; beyond, d is already an integer.
    return static_cast<int64_t>(f) + (d - f >= 0.5 ? 1 : 0);
}

} // namespace

ZuAbstVoxels::~ZuAbstVoxels() = default;

int32_t ZuAbstVoxels::streamBufferSize() {
    return 1048576;
}

// Only an object of exactly this type is copied. A subclass that does not override clone() would
// otherwise lose its own members in the copy without notice.
std::shared_ptr<ZuVoxels> ZuAbstVoxels::clone() const {
    if (typeid(*this) != typeid(ZuAbstVoxels))
        throw jsem::UnsupportedOperation("clone not supported by " + className());
    return std::make_shared<ZuAbstVoxels>(*this);
}

// Valid coordinates run from 0 to the size minus 1. The sizes are virtual, so a subclass must
// supply them before this can accept a voxel.
bool ZuAbstVoxels::checkIndex(int32_t x, int32_t y, int32_t z) const {
    if (x < 0 || x >= xsize()) return false;
    if (y < 0 || y >= ysize()) return false;
    if (z < 0 || z >= zsize()) return false;
    return true;
}

void ZuAbstVoxels::chgDepth(Depth) {
    unsupported();
}

bool ZuAbstVoxels::chkIndex(int32_t x, int32_t y, int32_t z) const {
    return checkIndex(x, y, z);
}

void ZuAbstVoxels::clear() {}

ZuConstVoxels::Depth ZuAbstVoxels::depth() const {
    unsupported();
}

ZuBufferHandle ZuAbstVoxels::getBuffer() const {
    unsupported();
}

double ZuAbstVoxels::getDoubleValue(int32_t x, int32_t y, int32_t z) const {
    return getFloatValue(x, y, z);
}

// Reinterprets the 32 bits instead of converting the number: a stored 0x3f800000 reads as 1.0f,
// not as 1065353216.
float ZuAbstVoxels::getFValue(int32_t x, int32_t y, int32_t z) const {
    return std::bit_cast<float>(getValue(x, y, z));
}

float ZuAbstVoxels::getFloatValue(int32_t x, int32_t y, int32_t z) const {
    return std::bit_cast<float>(getValue(x, y, z));
}

int32_t ZuAbstVoxels::getUnsignedValue(int32_t, int32_t, int32_t) const {
    unsupported();
}

int32_t ZuAbstVoxels::getValue(int32_t, int32_t, int32_t) const {
    unsupported();
}

bool ZuAbstVoxels::isAvailable() const {
    return true;
}

void ZuAbstVoxels::makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, int32_t bits) {
    Depth depth;
    switch (bits) {
    case 1:
        depth = Depth::BP1;
        break;
    case 8:
        depth = Depth::BP8;
        break;
    case 16:
        depth = Depth::BP16;
        break;
    case 32:
        depth = Depth::BP32;
        break;
    default:
        throw ZuUnknownDepthSpecifiedException("invalid depth : " + std::to_string(bits));
    }
    makeVoxels(xsize, ysize, zsize, depth);
}

void ZuAbstVoxels::makeVoxels(int32_t, int32_t, int32_t, Depth) {
    unsupported();
}

void ZuAbstVoxels::makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                              const std::vector<int32_t>* values) {
    // The image is made before the values are looked at, so a failure in the loop leaves it made
    // and filled only up to the voxel that failed.
    makeVoxels(xsize, ysize, zsize, depth);
    for (int32_t k = 0; k < zsize; ++k)
        for (int32_t j = 0; j < ysize; ++j)
            for (int32_t i = 0; i < xsize; ++i) {
                // Tested inside the loop, so missing values are a failure only if there is a voxel
                // to fill.
                if (values == nullptr) throw jsem::NullReference("no values");
                // x runs fastest, then y, then z: in a 4 x 3 image voxel (1, 2, 1) takes value 1 +
                // 4 * (2 + 3 * 1) = 21. Surplus values are ignored.
                int64_t index = i + static_cast<int64_t>(xsize) * (j + static_cast<int64_t>(ysize) * k);
                if (index >= static_cast<int64_t>(values->size()))
                    throw jsem::IndexError("Index " + std::to_string(index) + " out of bounds for length " +
                                           std::to_string(values->size()));
                setValue(i, j, k, (*values)[static_cast<size_t>(index)]);
            }
}

void ZuAbstVoxels::makeVoxels(const ZuConstVoxels&) {
    unsupported();
}

void ZuAbstVoxels::makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    if (!buf) throw jsem::NullReference("no storage");
    makeVoxels(static_cast<const ZuConstVoxels&>(*buf));
}

void ZuAbstVoxels::mkVoxels(int32_t, int32_t, int32_t, Depth) {
    unsupported();
}

void ZuAbstVoxels::mkVoxels(const ZuConstVoxels&) {
    unsupported();
}

void ZuAbstVoxels::normalizeValues(int32_t srcMin, int32_t srcMax, int32_t dstMin, int32_t dstMax) {
    const double r = jsem::l2i(static_cast<int64_t>(dstMax) - dstMin);
    const double s = jsem::l2i(static_cast<int64_t>(srcMax) - srcMin);
    auto map = [&](int32_t v) {
        double d = dstMin + (static_cast<double>(jsem::l2i(static_cast<int64_t>(v) - srcMin)) * r) / s;
        // NaN passes both comparisons and leaves roundHalfUp() as 0; it arises when srcMin equals
        // srcMax and v is that same value, since 0 is then divided by 0.
        if (d < dstMin) d = dstMin;
        if (d > dstMax) d = dstMax;
        return jsem::l2i(roundHalfUp(d));
    };
    // The return matters: falling through to the loop would map every value a second time.
    if (auto direct = directVoxels()) {
        ZuVoxelKernels::transform(*direct, map);
        return;
    }
    for (int32_t z = 0; z < zsize(); ++z)
        for (int32_t y = 0; y < ysize(); ++y)
            for (int32_t x = 0; x < xsize(); ++x)
                setValue(x, y, z, map(getValue(x, y, z)));
}

// The value is narrowed to float first, so a double read back has float precision at best.
void ZuAbstVoxels::setDoubleValue(int32_t x, int32_t y, int32_t z, double value) {
    setFloatValue(x, y, z, static_cast<float>(value));
}

void ZuAbstVoxels::setFValue(int32_t x, int32_t y, int32_t z, float value) {
    setValue(x, y, z, std::bit_cast<int32_t>(value));
}

void ZuAbstVoxels::setFloatValue(int32_t x, int32_t y, int32_t z, float value) {
    setValue(x, y, z, std::bit_cast<int32_t>(value));
}

void ZuAbstVoxels::setValue(int32_t, int32_t, int32_t, int32_t) {
    unsupported();
}

int32_t ZuAbstVoxels::xsize() const {
    unsupported();
}

int32_t ZuAbstVoxels::ysize() const {
    unsupported();
}

int32_t ZuAbstVoxels::zsize() const {
    unsupported();
}

int32_t ZuAbstVoxels::readVoxelsBase(jsem::DataInputStream&) {
    throw jsem::UnsupportedOperation("in ZuAbstVoxels");
}

int32_t ZuAbstVoxels::writeVoxelsBase(jsem::DataOutputStream&) const {
    throw jsem::UnsupportedOperation("in ZuAbstVoxels");
}

} // namespace zupkg::fund::voxels

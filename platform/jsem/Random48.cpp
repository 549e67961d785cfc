#include "jsem/Random48.hpp"

#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <string>

#include "jsem/Failure.hpp"

namespace jsem {

namespace {

constexpr uint64_t kMultiplier = 0x5DEECE66DULL;
constexpr uint64_t kAddend = 0xBULL;
constexpr uint64_t kMask = (uint64_t{1} << 48) - 1;

// Each default-seeded generator advances this value, so two generators made
// within one clock tick still get different seeds.
std::atomic<uint64_t> seedUniquifier{8682522807148012ULL};

int64_t freshSeed() {
    uint64_t current = seedUniquifier.load(std::memory_order_relaxed);
    uint64_t nextValue;
    do {
        nextValue = current * 181783497276652981ULL;
    } while (!seedUniquifier.compare_exchange_weak(current, nextValue, std::memory_order_relaxed));
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<int64_t>(nextValue ^ static_cast<uint64_t>(ticks));
}

double fromWords(uint32_t high, uint32_t low) {
    return std::bit_cast<double>((static_cast<uint64_t>(high) << 32) | low);
}

// The natural logarithm of a positive, finite x exactly as the platform's
// strict math computes it (the classic fdlibm method). The C library's log is
// as accurate but rounds differently for some arguments, and a one-bit
// difference in a normal deviate would break reproducible sequences.
double strictLog(double x) {
    const double ln2Hi = fromWords(0x3fe62e42, 0xfee00000);
    const double ln2Lo = fromWords(0x3dea39ef, 0x35793c76);
    const double lg1 = fromWords(0x3fe55555, 0x55555593);
    const double lg2 = fromWords(0x3fd99999, 0x9997fa04);
    const double lg3 = fromWords(0x3fd24924, 0x94229359);
    const double lg4 = fromWords(0x3fcc71c5, 0x1d8e78af);
    const double lg5 = fromWords(0x3fc74664, 0x96cb03de);
    const double lg6 = fromWords(0x3fc39a09, 0xd078c69f);
    const double lg7 = fromWords(0x3fc2f112, 0xdf3e5244);

    int32_t k = 0;
    int32_t high = static_cast<int32_t>(std::bit_cast<uint64_t>(x) >> 32);
    if (high < 0x00100000) {
        // Subnormal: scale into the normal range first.
        k -= 54;
        x *= 0x1.0p54;
        high = static_cast<int32_t>(std::bit_cast<uint64_t>(x) >> 32);
    }
    k += (high >> 20) - 1023;
    high &= 0x000fffff;
    // Reduce to 1 + f with sqrt(2)/2 < 1 + f < sqrt(2).
    const int32_t halve = (high + 0x95f64) & 0x100000;
    const uint64_t low = std::bit_cast<uint64_t>(x) & 0xffffffffULL;
    x = fromWords(static_cast<uint32_t>(high | (halve ^ 0x3ff00000)), static_cast<uint32_t>(low));
    k += halve >> 20;
    const double f = x - 1.0;
    const double dk = static_cast<double>(k);
    if ((0x000fffff & (2 + high)) < 3) {
        // |f| < 2^-20: a short series is enough.
        if (f == 0.0) return k == 0 ? 0.0 : dk * ln2Hi + dk * ln2Lo;
        const double r = f * f * (0.5 - 0.33333333333333333 * f);
        return k == 0 ? f - r : dk * ln2Hi - ((r - dk * ln2Lo) - f);
    }
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (lg2 + w * (lg4 + w * lg6));
    const double t2 = z * (lg1 + w * (lg3 + w * (lg5 + w * lg7)));
    const double r = t2 + t1;
    if (((high - 0x6147a) | (0x6b851 - high)) > 0) {
        const double hfsq = 0.5 * f * f;
        return k == 0 ? f - (hfsq - s * (hfsq + r))
                      : dk * ln2Hi - ((hfsq - (s * (hfsq + r) + dk * ln2Lo)) - f);
    }
    return k == 0 ? f - s * (f - r) : dk * ln2Hi - ((s * (f - r) - dk * ln2Lo) - f);
}

} // namespace

Random48::Random48() {
    setSeed(freshSeed());
}

Random48::Random48(int64_t seed) {
    setSeed(seed);
}

void Random48::setSeed(int64_t seed) {
    state_ = (static_cast<uint64_t>(seed) ^ kMultiplier) & kMask;
    haveSavedGaussian_ = false;
}

int32_t Random48::next(int bits) {
    if (bits < 1 || bits > 32) {
        throw InvalidArgument("bits must be in 1..32: " + std::to_string(bits));
    }
    state_ = (state_ * kMultiplier + kAddend) & kMask;
    // The top `bits` bits; for 32 bits the value wraps to a signed one.
    return static_cast<int32_t>(static_cast<uint32_t>(state_ >> (48 - bits)));
}

int32_t Random48::nextInt() {
    return next(32);
}

int32_t Random48::nextInt(int32_t bound) {
    if (bound <= 0) {
        throw InvalidArgument("bound must be positive: " + std::to_string(bound));
    }
    if ((bound & -bound) == bound) {
        // A power of two takes the high bits, which are the better ones.
        return static_cast<int32_t>((static_cast<int64_t>(bound) * next(31)) >> 31);
    }
    int32_t bits;
    int32_t value;
    do {
        bits = next(31);
        value = bits % bound;
        // Rejects the top, incomplete run of `bound` values: the sum leaves
        // the 32-bit range (wraps negative) exactly for those.
    } while (static_cast<int32_t>(static_cast<uint32_t>(bits) - static_cast<uint32_t>(value) +
                                  static_cast<uint32_t>(bound - 1)) < 0);
    return value;
}

int64_t Random48::nextLong() {
    const uint64_t high = static_cast<uint64_t>(static_cast<int64_t>(next(32))) << 32;
    const uint64_t low = static_cast<uint64_t>(static_cast<int64_t>(next(32)));
    return static_cast<int64_t>(high + low);
}

bool Random48::nextBoolean() {
    return next(1) != 0;
}

float Random48::nextFloat() {
    return static_cast<float>(next(24)) / static_cast<float>(1 << 24);
}

double Random48::nextDouble() {
    const int64_t high = static_cast<int64_t>(next(26)) << 27;
    return static_cast<double>(high + next(27)) * 0x1.0p-53;
}

double Random48::nextGaussian() {
    if (haveSavedGaussian_) {
        haveSavedGaussian_ = false;
        return savedGaussian_;
    }
    double v1;
    double v2;
    double s;
    do {
        v1 = 2 * nextDouble() - 1;
        v2 = 2 * nextDouble() - 1;
        s = v1 * v1 + v2 * v2;
    } while (s >= 1 || s == 0);
    const double multiplier = std::sqrt(-2 * strictLog(s) / s);
    savedGaussian_ = v2 * multiplier;
    haveSavedGaussian_ = true;
    return v1 * multiplier;
}

} // namespace jsem

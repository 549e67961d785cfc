// The value setters and the value normaliser.
#include "zupkg/fund/winv/ZuValueSetter.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"

namespace zupkg::fund::winv {

using voxels::ZuVoxelKernels;
using voxels::ZuVoxelMacro;
using Direct = ZuConstVoxels::Direct;

namespace {

// Subtracts in unsigned arithmetic, because a signed overflow would be undefined behaviour, and so
// wraps modulo 2^32. For example 2147483647 - (-1) gives -2147483648, so a range that wide hands
// normalizeValue a negative divisor.
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Writes colour(v) into the display for every value of the box, through the
// depth's reading rule; depths of at most 16 bits go through a table of every
// value they can hold where the box is large enough.
template <class Colour>
void fillDisplay(ZuVoxelArea& area, const Direct& mem, int32_t z, int32_t x0, int32_t y0, int32_t x1,
                 int32_t y1, Colour&& colour) {
    // The table path is tried first. The wrapping lambda always returns a colour, so here that
    // path can refuse only for the depth or for a small box, and then it has written nothing and
    // the loop below does the whole box.
    const ZuConstVoxels::DirectView view = ZuVoxelKernels::whole(mem);
    if (fillDisplayThroughTable(area, view, z, x0, y0, x1, y1,
                                [&](int32_t v) -> std::optional<int32_t> { return colour(v); }))
        return;
    std::vector<uint32_t>& disp = area.displayBuffer();
    const size_t xs = static_cast<size_t>(mem.xsize);
    // The generic lambda is compiled once for each reading rule, so the depth is decided outside
    // the loops and not again for every voxel.
    ZuVoxelKernels::dispatch(mem.depth, [&](auto rule) {
        using R = decltype(rule);
        for (int32_t y = y0; y <= y1; ++y) {
            const auto* row = ZuVoxelKernels::row<R>(mem, z, y);
            // Display rows are mem.xsize entries long. The row offset is computed in size_t, so it
            // cannot overflow 32 bits.
            uint32_t* out = disp.data() + static_cast<size_t>(y) * xs;
            for (int32_t x = x0; x <= x1; ++x)
                out[x] = static_cast<uint32_t>(colour(R::get(row, x)));
        }
    });
}

// Whether the bulk path of the setter may stand for its setValue: only the
// class itself, never a class derived from it.
template <class C> bool exactly(const C& setter) {
    // On a reference to a polymorphic object typeid gives the dynamic type, while typeid(C) is the
    // class whose method is running. A derived class may override setValue or convertValue, and
    // the bulk loops would bypass that override.
    return typeid(setter) == typeid(C);
}

// Precondition of the bulk fills. Their loops step through the display with mem's row length, so
// the buffer must hold exactly xsize * ysize entries. The callers turn a false here into their own
// false before anything is written.
bool fillable(ZuVoxelArea& area, const Direct& mem) {
    return mem.depth != ZuConstVoxels::Depth::BPU &&
           area.displayBuffer().size() == static_cast<size_t>(mem.xsize) * static_cast<size_t>(mem.ysize);
}

// The ends of a range that setValue would read without failing.
std::optional<std::pair<int32_t, int32_t>> usableEnds(const ZuRange& range) {
    // Unlike ends, this reports a missing or short array as no value instead of throwing, because
    // displayColourOf has to answer none where setValue would fail.
    if (!range || range->size() < 2) return std::nullopt;
    return std::make_pair((*range)[0], (*range)[1]);
}

} // namespace

// Completes the table before the first display write, so a refusal by colour halfway leaves the
// display as it was. colour is called for every value the element type can hold, including values
// absent from the box, so it must depend on the value alone and cope with the full range.
bool fillDisplayThroughTable(ZuVoxelArea& area, const ZuConstVoxels::DirectView& view, int32_t z, int32_t x0,
                             int32_t y0, int32_t x1, int32_t y1,
                             const std::function<std::optional<int32_t>(int32_t)>& colour) {
    std::vector<uint32_t>& disp = area.displayBuffer();
    const auto xs = static_cast<size_t>(view.xsize);
    // A return inside the lambda leaves only the lambda, so success is carried out through this
    // flag. It stays false on each refusal.
    bool done = false;
    ZuVoxelKernels::dispatch(view.storage.depth, [&](auto rule) {
        using R = decltype(rule);
        using E = typename R::Elem;
        // The branch is dropped at compile time for the other rules. With a 4-byte element, for
        // instance, the shift that computes count would not be valid.
        if constexpr (std::is_same_v<R, ZuVoxelKernels::Bits8> || std::is_same_v<R, ZuVoxelKernels::Bits16>) {
            constexpr int32_t lo = std::numeric_limits<E>::min();
            // One entry per bit pattern: 256 for a one-byte element, 65536 for a two-byte one. A
            // 16-bit box of 200 x 300 has 60000 points and is refused, while 256 x 256 has exactly
            // 65536 and uses the table.
            constexpr int32_t count = 1 << (8 * sizeof(E));
            // A table pays only when the box holds more values than it has entries.
            if ((static_cast<int64_t>(x1) - x0 + 1) * (static_cast<int64_t>(y1) - y0 + 1) < count) return;
            std::vector<uint32_t> table(count);
            for (int32_t i = 0; i < count; ++i) {
                const E stored = static_cast<E>(lo + i);
                // The table is indexed by the element as stored, but the colour is taken from the
                // value as the view reads it, signed or unsigned. This keeps the signedness choice
                // out of the pixel loop.
                const std::optional<int32_t> c =
                    colour(view.unsignedValues ? R::getUnsigned(&stored, 0) : R::get(&stored, 0));
                if (!c) return;
                table[static_cast<size_t>(i)] = static_cast<uint32_t>(*c);
            }
            for (int32_t y = y0; y <= y1; ++y) {
                // The box is in the view's coordinates, so the view's origin is added to reach the
                // storage. The display row below uses the unshifted y, since the display has the
                // view's size and not the storage's.
                const E* row = ZuVoxelKernels::row<R>(view.storage, z + view.z0, y + view.y0) + view.x0;
                uint32_t* out = disp.data() + static_cast<size_t>(y) * xs;
                // Subtracting lo makes the index start at 0. For a signed byte lo is -128, so a
                // stored -1 reads entry 127 and a stored 127 reads entry 255.
                for (int32_t x = x0; x <= x1; ++x)
                    out[x] = table[static_cast<size_t>(static_cast<int32_t>(row[x]) - lo)];
            }
            done = true;
        }
    });
    return done;
}

ZuValueSetter::~ZuValueSetter() = default;

// The default refuses, so a setter without its own bulk fill is driven through setValue point by
// point.
bool ZuValueSetter::setValues(ZuVoxelArea&, const Direct&, int32_t, int32_t, int32_t, int32_t, int32_t) {
    return false;
}

std::optional<int32_t> ZuValueSetter::displayColourOf(const ZuVoxelArea&, int32_t, int32_t) const {
    return std::nullopt;
}

ZuValueNormalizer::~ZuValueNormalizer() = default;

// --- normaliser ---

ZuValueNormalizerImpl::ZuValueNormalizerImpl(int32_t min, int32_t max)
    : minMaxValues(std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{min, max})) {}

// The range is measured once, here. Later changes to the voxels do not move it until
// setMinMaxValues is called again.
ZuValueNormalizerImpl::ZuValueNormalizerImpl(const ZuConstVoxels& v) : minMaxValues(obtainMinMaxValues(v)) {}

// Accepts a missing or short array without checking it. The failure comes later, from ends, at the
// first value mapped.
ZuValueNormalizerImpl::ZuValueNormalizerImpl(ZuRange minMax) : minMaxValues(std::move(minMax)) {}

ZuRange ZuValueNormalizerImpl::getMinMaxValues() const {
    return minMaxValues;
}

// Installs a new array instead of writing into the old one. Whoever still holds the earlier array
// keeps its old numbers, and writing into it no longer affects this mapping.
void ZuValueNormalizerImpl::setMinMaxValues(const ZuConstVoxels& v) {
    minMaxValues = obtainMinMaxValues(v);
}

void ZuValueNormalizerImpl::setMinMaxValues(ZuRange minMax) {
    minMaxValues = std::move(minMax);
}

// Returns the two numbers by value, so a bulk fill that calls this once works with one fixed pair
// throughout.
std::pair<int32_t, int32_t> ZuValueNormalizerImpl::ends(const ZuRange& minMax) {
    if (!minMax) throw jsem::NullReference("A value range is missing");
    // The reported index is the first one missing: an array of one element fails with index 1 for
    // length 1, an empty one with index 0 for length 0.
    if (minMax->size() < 2)
        throw jsem::IndexError("Index " + std::to_string(minMax->size()) + " out of bounds for length " +
                               std::to_string(minMax->size()) +
                               ": a value range needs its minimum and maximum");
    return {(*minMax)[0], (*minMax)[1]};
}

// The shared array is read anew on each call, so a change made to it by another holder counts from
// the very next value.
int32_t ZuValueNormalizerImpl::normalizeValue(int32_t v) const {
    const auto [min, max] = ends(minMaxValues);
    return normalizeValue(v, min, max);
}

// With min 0 and max 200, the value 50 gives 63.75 and so level 64. With max 510, the values 1 and
// 3 give the ties 0.5 and 1.5, which round to the even levels 0 and 2. An inverted range also
// works: for {10, 0} the value 10 maps to 0 and the value 0 to 255. The numerator is computed in
// double, so v - min cannot overflow.
int32_t ZuValueNormalizerImpl::normalizeValue(int32_t v, int32_t min, int32_t max) {
    const double d =
        (static_cast<double>(v) - static_cast<double>(min)) * 255.0 / static_cast<double>(wrapSub(max, min));
    // Equal ends divide by zero and yield an infinity or NaN, for which a plain cast to int32_t
    // would be undefined. The saturating conversion therefore has to come before the clamp.
    const int32_t level = jsem::d2i(std::nearbyint(d));
    return level < 0 ? 0 : level > 255 ? 255 : level;
}

int32_t ZuValueNormalizerImpl::normalizeValue(int32_t v, const std::vector<int32_t>& minMax) {
    if (minMax.size() < 2)
        throw jsem::IndexError("Index " + std::to_string(minMax.size()) + " out of bounds for length " +
                               std::to_string(minMax.size()) +
                               ": a value range needs its minimum and maximum");
    return normalizeValue(v, minMax[0], minMax[1]);
}

ZuRange ZuValueNormalizerImpl::obtainMinMaxValues(const ZuConstVoxels& v) {
    return obtainMinMaxValues(v, std::nullopt);
}

// The measured pair goes through obtainMinMaxValues instead of being wrapped directly, so it is
// merged with the same starting limits as a scan. A null result means nothing was measured. A
// setter would accept that null and then fail at its first mapping, so callers need to test for
// it.
ZuRange ZuValueNormalizerImpl::rangeAsRead(const ZuConstVoxels& v) {
    const std::optional<std::pair<int32_t, int32_t>> measured = v.rangeAsRead(false);
    return measured ? obtainMinMaxValues(v, measured) : nullptr;
}

// Takes the extremes from the cheapest source at hand: the measured pair, else one pass over the
// direct storage, else getValue for each voxel.
ZuRange
ZuValueNormalizerImpl::obtainMinMaxValues(const ZuConstVoxels& v,
                                          const std::optional<std::pair<int32_t, int32_t>>& measured) {
    // The limits start crossed over so that the first voxel can replace both. With limits 0 and
    // 255 the start is {255, 0}, and voxels 12 and 40 then give {12, 40}.
    int32_t min = v.maxLimitValue();
    int32_t max = v.minLimitValue();
    const int32_t xs = v.xsize(), ys = v.ysize(), zs = v.zsize();
    // With any dimension at zero, even a measured pair is ignored and the starting limits are
    // returned.
    if (xs > 0 && ys > 0 && zs > 0) {
        if (measured) {
            min = std::min(min, measured->first);
            max = std::max(max, measured->second);
        } else if (auto direct = v.directView();
                   direct && direct->storage.depth != ZuConstVoxels::Depth::BPU) {
            // The result is merged with the starting limits, not put in their place, just as the
            // other two branches do.
            const auto [lo, hi] = ZuVoxelKernels::minMax(*direct);
            min = std::min(min, lo);
            max = std::max(max, hi);
        } else {
            for (int32_t z = 0; z < zs; ++z)
                for (int32_t y = 0; y < ys; ++y)
                    for (int32_t x = 0; x < xs; ++x) {
                        const int32_t value = v.getValue(x, y, z);
                        // Two separate tests, not an else-if: the first voxel usually has to lower
                        // min and raise max at once. A constant volume would otherwise never get
                        // its maximum set.
                        if (value < min) min = value;
                        if (value > max) max = value;
                    }
        }
    }
    // Each call makes a new array, so two setters built from the same volume have independent
    // ranges unless one is given the other's array.
    return std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{min, max});
}

// --- direct setters ---

void ZuDirectValueSetter::setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) {
    // This class overrides neither setValues nor displayColourOf. The inherited refusals fit it,
    // because each write also changes the volume and so is more than a display colour.
    area.setMemoryValue(x, y, z, value);
    area.setDisplayValue(x, y, value);
}

void ZuDirectDisplayValueSetter::setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t, int32_t value) {
    area.setDisplayValue(x, y, value);
}

bool ZuDirectDisplayValueSetter::setValues(ZuVoxelArea& area, const Direct& mem, int32_t z, int32_t x0,
                                           int32_t y0, int32_t x1, int32_t y1) {
    // Both tests come before any write, because a false result promises an untouched display.
    if (!exactly(*this) || !fillable(area, mem)) return false;
    fillDisplay(area, mem, z, x0, y0, x1, y1, [](int32_t v) { return v; });
    return true;
}

std::optional<int32_t> ZuDirectDisplayValueSetter::displayColourOf(const ZuVoxelArea&, int32_t,
                                                                   int32_t value) const {
    if (!exactly(*this)) return std::nullopt;
    return value;
}

// --- grey ---

ZuNormalizedGrayDisplayValueSetter::ZuNormalizedGrayDisplayValueSetter(int32_t min, int32_t max)
    : ZuValueNormalizerImpl(min, max) {}
ZuNormalizedGrayDisplayValueSetter::ZuNormalizedGrayDisplayValueSetter(const ZuConstVoxels& v)
    : ZuValueNormalizerImpl(v) {}
ZuNormalizedGrayDisplayValueSetter::ZuNormalizedGrayDisplayValueSetter(ZuRange minMax)
    : ZuValueNormalizerImpl(std::move(minMax)) {}

// The multiplication copies the level into all three colour bytes: level 64 becomes 0x404040 and
// 255 becomes 0xFFFFFF. The method is virtual, but the bulk fill computes the same product without
// calling it, so a change here must be made there and in displayColourOf too.
int32_t ZuNormalizedGrayDisplayValueSetter::convertValue(int32_t v) const {
    return normalizeValue(v) * 0x010101;
}

// A write to another slice is silently dropped. The range is not read in that case, so a missing
// or short array does not fail there.
void ZuNormalizedGrayDisplayValueSetter::setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z,
                                                  int32_t value) {
    if (z == area.currentZ()) area.setDisplayValue(x, y, convertValue(value));
}

// Does not check the exact class itself, since two classes share it. Each caller must do so
// against its own class first.
bool ZuNormalizedGrayDisplayValueSetter::fillGray(ZuVoxelArea& area, const Direct& mem, int32_t z, int32_t x0,
                                                  int32_t y0, int32_t x1, int32_t y1, int32_t mask) {
    if (!fillable(area, mem)) return false;
    // True, not false: setValue would write nothing on another slice, so the work is already
    // complete. Returning before the range is read also matches setValue, which does not fail on a
    // bad range there.
    if (z != area.currentZ()) return true;
    // The range is read once, so a short array fails before anything is written.
    const auto [min, max] = ends(minMaxValues);
    // The init-captures make plain copies of min and max, as structured bindings could not be
    // captured by name before C++20.
    fillDisplay(area, mem, z, x0, y0, x1, y1, [min = min, max = max, mask](int32_t v) {
        return (normalizeValue(v, min, max) * 0x010101) & mask;
    });
    return true;
}

bool ZuNormalizedGrayDisplayValueSetter::setValues(ZuVoxelArea& area, const Direct& mem, int32_t z,
                                                   int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (!exactly(*this)) return false;
    // A mask of -1 has every bit set and leaves the grey unchanged.
    return fillGray(area, mem, z, x0, y0, x1, y1, -1);
}

std::optional<int32_t> ZuNormalizedGrayDisplayValueSetter::displayColourOf(const ZuVoxelArea& area, int32_t z,
                                                                           int32_t value) const {
    // Another slice gets no write at all: no colour to promise.
    if (!exactly(*this) || z != area.currentZ()) return std::nullopt;
    // The answer holds only for the range and current slice at the time of the call. A caller that
    // keeps the colour must ask again after either changes.
    const auto e = usableEnds(minMaxValues);
    if (!e) return std::nullopt;
    return normalizeValue(value, e->first, e->second) * 0x010101;
}

ZuMaskableNormalizedGrayDisplayValueSetter::ZuMaskableNormalizedGrayDisplayValueSetter(int32_t min,
                                                                                       int32_t max)
    : ZuNormalizedGrayDisplayValueSetter(min, max) {}
ZuMaskableNormalizedGrayDisplayValueSetter::ZuMaskableNormalizedGrayDisplayValueSetter(const ZuConstVoxels& v)
    : ZuNormalizedGrayDisplayValueSetter(v) {}
ZuMaskableNormalizedGrayDisplayValueSetter::ZuMaskableNormalizedGrayDisplayValueSetter(ZuRange minMax)
    : ZuNormalizedGrayDisplayValueSetter(std::move(minMax)) {}

void ZuMaskableNormalizedGrayDisplayValueSetter::setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z,
                                                          int32_t value) {
    // The mask acts on the packed colour, not on the level. With mask 0x0000FF, level 64 turns
    // from 0x404040 into 0x000040, leaving only the red channel.
    if (z == area.currentZ()) area.setDisplayValue(x, y, convertValue(value) & bitMask);
}

bool ZuMaskableNormalizedGrayDisplayValueSetter::setValues(ZuVoxelArea& area, const Direct& mem, int32_t z,
                                                           int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // This override is needed even though it resembles the inherited one: the base version
    // compares against the plain grey class and would refuse every object of this class.
    if (!exactly(*this)) return false;
    return fillGray(area, mem, z, x0, y0, x1, y1, bitMask);
}

std::optional<int32_t> ZuMaskableNormalizedGrayDisplayValueSetter::displayColourOf(const ZuVoxelArea& area,
                                                                                   int32_t z,
                                                                                   int32_t value) const {
    if (!exactly(*this) || z != area.currentZ()) return std::nullopt;
    const auto e = usableEnds(minMaxValues);
    if (!e) return std::nullopt;
    return (normalizeValue(value, e->first, e->second) * 0x010101) & bitMask;
}

// Affects later writes only. Pixels already in the display keep their colour until they are
// written again.
void ZuMaskableNormalizedGrayDisplayValueSetter::setBitMask(int32_t mask) {
    bitMask = mask;
}

// --- pseudo colours ---

int32_t ZuPseudoColor1DisplayValueSetter::colorOf(int32_t v) {
    // Multiplying by 85 spreads the two-bit values 0..3 over 0..255. For v = 27, binary 011011,
    // red is 3 * 85 = 255, green 2 * 85 = 170 and blue 1 * 85 = 85, packed as 0x55AAFF. Higher
    // bits are ignored, so 27 and 91 look the same.
    const int32_t r = (v & 3) * 85;
    const int32_t g = ((v >> 2) & 3) * 85;
    const int32_t b = ((v >> 4) & 3) * 85;
    return r | g << 8 | b << 16;
}

void ZuPseudoColor1DisplayValueSetter::setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t,
                                                int32_t value) {
    area.setDisplayValue(x, y, colorOf(value));
}

bool ZuPseudoColor1DisplayValueSetter::setValues(ZuVoxelArea& area, const Direct& mem, int32_t z, int32_t x0,
                                                 int32_t y0, int32_t x1, int32_t y1) {
    // No range is involved here, so unlike the ranged setters this fill has no missing or short
    // array to fail on.
    if (!exactly(*this) || !fillable(area, mem)) return false;
    fillDisplay(area, mem, z, x0, y0, x1, y1, [](int32_t v) { return colorOf(v); });
    return true;
}

std::optional<int32_t> ZuPseudoColor1DisplayValueSetter::displayColourOf(const ZuVoxelArea&, int32_t,
                                                                         int32_t value) const {
    if (!exactly(*this)) return std::nullopt;
    return colorOf(value);
}

namespace {

// These wrappers give the colour functions one signature, so that they can be passed as template
// arguments to fillRanged and rangedColour.
int32_t rainbow2(int32_t v, int32_t min, int32_t max) {
    return ZuVoxelMacro::int2PseudoColor2(v, min, max);
}
// Two setter classes use this function, so changing it alters both.
int32_t rainbowReversed(int32_t v, int32_t min, int32_t max) {
    return ZuVoxelMacro::int2PseudoColor3(v, min, max);
}
int32_t rainbow4(int32_t v, int32_t min, int32_t max) {
    return ZuVoxelMacro::int2PseudoColor4(v, min, max);
}

// F is a template argument, so the compiler knows the function and can inline it in the pixel
// loop. ends runs once, before the first write, so a bad range throws with the display untouched.
template <int32_t (*F)(int32_t, int32_t, int32_t)>
bool fillRanged(ZuVoxelArea& area, const Direct& mem, const ZuRange& range, int32_t z, int32_t x0, int32_t y0,
                int32_t x1, int32_t y1) {
    if (!fillable(area, mem)) return false;
    const auto [min, max] = ZuValueNormalizerImpl::ends(range);
    fillDisplay(area, mem, z, x0, y0, x1, y1, [min = min, max = max](int32_t v) { return F(v, min, max); });
    return true;
}

// The single-value counterpart of fillRanged: same F, but a bad range gives none instead of
// throwing.
template <int32_t (*F)(int32_t, int32_t, int32_t)>
std::optional<int32_t> rangedColour(const ZuRange& range, int32_t value) {
    const auto e = usableEnds(range);
    if (!e) return std::nullopt;
    return F(value, e->first, e->second);
}

} // namespace

ZuPseudoColor2DisplayValueSetter::ZuPseudoColor2DisplayValueSetter(ZuRange minMax)
    : ZuValueNormalizerImpl(std::move(minMax)) {}

void ZuPseudoColor2DisplayValueSetter::setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t,
                                                int32_t value) {
    // The range is read for each voxel, and before the display is touched, so a bad array throws
    // without leaving a pixel behind.
    const auto [min, max] = ends(minMaxValues);
    area.setDisplayValue(x, y, rainbow2(value, min, max));
}

bool ZuPseudoColor2DisplayValueSetter::setValues(ZuVoxelArea& area, const Direct& mem, int32_t z, int32_t x0,
                                                 int32_t y0, int32_t x1, int32_t y1) {
    // The short circuit matters: a derived class gets false without its range being read, so any
    // failure is left to its own setValue.
    return exactly(*this) && fillRanged<rainbow2>(area, mem, minMaxValues, z, x0, y0, x1, y1);
}

std::optional<int32_t> ZuPseudoColor2DisplayValueSetter::displayColourOf(const ZuVoxelArea&, int32_t,
                                                                         int32_t value) const {
    // Unlike in the grey setters there is no test of z, because setValue here writes whatever the
    // slice.
    if (!exactly(*this)) return std::nullopt;
    return rangedColour<rainbow2>(minMaxValues, value);
}

ZuPseudoColor2ReversedDisplayValueSetter::ZuPseudoColor2ReversedDisplayValueSetter(ZuRange minMax)
    : ZuValueNormalizerImpl(std::move(minMax)) {}

void ZuPseudoColor2ReversedDisplayValueSetter::setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t,
                                                        int32_t value) {
    const auto [min, max] = ends(minMaxValues);
    area.setDisplayValue(x, y, rainbowReversed(value, min, max));
}

bool ZuPseudoColor2ReversedDisplayValueSetter::setValues(ZuVoxelArea& area, const Direct& mem, int32_t z,
                                                         int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // setValue, setValues and displayColourOf must all name the same colour function. Otherwise a
    // bulk refresh would show other colours than single writes do.
    return exactly(*this) && fillRanged<rainbowReversed>(area, mem, minMaxValues, z, x0, y0, x1, y1);
}

std::optional<int32_t> ZuPseudoColor2ReversedDisplayValueSetter::displayColourOf(const ZuVoxelArea&, int32_t,
                                                                                 int32_t value) const {
    if (!exactly(*this)) return std::nullopt;
    return rangedColour<rainbowReversed>(minMaxValues, value);
}

ZuPseudoColor3DisplayValueSetter::ZuPseudoColor3DisplayValueSetter(ZuRange minMax)
    : ZuValueNormalizerImpl(std::move(minMax)) {}

void ZuPseudoColor3DisplayValueSetter::setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t,
                                                int32_t value) {
    const auto [min, max] = ends(minMaxValues);
    area.setDisplayValue(x, y, rainbowReversed(value, min, max));
}

bool ZuPseudoColor3DisplayValueSetter::setValues(ZuVoxelArea& area, const Direct& mem, int32_t z, int32_t x0,
                                                 int32_t y0, int32_t x1, int32_t y1) {
    // Although the colours equal those of ZuPseudoColor2ReversedDisplayValueSetter, the two are
    // unrelated types, so each needs its own exact-class test.
    return exactly(*this) && fillRanged<rainbowReversed>(area, mem, minMaxValues, z, x0, y0, x1, y1);
}

std::optional<int32_t> ZuPseudoColor3DisplayValueSetter::displayColourOf(const ZuVoxelArea&, int32_t,
                                                                         int32_t value) const {
    if (!exactly(*this)) return std::nullopt;
    return rangedColour<rainbowReversed>(minMaxValues, value);
}

ZuPseudoColor4DisplayValueSetter::ZuPseudoColor4DisplayValueSetter(ZuRange minMax)
    : ZuValueNormalizerImpl(std::move(minMax)) {}

void ZuPseudoColor4DisplayValueSetter::setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t,
                                                int32_t value) {
    const auto [min, max] = ends(minMaxValues);
    area.setDisplayValue(x, y, rainbow4(value, min, max));
}

bool ZuPseudoColor4DisplayValueSetter::setValues(ZuVoxelArea& area, const Direct& mem, int32_t z, int32_t x0,
                                                 int32_t y0, int32_t x1, int32_t y1) {
    return exactly(*this) && fillRanged<rainbow4>(area, mem, minMaxValues, z, x0, y0, x1, y1);
}

std::optional<int32_t> ZuPseudoColor4DisplayValueSetter::displayColourOf(const ZuVoxelArea&, int32_t,
                                                                         int32_t value) const {
    // None can mean a derived class or an unusable range, and the caller cannot tell which. Only
    // setValue reports the range failure.
    if (!exactly(*this)) return std::nullopt;
    return rangedColour<rainbow4>(minMaxValues, value);
}

// --- duplication ---

ZuMemoryValueDuplicationValueSetter::ZuMemoryValueDuplicationValueSetter(std::shared_ptr<ZuValueSetter> dvs)
    : dvs(std::move(dvs)) {}

void ZuMemoryValueDuplicationValueSetter::setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z,
                                                   int32_t value) {
    // Checked before either write, so a missing setter leaves both display and volume unchanged.
    if (!dvs) throw jsem::NullReference("The duplicating value setter wraps no value setter");
    dvs->setValue(area, x, y, z, value);
    // Runs only if the wrapped setter did not throw, so a bad range stops the value from reaching
    // the volume. It runs for any z: a wrapped grey setter skips the display on another slice, yet
    // the value is still stored.
    area.setMemoryValue(x, y, z, value);
}

bool ZuMemoryValueDuplicationValueSetter::setValues(ZuVoxelArea& area, const Direct& mem, int32_t z,
                                                    int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // A missing wrapped setter gives false here, not a failure, so the error arises in setValue.
    // The emptiness test must precede the use of area.volume() below.
    if (!exactly(*this) || !dvs || area.isEmpty()) return false;
    const auto volume = area.volume()->directVoxels();
    // The copy uses the same x, y and z on both sides, so the row and column counts must agree and
    // slice z must exist in both arrays. All this is settled before the wrapped setter writes,
    // because a false afterwards would break the promise that nothing was written.
    if (!volume || volume->depth == ZuConstVoxels::Depth::BPU || mem.depth == ZuConstVoxels::Depth::BPU ||
        volume->xsize != mem.xsize || volume->ysize != mem.ysize || z < 0 || z >= volume->zsize ||
        z >= mem.zsize)
        return false;
    // The display setter only sees the values, so it may go first: each
    // point then gets the colour and the stored value that setValue gives it.
    if (!dvs->setValues(area, mem, z, x0, y0, x1, y1)) return false;
    // A refresh from the volume itself stores what it reads; only a double
    // volume changes, keeping the integer parts as setMemoryValue does.
    if (mem.data != volume->data || volume->depth == ZuConstVoxels::Depth::BP64D)
        ZuVoxelKernels::copy(mem, false, *volume, x0, x1, y0, y1, z, z);
    // Also reached when the copy was skipped because the storage already holds the values.
    return true;
}

} // namespace zupkg::fund::winv

// Value setters: how a voxel value written through a display area becomes a
// screen colour, and whether it also reaches the volume; and the value
// normaliser, which maps an integer range [min, max] linearly onto 0..255.
//
// Packed colours keep red in bits 0-7, green in 8-15 and blue in 16-23.
// Range arrays are shared, never copied: writing into the array a setter
// hands out changes its mapping at the next refresh. An array with fewer
// than two elements fails every mapping with an index failure, a missing one
// with a null failure.
//
// Besides the per-voxel setValue, a setter may fill a whole region of the
// current slice at once (setValues): the known setters do it with one typed
// loop over the volume's storage, and a class derived from one of them takes
// the per-voxel path, since its behaviour is its own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "zupkg/fund/voxels/ZuConstVoxels.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace zupkg::fund::winv {

class ZuVoxelArea;

using voxels::ZuConstVoxels;
using voxels::ZuVoxels;
// {min, max}, shared by the setters and whoever gave it.
using ZuRange = std::shared_ptr<std::vector<int32_t>>;

class ZuValueSetter {
public:
    virtual ~ZuValueSetter();
    virtual void setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) = 0;

    // Does what setValue(area, x, y, z, v) does for every point of the
    // inclusive box of slice z, rows outermost, v being the value of mem at
    // that point: the volume's own storage for a refresh, or any other array
    // of the volume's x and y sizes holding slice z; false (and nothing
    // written) when this setter cannot. The box lies inside the volume and
    // the display buffer.
    virtual bool setValues(ZuVoxelArea& area, const ZuConstVoxels::Direct& mem, int32_t z, int32_t x0,
                           int32_t y0, int32_t x1, int32_t y1);

    // The colour that setValue(area, x, y, z, value) writes into the display
    // at (x, y), when that one write is all it does at every point of slice z
    // (nothing into the volume, the same colour anywhere, nothing remembered);
    // none when this setter cannot promise it, or when setValue would fail.
    // Lets bulk code write the colour itself.
    virtual std::optional<int32_t> displayColourOf(const ZuVoxelArea& area, int32_t z, int32_t value) const;
};

// Fills the box x0..x1, y0..y1 of the display from slice z of an 8- or 16-bit
// view (the view's own coordinates; the display has the view's sizes)
// through a table of colour(v) for every value its elements can give. False,
// with nothing written, for other depths, for a box of fewer points than the
// table has entries, and where colour gives none for some value.
bool fillDisplayThroughTable(ZuVoxelArea& area, const ZuConstVoxels::DirectView& view, int32_t z, int32_t x0,
                             int32_t y0, int32_t x1, int32_t y1,
                             const std::function<std::optional<int32_t>(int32_t)>& colour);

// Marks setters that write display colours.
class ZuDisplayValueSetter : public virtual ZuValueSetter {};
// Grey-scale display setters.
class ZuGrayDisplayValueSetter : public virtual ZuDisplayValueSetter {};
// Pseudo-colour display setters.
class ZuPseudoColorDisplayValueSetter : public virtual ZuDisplayValueSetter {};
// Setters that also write the volume.
class ZuMemoryValueSetter : public virtual ZuValueSetter {};

class ZuValueNormalizer {
public:
    virtual ~ZuValueNormalizer();
    virtual ZuRange getMinMaxValues() const = 0;
    virtual int32_t normalizeValue(int32_t v) const = 0;
    virtual void setMinMaxValues(const ZuConstVoxels& v) = 0;
    virtual void setMinMaxValues(ZuRange minMax) = 0;
};

class ZuValueNormalizerImpl : public virtual ZuValueNormalizer {
public:
    ZuValueNormalizerImpl(int32_t min, int32_t max);
    explicit ZuValueNormalizerImpl(const ZuConstVoxels& v);
    explicit ZuValueNormalizerImpl(ZuRange minMax);

    ZuRange getMinMaxValues() const override;
    int32_t normalizeValue(int32_t v) const override;
    void setMinMaxValues(const ZuConstVoxels& v) override;
    void setMinMaxValues(ZuRange minMax) override;

    // ((v - min) * 255.0) / (max - min), the difference taken in 32 bits
    // (wrapping), rounded half to even, saturated to 32 bits (NaN as 0) and
    // clamped to 0..255. Equal ends give 0 at and below, 255 above.
    static int32_t normalizeValue(int32_t v, int32_t min, int32_t max);
    static int32_t normalizeValue(int32_t v, const std::vector<int32_t>& minMax);
    // {minimum, maximum} over every voxel, starting from the depth's limits
    // {maxLimitValue, minLimitValue}: so an empty volume gives the inverted
    // limits and a double volume's range always holds 0.
    static ZuRange obtainMinMaxValues(const ZuConstVoxels& v);
    // The same from the smallest and largest value already measured (as a
    // reader measures them on the way in), scanning only without them.
    static ZuRange obtainMinMaxValues(const ZuConstVoxels& v,
                                      const std::optional<std::pair<int32_t, int32_t>>& measured);
    // That range from the one the image's read measured (rangeAsRead), with
    // no scan; none where the read measured none. For code that has just
    // read the image.
    static ZuRange rangeAsRead(const ZuConstVoxels& v);

    // The two ends of the range, or the failure of a short or missing array.
    static std::pair<int32_t, int32_t> ends(const ZuRange& minMax);

protected:
    ZuRange minMaxValues;
};

// Writes the value into the volume and, as a packed colour, into the display
// at (x, y) for any z. Neither a display nor a memory setter by its marks.
class ZuDirectValueSetter : public virtual ZuValueSetter {
public:
    void setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) override;
};

// The value is the packed colour, shown at (x, y) for any z.
class ZuDirectDisplayValueSetter : public virtual ZuDisplayValueSetter {
public:
    void setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) override;
    bool setValues(ZuVoxelArea& area, const ZuConstVoxels::Direct& mem, int32_t z, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1) override;
    std::optional<int32_t> displayColourOf(const ZuVoxelArea& area, int32_t z, int32_t value) const override;
};

// The normalised level as grey, written only on the area's current slice.
class ZuNormalizedGrayDisplayValueSetter : public ZuValueNormalizerImpl,
                                           public virtual ZuGrayDisplayValueSetter {
public:
    ZuNormalizedGrayDisplayValueSetter(int32_t min, int32_t max);
    explicit ZuNormalizedGrayDisplayValueSetter(const ZuConstVoxels& v);
    explicit ZuNormalizedGrayDisplayValueSetter(ZuRange minMax);

    // normalizeValue(v) * 0x010101.
    virtual int32_t convertValue(int32_t v) const;
    void setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) override;
    bool setValues(ZuVoxelArea& area, const ZuConstVoxels::Direct& mem, int32_t z, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1) override;
    std::optional<int32_t> displayColourOf(const ZuVoxelArea& area, int32_t z, int32_t value) const override;

protected:
    // The bulk fill of the grey levels, each ANDed with mask.
    bool fillGray(ZuVoxelArea& area, const ZuConstVoxels::Direct& mem, int32_t z, int32_t x0, int32_t y0,
                  int32_t x1, int32_t y1, int32_t mask);
};

// The normalised grey ANDed with a bit mask (all bits at first).
class ZuMaskableNormalizedGrayDisplayValueSetter : public ZuNormalizedGrayDisplayValueSetter {
public:
    ZuMaskableNormalizedGrayDisplayValueSetter(int32_t min, int32_t max);
    explicit ZuMaskableNormalizedGrayDisplayValueSetter(const ZuConstVoxels& v);
    explicit ZuMaskableNormalizedGrayDisplayValueSetter(ZuRange minMax);

    void setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) override;
    bool setValues(ZuVoxelArea& area, const ZuConstVoxels::Direct& mem, int32_t z, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1) override;
    std::optional<int32_t> displayColourOf(const ZuVoxelArea& area, int32_t z, int32_t value) const override;
    virtual void setBitMask(int32_t mask);

private:
    int32_t bitMask = -1;
};

// A 64-colour cube of the low six bits: two bits a channel, each 0, 85, 170
// or 255; for any z.
class ZuPseudoColor1DisplayValueSetter : public virtual ZuPseudoColorDisplayValueSetter {
public:
    static int32_t colorOf(int32_t v);
    void setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) override;
    bool setValues(ZuVoxelArea& area, const ZuConstVoxels::Direct& mem, int32_t z, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1) override;
    std::optional<int32_t> displayColourOf(const ZuVoxelArea& area, int32_t z, int32_t value) const override;
};

// The rainbow of the value's level on the range; for any z.
class ZuPseudoColor2DisplayValueSetter : public ZuValueNormalizerImpl,
                                         public virtual ZuPseudoColorDisplayValueSetter {
public:
    explicit ZuPseudoColor2DisplayValueSetter(ZuRange minMax);
    void setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) override;
    bool setValues(ZuVoxelArea& area, const ZuConstVoxels::Direct& mem, int32_t z, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1) override;
    std::optional<int32_t> displayColourOf(const ZuVoxelArea& area, int32_t z, int32_t value) const override;
};

// The rainbow of the level of min + max - v (32-bit, wrapping); for any z.
class ZuPseudoColor2ReversedDisplayValueSetter : public ZuValueNormalizerImpl,
                                                 public virtual ZuPseudoColorDisplayValueSetter {
public:
    explicit ZuPseudoColor2ReversedDisplayValueSetter(ZuRange minMax);
    void setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) override;
    bool setValues(ZuVoxelArea& area, const ZuConstVoxels::Direct& mem, int32_t z, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1) override;
    std::optional<int32_t> displayColourOf(const ZuVoxelArea& area, int32_t z, int32_t value) const override;
};

// Exactly the reversed rainbow above.
class ZuPseudoColor3DisplayValueSetter : public ZuValueNormalizerImpl,
                                         public virtual ZuPseudoColorDisplayValueSetter {
public:
    explicit ZuPseudoColor3DisplayValueSetter(ZuRange minMax);
    void setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) override;
    bool setValues(ZuVoxelArea& area, const ZuConstVoxels::Direct& mem, int32_t z, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1) override;
    std::optional<int32_t> displayColourOf(const ZuVoxelArea& area, int32_t z, int32_t value) const override;
};

// Black below 0; otherwise the rainbow of the reversed level compressed
// into the upper eight ninths (min red, max and above blue); for any z.
class ZuPseudoColor4DisplayValueSetter : public ZuValueNormalizerImpl,
                                         public virtual ZuPseudoColorDisplayValueSetter {
public:
    explicit ZuPseudoColor4DisplayValueSetter(ZuRange minMax);
    void setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) override;
    bool setValues(ZuVoxelArea& area, const ZuConstVoxels::Direct& mem, int32_t z, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1) override;
    std::optional<int32_t> displayColourOf(const ZuVoxelArea& area, int32_t z, int32_t value) const override;
};

// The wrapped display setter's writes, then the value into the volume.
class ZuMemoryValueDuplicationValueSetter : public virtual ZuDisplayValueSetter,
                                            public virtual ZuMemoryValueSetter {
public:
    // A missing setter fails at the first setValue.
    explicit ZuMemoryValueDuplicationValueSetter(std::shared_ptr<ZuValueSetter> dvs);
    void setValue(ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) override;
    // The wrapped setter's bulk fill, then the box copied into the volume's
    // storage as setMemoryValue stores each value; only where both are in
    // memory and the wrapped setter has a bulk fill of its own.
    bool setValues(ZuVoxelArea& area, const ZuConstVoxels::Direct& mem, int32_t z, int32_t x0, int32_t y0,
                   int32_t x1, int32_t y1) override;

private:
    std::shared_ptr<ZuValueSetter> dvs;
};

} // namespace zupkg::fund::winv

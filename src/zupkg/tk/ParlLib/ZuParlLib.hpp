// The bridge to an outside native library that labels 3D images, loaded by
// the name "ZuParlLib" ("libZuParlLib.so" on the loader's normal search
// path) when labeling3D is first called, plus converters between 16- and
// 32-bit value arrays and 2D pixel images, which need no library.
//
// A value array holds one value per pixel at index x + xsize * y. The
// pixel images are read and written at their current slice.
//
// The library's C entry (ours; nothing in the toolkit calls it):
//   int32_t labeling3D(const int16_t* a, int32_t aLength, const int16_t* b, int32_t bLength,
//                      int32_t xsize, int32_t ysize, int32_t zsize,
//                      const int32_t* ints, int32_t intsLength,
//                      const int32_t* const* arrays, const int32_t* arrayLengths, int32_t arrayCount,
//                      int32_t option, int16_t* result);
// result has aLength entries; a return other than 0 is a failure.
#pragma once

#include <cstdint>
#include <vector>

#include "zupkg/fund/pixels/ZuConstPixels.hpp"

namespace zupkg::tk::ParlLib {

class ZuParlLib {
public:
    ZuParlLib() = default;

    // The native labelling: a new array of a's length. A missing library or
    // entry is a jsem::LinkError; a failure status of the library a
    // jsem::InvalidArgument naming it.
    static std::vector<int16_t> labeling3D(const std::vector<int16_t>& a, const std::vector<int16_t>& b,
                                           int32_t xsize, int32_t ysize, int32_t zsize,
                                           const std::vector<int32_t>& ints,
                                           const std::vector<std::vector<int32_t>>& arrays, int32_t option);

    // Every non-zero element becomes 255 (negative ones too); returns values.
    static std::vector<int16_t>& binary(std::vector<int16_t>& values);
    static std::vector<int16_t>* binary(std::vector<int16_t>* values);

    // pixels(x, y) = values[x + xsize * y], x outer, y inner, 16-bit values
    // widened with their sign. A short array is a jsem::IndexError naming
    // the first index beyond it and an absent one (with pixels to write) a
    // jsem::NullReference, both before anything is written. Returns pixels.
    static fund::pixels::ZuPixels& toPixels(const std::vector<int32_t>* values,
                                            fund::pixels::ZuPixels& pixels);
    static fund::pixels::ZuPixels& toPixels(const std::vector<int16_t>* values,
                                            fund::pixels::ZuPixels& pixels);
    static fund::pixels::ZuPixels& toPixels(const std::vector<int32_t>& values,
                                            fund::pixels::ZuPixels& pixels) {
        return toPixels(&values, pixels);
    }
    static fund::pixels::ZuPixels& toPixels(const std::vector<int16_t>& values,
                                            fund::pixels::ZuPixels& pixels) {
        return toPixels(&values, pixels);
    }

    // A new array of xsize * ysize entries holding the low 16 bits of the pixels.
    static std::vector<int16_t> toShortArray(const fund::pixels::ZuConstPixels& pixels);
    // The same into values, which must hold xsize * ysize entries (checked
    // as toPixels checks); returns values.
    static std::vector<int16_t>* toShortArray(const fund::pixels::ZuConstPixels& pixels,
                                              std::vector<int16_t>* values);
    static std::vector<int16_t>& toShortArray(const fund::pixels::ZuConstPixels& pixels,
                                              std::vector<int16_t>& values) {
        return *toShortArray(pixels, &values);
    }
};

} // namespace zupkg::tk::ParlLib

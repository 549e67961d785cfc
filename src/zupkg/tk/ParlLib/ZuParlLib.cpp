/*
 * Passes volumes to a native labelling routine and converts between pixel images and the flat
 * arrays it works on. The library is loaded on the first labelling call, and its entry point is
 * then kept for later ones; the conversions never touch it. Arrays hold pixel (x, y) at index x +
 * xsize * y, and both directions check the array's length before copying, so a short array fails
 * before anything is written.
 */
#include "zupkg/tk/ParlLib/ZuParlLib.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include "jsem/Failure.hpp"
#include "jsem/NativeLibrary.hpp"

namespace zupkg::tk::ParlLib {

namespace {

using Labeling3D = int32_t(const int16_t*, int32_t, const int16_t*, int32_t, int32_t, int32_t, int32_t,
                           const int32_t*, int32_t, const int32_t* const*, const int32_t*, int32_t, int32_t,
                           int16_t*);

// Loaded once; a failed load is tried again (and fails again) on the next call.
const jsem::NativeLibrary& library() {
    // The static owner holds the library for the rest of the run, which the function pointer kept
    // in labeling3D relies on.
    static const std::shared_ptr<const jsem::NativeLibrary> lib = jsem::NativeLibrary::load("ZuParlLib");
    return *lib;
}

// The native interface takes 32-bit lengths, so a longer array is refused instead of being cut;
// what names the argument in the message.
int32_t length(size_t n, const char* what) {
    if (n > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw jsem::InvalidArgument(std::string(what) + " is too long for the native labelling");
    return static_cast<int32_t>(n);
}

// The array of `have` entries must reach every index x + xsize * y; the
// failure names the first one beyond it in x-outer order.
void requireCovers(int64_t have, int32_t xsize, int32_t ysize) {
    // Widened before multiplying, as the product of two 32-bit sizes may not fit 32 bits.
    const int64_t need = int64_t{xsize} * ysize;
    if (xsize <= 0 || ysize <= 0 || have >= need) return;
    for (int64_t x = 0; x < xsize; ++x) {
        // Rounds (have - x) / xsize up to get the first y whose index falls beyond the array. With
        // 5 entries for 3 x 2 pixels, columns 0 and 1 give y = 2, which is no row, and column 2
        // gives y = 1, so index 5 is reported.
        int64_t y = have > x ? (have - x + xsize - 1) / xsize : 0;
        if (y < ysize)
            throw jsem::IndexError("Index " + std::to_string(x + xsize * y) + " out of bounds for length " +
                                   std::to_string(have));
    }
}

template <class T>
fund::pixels::ZuPixels& copyToPixels(const std::vector<T>* values, fund::pixels::ZuPixels& pixels) {
    const int32_t X = pixels.xsize(), Y = pixels.ysize();
    // Comes before the null test, so an image without pixels accepts a null array.
    if (X <= 0 || Y <= 0) return pixels;
    if (!values) throw jsem::NullReference("no values to copy into the pixels");
    requireCovers(static_cast<int64_t>(values->size()), X, Y);
    // This x-outer order is the one requireCovers assumes when it names the failing index. Values
    // are widened with their sign.
    for (int32_t x = 0; x < X; ++x)
        for (int32_t y = 0; y < Y; ++y)
            pixels.setValue(x, y, static_cast<int32_t>((*values)[static_cast<size_t>(x + int64_t{X} * y)]));
    return pixels;
}

} // namespace

std::vector<int16_t> ZuParlLib::labeling3D(const std::vector<int16_t>& a, const std::vector<int16_t>& b,
                                           int32_t xsize, int32_t ysize, int32_t zsize,
                                           const std::vector<int32_t>& ints,
                                           const std::vector<std::vector<int32_t>>& arrays, int32_t option) {
    static Labeling3D* const entry = library().function<Labeling3D>("labeling3D");
    // Borrowed pointers into the caller's vectors, valid for the duration of the call; rows[i] and
    // rowLengths[i] describe the same array.
    std::vector<const int32_t*> rows;
    std::vector<int32_t> rowLengths;
    for (const auto& r : arrays) {
        rows.push_back(r.data());
        rowLengths.push_back(length(r.size(), "an int array"));
    }
    // The output buffer has exactly as many entries as the first array and starts as zeros.
    std::vector<int16_t> result(a.size());
    // The length checks are arguments, so an oversized array throws before the native code is
    // entered.
    int32_t status =
        entry(a.data(), length(a.size(), "the first array"), b.data(), length(b.size(), "the second array"),
              xsize, ysize, zsize, ints.data(), length(ints.size(), "the int array"), rows.data(),
              rowLengths.data(), length(rows.size(), "the array list"), option, result.data());
    // Any non-zero status becomes an exception, and the partly filled result is dropped.
    if (status != 0)
        throw jsem::InvalidArgument("the native labelling of ZuParlLib failed with status " +
                                    std::to_string(status));
    return result;
}

// Works in place; negative values count as set too, so 0, 1, -3 becomes 0, 255, 255.
std::vector<int16_t>& ZuParlLib::binary(std::vector<int16_t>& values) {
    for (auto& v : values)
        if (v != 0) v = 255;
    return values;
}

std::vector<int16_t>* ZuParlLib::binary(std::vector<int16_t>* values) {
    if (!values) throw jsem::NullReference("no values to binarise");
    // Dereferencing selects the reference overload, so this is not a recursive call.
    binary(*values);
    return values;
}

fund::pixels::ZuPixels& ZuParlLib::toPixels(const std::vector<int32_t>* values,
                                            fund::pixels::ZuPixels& pixels) {
    return copyToPixels(values, pixels);
}

fund::pixels::ZuPixels& ZuParlLib::toPixels(const std::vector<int16_t>* values,
                                            fund::pixels::ZuPixels& pixels) {
    return copyToPixels(values, pixels);
}

std::vector<int16_t> ZuParlLib::toShortArray(const fund::pixels::ZuConstPixels& pixels) {
    // Negative sizes count as 0; converted to size_t directly they would turn into huge lengths.
    std::vector<int16_t> values(static_cast<size_t>(std::max(0, pixels.xsize())) *
                                static_cast<size_t>(std::max(0, pixels.ysize())));
    toShortArray(pixels, &values);
    return values;
}

std::vector<int16_t>* ZuParlLib::toShortArray(const fund::pixels::ZuConstPixels& pixels,
                                              std::vector<int16_t>* values) {
    const int32_t X = pixels.xsize(), Y = pixels.ysize();
    // An empty image returns the pointer as it came, even a null one.
    if (X <= 0 || Y <= 0) return values;
    if (!values) throw jsem::NullReference("no array for the pixel values");
    // The array may be longer than the image; entries past the last pixel keep their values.
    requireCovers(static_cast<int64_t>(values->size()), X, Y);
    // Keeps the low 16 bits of each pixel and reads them as signed: 40000 is stored as -25536 and
    // 70000 as 4464.
    for (int32_t x = 0; x < X; ++x)
        for (int32_t y = 0; y < Y; ++y)
            (*values)[static_cast<size_t>(x + int64_t{X} * y)] =
                static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(pixels.getValue(x, y))));
    return values;
}

} // namespace zupkg::tk::ParlLib

// A stand-in for the outside 3D labelling library, loaded by the tests as
// "libZuParlLib.so": it answers every call with a value that depends on each
// argument, so the test sees that all of them crossed the C boundary.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t
labeling3D(const int16_t* a, int32_t aLength, const int16_t* b, int32_t bLength, int32_t xsize, int32_t ysize,
           int32_t zsize, const int32_t* ints, int32_t intsLength, const int32_t* const* arrays,
           const int32_t* arrayLengths, int32_t arrayCount, int32_t option, int16_t* result) {
    if (option < 0) return option;
    int32_t extra = xsize + 2 * ysize + 3 * zsize + option;
    for (int32_t i = 0; i < intsLength; ++i)
        extra += ints[i];
    for (int32_t k = 0; k < arrayCount; ++k)
        for (int32_t i = 0; i < arrayLengths[k]; ++i)
            extra += (k + 1) * arrays[k][i];
    for (int32_t i = 0; i < aLength; ++i)
        result[i] = static_cast<int16_t>(a[i] + (i < bLength ? b[i] : 0) + extra);
    return 0;
}

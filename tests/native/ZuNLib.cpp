// The native sum of squared differences the tests load by the name
// "ZuNLib": the first aLength values of both arrays.
#include <cstdint>

extern "C" int64_t ssd(const int16_t* a, int32_t aLength, const int16_t* b, int32_t bLength) {
    int64_t sum = 0;
    for (int32_t i = 0; i < aLength && i < bLength; ++i) {
        const int64_t d = int64_t{a[i]} - b[i];
        sum += d * d;
    }
    return sum;
}

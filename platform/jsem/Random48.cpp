#include "jsem/Random48.hpp"

#include "jsem/Failure.hpp"

namespace jsem {

Random48::Random48() { setSeed(0); }
Random48::Random48(int64_t seed) { setSeed(seed); }
void Random48::setSeed(int64_t seed) { state_ = static_cast<uint64_t>(seed); }
int32_t Random48::next(int) { return 0; }
int32_t Random48::nextInt() { return 0; }
int32_t Random48::nextInt(int32_t) { return 0; }
int64_t Random48::nextLong() { return 0; }
bool Random48::nextBoolean() { return false; }
float Random48::nextFloat() { return 0.0f; }
double Random48::nextDouble() { return 0.0; }
double Random48::nextGaussian() { return 0.0; }

} // namespace jsem

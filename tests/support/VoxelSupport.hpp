// Helpers of the image tests: an image's stream form, and the array limit
// lowered for a test.
#pragma once

#include <cstdint>
#include <string>

#include "zupkg/fund/voxels/ZuConstVoxels.hpp"

namespace testsupport {

// The bytes writeVoxels puts into a stream.
std::string bytesOf(const zupkg::fund::voxels::ZuConstVoxels& image);

// The array limit lowered for one test, so that sizes a header may claim on
// a stream of unknown length stay cheap to refuse.
class ArrayLimit {
public:
    explicit ArrayLimit(int64_t bytes);
    ~ArrayLimit();
    ArrayLimit(const ArrayLimit&) = delete;
    ArrayLimit& operator=(const ArrayLimit&) = delete;

private:
    int64_t old_;
};

} // namespace testsupport

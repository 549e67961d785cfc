// Helpers of the image tests: an image's stream form, and the array limit
// lowered for a test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zupkg/fund/voxels/ZuConstVoxels.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

namespace testsupport {

// A seeded X x Y x Z volume of the depth, every value drawn uniformly from
// lo..hi in x-fastest order.
std::shared_ptr<zupkg::fund::voxels::ZuMemoryVoxelBufferm>
randomVolume(int32_t X, int32_t Y, int32_t Z, zupkg::fund::voxels::ZuConstVoxels::Depth depth, int32_t lo,
             int32_t hi, unsigned seed);

// Every value of the image by getValue, x fastest, then y, then z.
std::vector<int32_t> valuesOf(const zupkg::fund::voxels::ZuConstVoxels& image);

// The bytes writeVoxels puts into a stream.
std::string bytesOf(const zupkg::fund::voxels::ZuConstVoxels& image);

// numpy's .npy files, the bridge to the Python oracles. An image is saved
// as a C-ordered (z, y, x) array: int32 of getValue for the integer depths,
// float64 of getDoubleValue for BP64D (the depth a caller asks for wins).
enum class NpyType { Int32, Float64 };
void saveNpy(const zupkg::fund::voxels::ZuConstVoxels& image, const std::string& path);
void saveNpy(const zupkg::fund::voxels::ZuConstVoxels& image, const std::string& path, NpyType type);

// A loaded .npy array: its shape and its values, whatever the stored type
// (bool, 8 to 64-bit integers, float32 or float64, little-endian, C order).
struct NpyArray {
    std::vector<int64_t> shape;
    std::vector<double> values;
    size_t size() const { return values.size(); }
};
NpyArray loadNpy(const std::string& path);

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

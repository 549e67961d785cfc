// An image that stands in front of another it has read and forwards every
// value to (the universal image). Code below the front end, which cannot
// name it, reaches the image behind it through this face.
#pragma once

#include <memory>

namespace zupkg::fund::voxels {

class ZuVoxels;

class ImageFront {
public:
    // The image behind the front, or none before a read.
    virtual std::shared_ptr<ZuVoxels> imageBehind() const = 0;

protected:
    ImageFront() = default;
    ImageFront(const ImageFront&) = default;
    ImageFront& operator=(const ImageFront&) = default;
    ~ImageFront() = default;
};

} // namespace zupkg::fund::voxels

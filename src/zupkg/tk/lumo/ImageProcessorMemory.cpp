// The script's in-memory path: copies of the window's image for the filters
// to work on, and the results handed back through the display area in one
// pass instead of a virtual call and a setter call per voxel.
#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"
#include "zupkg/tk/lumo/ImageProcessor.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

using fund::mi::ZuMappedImage;
using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuVoxelKernels;
using Depth = ZuConstVoxels::Depth;

namespace {

// The storage of the area's volume when the path may use it: the integer
// depths only (a double window refuses its real values, which a copy would
// give), and a window that shows an image at all.
std::optional<ZuConstVoxels::Direct> storageOf(const fund::winv::ZuVoxelArea& area) {
    if (area.isEmpty()) return std::nullopt;
    auto d = area.volume()->directVoxels();
    if (!d || d->depth == Depth::BP64D || d->depth == Depth::BPU) return std::nullopt;
    return d;
}

// The bytes of one row of a depth's storage.
size_t rowBytes(const ZuConstVoxels::Direct& d) {
    size_t element = 0;
    ZuVoxelKernels::dispatch(d.depth, [&](auto rule) { element = sizeof(typename decltype(rule)::Elem); });
    return element * static_cast<size_t>(d.rowLength);
}

} // namespace

bool ImageProcessor::inMemory() {
    auto& area = lmframe->displayArea("the script");
    const auto setter = area.getValueSetter();
    return setter && typeid(*setter) == typeid(fund::winv::ZuMemoryValueDuplicationValueSetter) &&
           storageOf(area).has_value();
}

const ZuConstVoxels& ImageProcessor::values() {
    auto& area = lmframe->displayArea("the script");
    // The window's values are its volume's: reading the volume itself
    // saves a virtual call through the window per voxel.
    if (storageOf(area)) return *area.volume();
    return image();
}

std::shared_ptr<ZuMappedImage> ImageProcessor::imageCopy() {
    auto& area = lmframe->displayArea("the script");
    const auto from = storageOf(area);
    if (!from) return std::make_shared<ZuMappedImage>(static_cast<const ZuConstVoxels&>(image()));
    auto copy = std::make_shared<ZuMappedImage>(from->xsize, from->ysize, from->zsize, from->depth);
    ZuVoxelKernels::copy(*from, false, *copy->directVoxels(), 0, from->xsize - 1, 0, from->ysize - 1, 0,
                         from->zsize - 1);
    return copy;
}

std::shared_ptr<ZuMappedImage> ImageProcessor::sliceCopy() {
    auto& area = lmframe->displayArea("the script");
    const auto from = storageOf(area);
    const int32_t z = area.currentZ();
    if (!from || z < 0 || z >= from->zsize) {
        auto copy = std::make_shared<ZuMappedImage>(slice().xsize(), slice().ysize(), 1, slice().depth());
        for (int32_t y = 0; y < copy->ysize(); ++y)
            for (int32_t x = 0; x < copy->xsize(); ++x)
                copy->setValue(x, y, 0, slice().getValue(x, y));
        return copy;
    }
    auto copy = std::make_shared<ZuMappedImage>(from->xsize, from->ysize, 1, from->depth);
    const auto to = *copy->directVoxels();
    // Same depth: the stored bits are the values.
    const size_t bytes = rowBytes(*from);
    ZuVoxelKernels::dispatch(from->depth, [&](auto rule) {
        using R = decltype(rule);
        for (int32_t y = 0; y < from->ysize; ++y) {
            const auto* in = ZuVoxelKernels::row<R>(*from, z, y);
            auto* out = ZuVoxelKernels::row<R>(to, 0, y);
            if (from->rowLength == to.rowLength) {
                std::memcpy(out, in, bytes);
            } else {
                for (int32_t x = 0; x < from->xsize; ++x)
                    R::set(out, x, R::get(in, x));
            }
        }
    });
    return copy;
}

std::shared_ptr<const fund::pixels::ZuConstPixels> ImageProcessor::sliceToRead() {
    if (storageOf(lmframe->displayArea("the script"))) return sliceCopy();
    return std::shared_ptr<const fund::pixels::ZuConstPixels>(std::shared_ptr<void>(), &slice());
}

void ImageProcessor::writeImage(const ZuConstVoxels& result) {
    auto& area = lmframe->displayArea("the script");
    const int32_t xs = std::min(result.xsize(), area.xsize()), ys = std::min(result.ysize(), area.ysize());
    const int32_t zs = std::min(result.zsize(), area.zsize());
    if (xs <= 0 || ys <= 0 || zs <= 0) return;
    area.setValuesFrom(result, 0, xs - 1, 0, ys - 1, 0, zs - 1);
}

void ImageProcessor::writeSlice(const fund::pixels::ZuConstPixels& result) {
    auto& area = lmframe->displayArea("the script");
    const int32_t z = area.currentZ();
    const int32_t xs = std::min(result.xsize(), area.xsize()), ys = std::min(result.ysize(), area.ysize());
    if (xs <= 0 || ys <= 0) return;
    if (z == 0 && result.zsize() >= 1) {
        area.setValuesFrom(result, 0, xs - 1, 0, ys - 1, 0, 0);
        return;
    }
    // Another slice: point by point through the area, as the window writes.
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x)
            area.setValue(x, y, z, result.getValue(x, y, 0));
}

void ImageProcessor::onImage(const std::function<void(fund::voxels::ZuVoxels&)>& f) {
    if (!inMemory()) {
        f(image());
        return;
    }
    auto copy = imageCopy();
    f(*copy);
    writeImage(*copy);
}

void ImageProcessor::onSlice(const std::function<void(fund::pixels::ZuPixels&)>& f) {
    if (!inMemory()) {
        f(slice());
        return;
    }
    auto copy = sliceCopy();
    f(*copy);
    writeSlice(*copy);
}

} // namespace zupkg::tk::lumo

/*
 * Shifts each voxel access by the box corner and passes it to a shared wrapped image, so the view
 * holds no values of its own. The constructors and the box forms of makeVoxels end in makeLocal,
 * which sets the image and both corners; sizes are worked out from the corners at each call. Bulk
 * readers can avoid the forwarding through directView(), which moves the wrapped image's own
 * direct view by the same corner.
 */
#include "zupkg/fund/voxels/ZuCroppingVoxels.hpp"

#include <typeinfo>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"

namespace zupkg::fund::voxels {

namespace {

// Coordinates and sizes wrap as 32-bit integers do.
int32_t sum(int32_t a, int32_t b) {
    // Adding in 64 bits keeps an overflow defined; the narrowing then does the wrapping.
    return jsem::l2i(static_cast<int64_t>(a) + b);
}

int32_t extent(int32_t s, int32_t e) {
    // Both ends count, so 2 to 5 gives 4, and the default corners 0 and -1 give 0.
    return jsem::l2i(static_cast<int64_t>(e) - s + 1);
}

} // namespace

ZuCroppingVoxels::ZuCroppingVoxels(std::shared_ptr<ZuVoxels> img, int32_t xs, int32_t ys, int32_t zs,
                                   int32_t xe, int32_t ye, int32_t ze) {
    makeLocal(std::move(img), xs, ys, zs, xe, ye, ze);
}

ZuCroppingVoxels::ZuCroppingVoxels(std::shared_ptr<ZuVoxels> img, const bbox::ZuBBox3i& box) {
    makeLocal(std::move(img), box);
}

std::shared_ptr<ZuVoxels> ZuCroppingVoxels::clone() const {
    // Copies the pointer, not the voxels: a setValue through either view shows in both, while
    // pointing one at another box leaves the other alone.
    return std::make_shared<ZuCroppingVoxels>(*this);
}

void ZuCroppingVoxels::chgDepth(Depth) {
    throw ZuCannotChgDepthException();
}

ZuConstVoxels::Depth ZuCroppingVoxels::depth() const {
    return img->depth();
}

ZuBufferHandle ZuCroppingVoxels::getBuffer() const {
    return img;
}

int32_t ZuCroppingVoxels::getUnsignedValue(int32_t x, int32_t y, int32_t z) const {
    return img->getUnsignedValue(sum(x, xs), sum(y, ys), sum(z, zs));
}

int32_t ZuCroppingVoxels::getValue(int32_t x, int32_t y, int32_t z) const {
    return img->getValue(sum(x, xs), sum(y, ys), sum(z, zs));
}

void ZuCroppingVoxels::makeVoxels(int32_t, int32_t, int32_t, Depth) {
    throw jsem::UnsupportedOperation();
}

void ZuCroppingVoxels::makeVoxels(const ZuConstVoxels&) {
    throw jsem::UnsupportedOperation();
}

void ZuCroppingVoxels::makeVoxels(const std::shared_ptr<ZuVoxelBuffer>&) {
    throw jsem::UnsupportedOperation();
}

void ZuCroppingVoxels::setValue(int32_t x, int32_t y, int32_t z, int32_t value) {
    img->setValue(sum(x, xs), sum(y, ys), sum(z, zs), value);
}

int32_t ZuCroppingVoxels::writeVoxels(jsem::OutputStream&) const {
    throw jsem::UnsupportedOperation();
}

int32_t ZuCroppingVoxels::xsize() const {
    return extent(xs, xe);
}

int32_t ZuCroppingVoxels::ysize() const {
    return extent(ys, ye);
}

int32_t ZuCroppingVoxels::zsize() const {
    return extent(zs, ze);
}

std::optional<ZuConstVoxels::DirectView> ZuCroppingVoxels::directView() const {
    // Only where the accessors are exactly the forwarding ones above.
    if (typeid(*this) != typeid(ZuCroppingVoxels)) return std::nullopt;
    std::optional<DirectView> inner = img->directView();
    const int32_t sx = xsize(), sy = ysize(), sz = zsize();
    // An empty box has no view. With sizes of at least 1, the range test below also bounds each
    // start, so the later casts to 32 bits lose nothing.
    if (!inner || sx < 1 || sy < 1 || sz < 1) return std::nullopt;
    // The wrapped view reads its memory at any point that lies in it, not
    // only inside its own box, as its accessors do.
    const int64_t x0 = static_cast<int64_t>(inner->x0) + xs;
    const int64_t y0 = static_cast<int64_t>(inner->y0) + ys;
    const int64_t z0 = static_cast<int64_t>(inner->z0) + zs;
    const Direct& s = inner->storage;
    // With a storage 10 wide, an inner offset of 2 and xs of 3, x0 is 5: a box 5 wide ends at 10
    // and fits, one 6 wide is refused. The 64-bit sums keep large corners from wrapping back into
    // range.
    if (x0 < 0 || y0 < 0 || z0 < 0 || x0 + sx > s.xsize || y0 + sy > s.ysize || z0 + sz > s.zsize)
        return std::nullopt;
    // The copy keeps the storage and unsigned rule of the wrapped view; only offsets and sizes
    // change.
    DirectView view = *inner;
    view.x0 = static_cast<int32_t>(x0);
    view.y0 = static_cast<int32_t>(y0);
    view.z0 = static_cast<int32_t>(z0);
    view.xsize = sx;
    view.ysize = sy;
    view.zsize = sz;
    return view;
}

void ZuCroppingVoxels::chgByteOrder() {}

void ZuCroppingVoxels::makeVoxels(std::shared_ptr<ZuVoxels> img, int32_t xs, int32_t ys, int32_t zs,
                                  int32_t xe, int32_t ye, int32_t ze) {
    makeLocal(std::move(img), xs, ys, zs, xe, ye, ze);
}

void ZuCroppingVoxels::makeVoxels(std::shared_ptr<ZuVoxels> img, const bbox::ZuBBox3i& box) {
    makeLocal(std::move(img), box);
}

int32_t ZuCroppingVoxels::readBuffer(int32_t, int32_t, int32_t, Depth, jsem::InputStream&) {
    throw jsem::UnsupportedOperation();
}

int32_t ZuCroppingVoxels::writeBuffer(jsem::OutputStream&) const {
    throw jsem::UnsupportedOperation();
}

void ZuCroppingVoxels::makeLocal(std::shared_ptr<ZuVoxels> img, int32_t xs, int32_t ys, int32_t zs,
                                 int32_t xe, int32_t ye, int32_t ze) {
    // Tested before any field changes, so a failed makeVoxels leaves the view on its earlier image
    // and box.
    if (!img) throw jsem::NullReference("no image to crop");
    this->img = std::move(img);
    this->xs = xs;
    this->ys = ys;
    this->zs = zs;
    this->xe = xe;
    this->ye = ye;
    this->ze = ze;
}

void ZuCroppingVoxels::makeLocal(std::shared_ptr<ZuVoxels> img, const bbox::ZuBBox3i& box) {
    // x1, y1 and z1 are taken as the last voxels inside the box, not one past them.
    makeLocal(std::move(img), box.x0, box.y0, box.z0, box.x1, box.y1, box.z1);
}

} // namespace zupkg::fund::voxels

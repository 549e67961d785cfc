// ZuLib: cropping, copying and stacking.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/parl/ZuParl.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

namespace zupkg::tk::Stdlib {

using fund::debug::ZuDebug;
using fund::mi::ZuMappedImage;
using fund::parl::ZuParl;
using fund::pixels::ZuConstPixels;
using fund::pixels::ZuMemoryPixelBufferm;
using fund::pixels::ZuPixels;
using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuMemoryVoxelBufferm;
using fund::voxels::ZuVoxelKernels;
using fund::voxels::ZuVoxels;
using Depth = ZuConstVoxels::Depth;

namespace {

// An inclusive box, start and extent per axis.
struct Box {
    // The start may be negative or past an image's end, since nothing is checked here; holds()
    // decides whether a box fits.
    int32_t x, y, z;
    int32_t nx, ny, nz;
    // One extent of zero or less makes the whole box empty, so the callers can leave before they
    // touch an image.
    bool empty() const { return nx <= 0 || ny <= 0 || nz <= 0; }
};

// Extents in 64 bits: a box from a user may span the whole 32-bit range.
int32_t extent(int32_t lo, int32_t hi) {
    // Both ends count: 2 to 5 gives 4, and 5 to 4 gives 0. The widest range, INT32_MIN to
    // INT32_MAX, comes to 4294967296 and is cut to INT32_MAX, so the result can be stored but no
    // longer reaches the upper end.
    const int64_t n = static_cast<int64_t>(hi) - lo + 1;
    return n <= 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(n, INT32_MAX));
}

// The storage's own sizes are asked, never the image's: a window onto
// another image (ZuCroppingPixels) has no z size, and no storage either.
bool holds(const ZuConstVoxels::Direct& v, const Box& b) {
    // The row access that follows a true answer does no range check of its own here, so each start
    // must be at least 0 and each end within the storage. With an xsize of 10, a start of 7 and an
    // extent of 3 fit (10 <= 10), an extent of 4 does not. The sums are 64-bit because start plus
    // extent may pass INT32_MAX.
    return v.depth != Depth::BPU && b.x >= 0 && b.y >= 0 && b.z >= 0 &&
           static_cast<int64_t>(b.x) + b.nx <= v.xsize && static_cast<int64_t>(b.y) + b.ny <= v.ysize &&
           static_cast<int64_t>(b.z) + b.nz <= v.zsize;
}

// dst(to + i) = src(from + i) over the extent of `from`, both boxes inside
// their images and both images in memory: the typed rows give exactly what
// getValue / setValue give.
void copyDirect(const ZuConstVoxels::Direct& s, const Box& from, const ZuConstVoxels::Direct& d,
                const Box& to) {
    // The two nested dispatches settle the source and target rule once, outside the loops, so the
    // inner loop is compiled for that pair of types and does not ask for the depth at each voxel.
    ZuVoxelKernels::dispatch(s.depth, [&](auto sourceRule) {
        using S = decltype(sourceRule);
        ZuVoxelKernels::dispatch(d.depth, [&](auto targetRule) {
            using D = decltype(targetRule);
            for (int32_t k = 0; k < from.nz; ++k)
                for (int32_t j = 0; j < from.ny; ++j) {
                    // Rows are fetched by z and y only; the x offset is added later, through the
                    // index given to get and set or through the pointer in the memcpy branch.
                    const auto* a = ZuVoxelKernels::row<S>(s, from.z + k, from.y + j);
                    auto* b = ZuVoxelKernels::row<D>(d, to.z + k, to.y + j);
                    // A block copy is right only if both sides have the same rule and one row
                    // element is one voxel whose bytes can be taken as they are. Bits1 and Real64
                    // are therefore sent through get and set even when source and target agree.
                    constexpr bool sameInteger = std::is_same_v<S, D> &&
                                                 !std::is_same_v<S, ZuVoxelKernels::Bits1> &&
                                                 !std::is_same_v<S, ZuVoxelKernels::Real64>;
                    if constexpr (sameInteger) {
                        // The length is in bytes: element size times from.nx. The product is
                        // formed in size_t, so a long row of wide elements does not overflow 32
                        // bits.
                        std::memcpy(b + to.x, a + from.x, sizeof(*a) * static_cast<size_t>(from.nx));
                    } else {
                        for (int32_t i = 0; i < from.nx; ++i)
                            D::set(b, to.x + i, S::get(a, from.x + i));
                    }
                }
        });
    });
}

// Copies the box `from` of src to `to` of dst (same extents). Inside both
// images and in memory it runs over the rows; otherwise voxel by voxel, and
// a voxel outside fails as the image reports it, or, when guarded, is handed
// to the debug convention and skipped.
void copyBox(const ZuConstVoxels& src, const Box& from, ZuVoxels& dst, const Box& to, bool guarded) {
    // Only `from` is tested, as `to` must have the same extents. An empty box returns before
    // either image is asked for its storage.
    if (from.empty()) return;
    auto s = src.directVoxels();
    auto d = dst.directVoxels();
    // Both boxes have to fit completely. If one voxel lies outside, the whole copy takes the slow
    // path, where the accessors deal with each coordinate separately.
    if (s && d && holds(*s, from) && holds(*d, to)) {
        copyDirect(*s, from, *d, to);
        return;
    }
    for (int64_t k = 0; k < from.nz; ++k)
        for (int64_t j = 0; j < from.ny; ++j)
            for (int64_t i = 0; i < from.nx; ++i) {
                // The counters are 64-bit, so the sums are formed without overflow before they are
                // narrowed. A source coordinate never passes the upper bound the caller gave, so
                // it fits 32 bits again.
                const auto sx = static_cast<int32_t>(from.x + i), sy = static_cast<int32_t>(from.y + j),
                           sz = static_cast<int32_t>(from.z + k);
                const auto dx = static_cast<int32_t>(to.x + i), dy = static_cast<int32_t>(to.y + j),
                           dz = static_cast<int32_t>(to.z + k);
                // Without the guard the first failure ends the copy and leaves the voxels written
                // so far in dst; nothing is rolled back.
                if (!guarded) {
                    dst.setValue(dx, dy, dz, src.getValue(sx, sy, sz));
                    continue;
                }
                // The try encloses a single voxel. For x from -1 to 1, a failure at -1 goes to
                // handleException, and if that returns, 0 and 1 are still copied.
                try {
                    dst.setValue(dx, dy, dz, src.getValue(sx, sy, sz));
                } catch (const std::exception& failure) {
                    ZuDebug::handleException(failure);
                }
            }
}

// The pixel form: values from the current slices through the 2D accessors,
// which a window onto another image (ZuCroppingPixels) alone provides.
void copyRect(const ZuConstPixels& src, int32_t sx, int32_t sy, ZuPixels& dst, int32_t dx, int32_t dy,
              int32_t nx, int32_t ny) {
    if (nx <= 0 || ny <= 0) return;
    // Each box is one slice deep and lies at its own image's current z, so slice 3 of the source
    // can land in slice 0 of the target. The fast path thereby addresses the slices that the 2D
    // accessors below are meant to use.
    const Box from{sx, sy, src.currentZ(), nx, ny, 1};
    const Box to{dx, dy, dst.currentZ(), nx, ny, 1};
    auto s = src.directVoxels();
    auto d = dst.directVoxels();
    if (s && d && holds(*s, from) && holds(*d, to)) {
        copyDirect(*s, from, *d, to);
        return;
    }
    // There is no guard here: a pixel that getValue or setValue rejects ends the copy with that
    // exception.
    for (int64_t j = 0; j < ny; ++j)
        for (int64_t i = 0; i < nx; ++i)
            dst.setValue(static_cast<int32_t>(dx + i), static_cast<int32_t>(dy + j),
                         src.getValue(static_cast<int32_t>(sx + i), static_cast<int32_t>(sy + j)));
}

// The stack of the images, zero-filled: largest x and y, summed z, the
// largest bit count. The sum is formed in 64 bits so that it cannot wrap.
std::shared_ptr<ZuMappedImage> makeStack(const std::vector<const ZuMappedImage*>& images) {
    // With an empty list these starting values stand, and the result has size 0 on each axis and a
    // bit count of 1.
    int32_t xs = 0, ys = 0, bits = 1;
    int64_t zs = 0;
    // Images of 4x3x2 and 2x5x3 give a stack of 4x5x5; bit counts of 8 and 16 give 16.
    for (const ZuMappedImage* image : images) {
        xs = std::max(xs, image->xsize());
        ys = std::max(ys, image->ysize());
        zs += image->zsize();
        bits = std::max(bits, fund::voxels::ZuVoxelMacro::Depth2int(image->depth()));
    }
    // The test comes before the narrowing cast and the allocation. It also lets both merge methods
    // keep their running z offset in 32 bits.
    if (zs > INT32_MAX)
        throw fund::voxels::ZuVoxelMakingFailureException("a stack of " + std::to_string(zs) + " slices");
    return std::make_shared<ZuMappedImage>(xs, ys, static_cast<int32_t>(zs),
                                           fund::voxels::ZuVoxelMacro::int2Depth(bits));
}

// out(x, y, zOffset + z) = map(image(x, y, z)) over the whole image; over
// the rows of both storages when both are in memory.
template <class Map>
void stackInto(ZuMappedImage& out, const ZuMappedImage& image, int32_t zOffset, Map&& map) {
    const int32_t xs = image.xsize(), ys = image.ysize(), zs = image.zsize();
    // An image without voxels contributes nothing, and its storage is not requested.
    if (xs <= 0 || ys <= 0 || zs <= 0) return;
    auto s = image.directVoxels();
    auto d = out.directVoxels();
    // The target box starts at x 0 and y 0 of slice zOffset. An image smaller than the stack sits
    // in that corner, and the rest of its slices keep the zero fill.
    if (s && d && holds(*s, Box{0, 0, 0, xs, ys, zs}) && holds(*d, Box{0, 0, zOffset, xs, ys, zs})) {
        ZuVoxelKernels::dispatch(s->depth, [&](auto sourceRule) {
            using S = decltype(sourceRule);
            ZuVoxelKernels::dispatch(d->depth, [&](auto targetRule) {
                using D = decltype(targetRule);
                for (int32_t z = 0; z < zs; ++z)
                    for (int32_t y = 0; y < ys; ++y) {
                        // map sees the same int32_t value on both paths, so whether the images are
                        // in memory affects speed and not the result.
                        const auto* a = ZuVoxelKernels::row<S>(*s, z, y);
                        auto* b = ZuVoxelKernels::row<D>(*d, zOffset + z, y);
                        for (int32_t x = 0; x < xs; ++x)
                            D::set(b, x, map(S::get(a, x)));
                    }
            });
        });
        return;
    }
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                out.setValue(x, y, zOffset + z, map(image.getValue(x, y, z)));
}

} // namespace

std::shared_ptr<ZuParl> ZuLib::cropVoxels(const ZuConstVoxels& src, int32_t x0, int32_t x1, int32_t y0,
                                          int32_t y1, int32_t z0, int32_t z1) {
    // A reversed range gives an extent of 0 on that axis. The result takes the source's depth, and
    // the filling is left to the other overload.
    auto out = std::make_shared<ZuParl>(extent(x0, x1), extent(y0, y1), extent(z0, z1), src.depth());
    cropVoxels(src, x0, x1, y0, y1, z0, z1, *out);
    return out;
}

// The bounds come in pairs per axis (x0, x1, y0, y1, z0, z1), unlike extractVoxels and fill, which
// take the whole first corner and then the whole second.
ZuVoxels& ZuLib::cropVoxels(const ZuConstVoxels& src, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                            int32_t z0, int32_t z1, ZuVoxels& dst) {
    const Box from{x0, y0, z0, extent(x0, x1), extent(y0, y1), extent(z0, z1)};
    // The box moves to the origin of dst: with x0 = 2, source x 2 lands at 0. The copy is guarded,
    // so a box reaching past src or dst still yields the part that overlaps, as long as the debug
    // handler returns. Voxels of dst outside the copied part keep their values.
    copyBox(src, from, dst, Box{0, 0, 0, from.nx, from.ny, from.nz}, true);
    return dst;
}

std::shared_ptr<ZuMemoryVoxelBufferm> ZuLib::extractVoxels(const ZuConstVoxels& src, int32_t x0, int32_t y0,
                                                           int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                                                           bool crop) {
    const Box from{x0, y0, z0, extent(x0, x1), extent(y0, y1), extent(z0, z1)};
    // For x from 2 to 5 of an image 10 wide, crop gives a width of 4 with source x 2 at 0. Without
    // crop the width stays 10 and the values stay at 2 to 5.
    if (crop) {
        auto out = std::make_shared<ZuMemoryVoxelBufferm>(from.nx, from.ny, from.nz, src.depth());
        // Unlike cropVoxels this copy is unguarded: a box that leaves src fails as a whole and no
        // buffer is returned.
        copyBox(src, from, *out, Box{0, 0, 0, from.nx, from.ny, from.nz}, false);
        return out;
    }
    auto out = std::make_shared<ZuMemoryVoxelBufferm>(src.xsize(), src.ysize(), src.zsize(), src.depth());
    copyBox(src, from, *out, from, false);
    return out;
}

std::shared_ptr<ZuMemoryPixelBufferm> ZuLib::extractPixels(const ZuConstPixels& src, int32_t x0, int32_t y0,
                                                           int32_t x1, int32_t y1, bool crop) {
    // Only the current slice of src is read, through copyRect; the choice between a shifted and an
    // in-place result is the one extractVoxels makes.
    const int32_t nx = extent(x0, x1), ny = extent(y0, y1);
    if (crop) {
        auto out = std::make_shared<ZuMemoryPixelBufferm>(nx, ny, src.depth());
        copyRect(src, x0, y0, *out, 0, 0, nx, ny);
        return out;
    }
    auto out = std::make_shared<ZuMemoryPixelBufferm>(src.xsize(), src.ysize(), src.depth());
    copyRect(src, x0, y0, *out, x0, y0, nx, ny);
    return out;
}

ZuVoxels& ZuLib::areaCopy(const ZuConstVoxels& src, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                          int32_t z0, int32_t z1, ZuVoxels& dst) {
    const Box box{x0, y0, z0, extent(x0, x1), extent(y0, y1), extent(z0, z1)};
    // One box serves as source and target, so values keep their coordinates, and the box has to
    // lie inside both images or the copy fails at the first voxel outside.
    copyBox(src, box, dst, box, false);
    return dst;
}

ZuVoxels& ZuLib::fill(ZuVoxels& dst, int32_t value, int32_t x0, int32_t y0, int32_t z0, int32_t x1,
                      int32_t y1, int32_t z1) {
    const Box b{x0, y0, z0, extent(x0, x1), extent(y0, y1), extent(z0, z1)};
    // Callers rely on this return: for an image of size 0 they pass an upper bound of -1, which
    // gives extent 0.
    if (b.empty()) return dst;
    // The fast path needs the whole box inside the storage. Otherwise setValue is called voxel by
    // voxel, and a failure leaves the voxels before it already filled.
    if (auto d = dst.directVoxels(); d && holds(*d, b)) {
        ZuVoxelKernels::dispatch(d->depth, [&](auto rule) {
            using R = decltype(rule);
            for (int32_t k = 0; k < b.nz; ++k)
                for (int32_t j = 0; j < b.ny; ++j) {
                    auto* r = ZuVoxelKernels::row<R>(*d, b.z + k, b.y + j);
                    for (int32_t i = 0; i < b.nx; ++i)
                        R::set(r, b.x + i, value);
                }
        });
        return dst;
    }
    for (int64_t k = 0; k < b.nz; ++k)
        for (int64_t j = 0; j < b.ny; ++j)
            for (int64_t i = 0; i < b.nx; ++i)
                dst.setValue(static_cast<int32_t>(b.x + i), static_cast<int32_t>(b.y + j),
                             static_cast<int32_t>(b.z + k), value);
    return dst;
}

std::shared_ptr<ZuMemoryPixelBufferm> ZuLib::concat(const ZuConstPixels& a, bool vertical,
                                                    const ZuConstPixels& b) {
    const int32_t ax = a.xsize(), ay = a.ysize(), bx = b.xsize(), by = b.ysize();
    // Only the joined axis adds up, so only it can pass INT32_MAX; the other axis takes the larger
    // size.
    auto sum = [](int32_t p, int32_t q) {
        const int64_t s = static_cast<int64_t>(p) + q;
        if (s > INT32_MAX)
            throw fund::voxels::ZuVoxelMakingFailureException("a joined size of " + std::to_string(s));
        return static_cast<int32_t>(s);
    };
    // With a of 4x3 and b of 2x5, the vertical result is 4x8 with b starting at y 3, and the
    // horizontal one is 6x5 with b starting at x 4. The depth is that of a, so values of b are
    // stored under a's depth.
    auto out = vertical ? std::make_shared<ZuMemoryPixelBufferm>(std::max(ax, bx), sum(ay, by), a.depth())
                        : std::make_shared<ZuMemoryPixelBufferm>(sum(ax, bx), std::max(ay, by), a.depth());
    copyRect(a, 0, 0, *out, 0, 0, ax, ay);
    if (vertical)
        copyRect(b, 0, 0, *out, 0, ay, bx, by);
    else
        copyRect(b, 0, 0, *out, ax, 0, bx, by);
    return out;
}

std::shared_ptr<ZuMemoryPixelBufferm> ZuLib::concatBrank(const ZuConstPixels& pixels, bool vertical,
                                                         int32_t size, int32_t value) {
    // size is the thickness of the strip along the joining direction. The other side is taken from
    // pixels, so the joined image has no uncovered corner.
    auto blank = vertical ? std::make_shared<ZuMemoryPixelBufferm>(pixels.xsize(), size, pixels.depth())
                          : std::make_shared<ZuMemoryPixelBufferm>(size, pixels.ysize(), pixels.depth());
    // fill takes inclusive bounds, hence the -1 on each size. The strip is appended after pixels,
    // below or to the right.
    fill(*blank, value, 0, 0, 0, blank->xsize() - 1, blank->ysize() - 1, blank->zsize() - 1);
    return concat(pixels, vertical, *blank);
}

std::shared_ptr<ZuMappedImage> ZuLib::merge(int32_t outMin, int32_t outMax,
                                            const std::vector<MergeItem>& items) {
    // The list borrows the images from items in the same order, so the sizes counted by makeStack
    // match the offsets advanced below.
    std::vector<const ZuMappedImage*> images;
    images.reserve(items.size());
    for (const MergeItem& item : items)
        images.push_back(&item.img);
    auto out = makeStack(images);
    int32_t zOffset = 0;
    const __int128 span = static_cast<__int128>(outMax) - outMin;
    // Each item has its own low and high, while the output range is common to all of them.
    for (const MergeItem& item : items) {
        // The range is tested before the first value, so an empty range fails
        // even for an image without voxels.
        const int64_t range = static_cast<int64_t>(item.high) - item.low;
        if (range == 0) throw jsem::ArithmeticError("/ by zero");
        stackInto(*out, item.img, zOffset, [&](int32_t v) {
            // (v - low) * span reaches 2^64 for BP32 values: 128 bits hold it.
            const __int128 q = (static_cast<__int128>(v) - item.low) * span / range;
            __int128 r = outMin + q;
            // Values outside low to high land outside the output range and are cut here: v = 400
            // in the first example gives 382 and becomes 255. The cut also makes the cast back to
            // 32 bits lossless.
            if (r < outMin) r = outMin;
            if (r > outMax) r = outMax;
            return static_cast<int32_t>(r);
        });
        zOffset += item.img.zsize();
    }
    return out;
}

std::shared_ptr<ZuMappedImage>
ZuLib::merge(const std::vector<std::reference_wrapper<const ZuMappedImage>>& images) {
    std::vector<const ZuMappedImage*> list;
    list.reserve(images.size());
    for (const auto& image : images)
        list.push_back(&image.get());
    auto out = makeStack(list);
    int32_t zOffset = 0;
    for (const ZuMappedImage* image : list) {
        // The identity map stacks the values without scaling.
        stackInto(*out, *image, zOffset, [](int32_t v) { return v; });
        zOffset += image->zsize();
    }
    return out;
}

ZuMemoryVoxelBufferm& ZuLib::mkTmpVoxels(const ZuConstVoxels& voxels) {
    // The buffer is kept as long as all three sizes and the depth match, and then still holds the
    // values of its last use. A call with another shape replaces it, so a reference obtained
    // earlier dangles unless someone else shares ownership.
    if (!tmpVoxels || tmpVoxels->xsize() != voxels.xsize() || tmpVoxels->ysize() != voxels.ysize() ||
        tmpVoxels->zsize() != voxels.zsize() || tmpVoxels->depth() != voxels.depth())
        tmpVoxels = std::make_shared<ZuMemoryVoxelBufferm>(voxels.xsize(), voxels.ysize(), voxels.zsize(),
                                                           voxels.depth());
    return *tmpVoxels;
}

ZuMemoryVoxelBufferm& ZuLib::mkTmpVoxels(const ZuConstVoxels& voxels, int32_t value) {
    // The one-argument form provides the shape, and the fill then wipes what an earlier use left.
    // Callers that need a defined content should take this form.
    ZuMemoryVoxelBufferm& tmp = mkTmpVoxels(voxels);
    fill(tmp, value, 0, 0, 0, tmp.xsize() - 1, tmp.ysize() - 1, tmp.zsize() - 1);
    return tmp;
}

ZuMemoryPixelBufferm& ZuLib::mkTmpPixels(const ZuConstPixels& pixels) {
    // The same reuse rule as for tmpVoxels applies, in a separate buffer, so pixel and voxel
    // scratch data do not displace each other.
    if (!tmpPixels || tmpPixels->xsize() != pixels.xsize() || tmpPixels->ysize() != pixels.ysize() ||
        tmpPixels->zsize() != pixels.zsize() || tmpPixels->depth() != pixels.depth())
        tmpPixels = std::make_shared<ZuMemoryPixelBufferm>(pixels.xsize(), pixels.ysize(), pixels.depth());
    return *tmpPixels;
}

ZuMemoryPixelBufferm& ZuLib::mkTmpPixels(const ZuConstPixels& pixels, int32_t value) {
    ZuMemoryPixelBufferm& tmp = mkTmpPixels(pixels);
    // Refilling on each call is needed because a reused buffer comes back with its old pixels.
    fill(tmp, value, 0, 0, 0, tmp.xsize() - 1, tmp.ysize() - 1, tmp.zsize() - 1);
    return tmp;
}

} // namespace zupkg::tk::Stdlib

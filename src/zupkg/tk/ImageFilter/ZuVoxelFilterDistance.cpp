// Distance transform, skeleton and binary morphology of ZuVoxelFilter.
#include <algorithm>
#include <cstdlib>

#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/tk/ImageFilter/FBReversingVoxels.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelAccess.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"

namespace zupkg::tk::ImageFilter {

namespace {

using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuVoxelKernels;
using fund::voxels::ZuVoxels;
using Depth = ZuConstVoxels::Depth;

// Bounds are inclusive on both ends, so x0 = 1 and x1 = 8 make a width of 8. The extents are taken
// in 64 bits so that the products built from them for mask sizes and indices do not wrap in 32
// bits.
struct Box {
    int32_t x0, y0, z0, x1, y1, z1;
    // One reversed axis is enough: an image 2 voxels wide gives the default box x0 = 1, x1 = 0,
    // which holds nothing.
    bool empty() const { return x1 < x0 || y1 < y0 || z1 < z0; }
    int64_t width() const { return int64_t{x1} - x0 + 1; }
    int64_t height() const { return int64_t{y1} - y0 + 1; }
};

// The largest absolute component on any axis, or 0 for an empty table. Callers widen a box by this
// one number on all three axes, so {0, 0, -1} alone also asks for a margin in x and y.
int32_t reach(const ZuNeighborOffsets& t) {
    int32_t r = 0;
    for (const auto& o : t)
        for (int32_t d : o)
            r = std::max(r, std::abs(d));
    return r;
}

// The foreground (non-zero) of the box, x fastest.
std::vector<uint8_t> nonZero(const ZuConstVoxels& src, const Box& b) {
    // One entry per voxel of the box, in the order in which the passes count i, so both must keep
    // x fastest. The passes consult this copy and not src, so writing dst cannot change what
    // counts as foreground, even if both share storage.
    std::vector<uint8_t> fg;
    fg.reserve(static_cast<size_t>(b.width() * b.height() * (int64_t{b.z1} - b.z0 + 1)));
    access::forEachValue(src, b.x0, b.y0, b.z0, b.x1, b.y1, b.z1,
                         [&](int32_t v) { fg.push_back(v != 0 ? 1 : 0); });
    return fg;
}

// The three passes on dst's own array: neighbours at fixed linear deltas.
template <class R>
void chamferDirect(const ZuConstVoxels::Direct& d, const std::vector<uint8_t>& fg, const Box& b,
                   const ZuNeighborOffsets& back, const ZuNeighborOffsets& fwd, int32_t c) {
    // Nothing here tests bounds: the caller must have checked that the box widened by the reach of
    // both tables lies inside the image. Background voxels are not written but are read as
    // neighbours, so distances count up from whatever dst holds there, which has to be 0 for a
    // plain distance.
    auto* base = static_cast<typename R::Elem*>(d.data);
    // Rows are stepped by the storage's rowLength, which need not equal xsize; the deltas and at()
    // have to share it.
    const int64_t rowLen = d.rowLength, plane = rowLen * d.ysize;
    auto deltas = [&](const ZuNeighborOffsets& t) {
        std::vector<int64_t> out;
        for (const auto& o : t)
            out.push_back(o[0] + rowLen * o[1] + plane * o[2]);
        return out;
    };
    const std::vector<int64_t> bd = deltas(back), fd = deltas(fwd);
    auto at = [&](int32_t x, int32_t y, int32_t z) { return x + rowLen * y + plane * z; };
    size_t i = 0;
    // All foreground is set to c first, so that a neighbour not reached yet reads as far away and
    // an old small value in dst cannot pass for a distance.
    for (int32_t z = b.z0; z <= b.z1; ++z)
        for (int32_t y = b.y0; y <= b.y1; ++y) {
            int64_t p = at(b.x0, y, z);
            for (int32_t x = b.x0; x <= b.x1; ++x, ++p, ++i)
                if (fg[i]) R::set(base, p, c);
        }
    i = 0;
    for (int32_t z = b.z0; z <= b.z1; ++z)
        for (int32_t y = b.y0; y <= b.y1; ++y) {
            int64_t p = at(b.x0, y, z);
            for (int32_t x = b.x0; x <= b.x1; ++x, ++p, ++i) {
                if (!fg[i]) continue;
                // Starting from c caps what this pass writes at c + 1, which is also the result
                // when no neighbour is lower or the table is empty.
                int32_t e = c;
                for (int64_t dl : bd)
                    e = std::min(e, R::get(base, p + dl));
                // Values written here are read by later voxels of the same pass, which carries a
                // distance along the scan. With {-1, 0, 0} as the table, a row 0 c c c 0 becomes 0
                // 1 2 3 0.
                R::set(base, p, e + 1);
            }
        }
    const int64_t W = b.width(), H = b.height();
    // The scan runs backwards so that the forward neighbours are final when they are read. With
    // {1, 0, 0}, the row 0 1 2 3 0 from the pass before becomes 0 1 2 1 0.
    for (int32_t z = b.z1; z >= b.z0; --z)
        for (int32_t y = b.y1; y >= b.y0; --y) {
            int64_t p = at(b.x1, y, z);
            // The mask is indexed from the box's corner while p is indexed from the image's, hence
            // two counters. With W = 4 and H = 3, the last row of the second slice starts at j = 4
            // * (3 * 1 + 2) + 3 = 23, the end of 24 entries.
            int64_t j = (W * (H * (z - b.z0) + (y - b.y0))) + (b.x1 - b.x0);
            for (int32_t x = b.x1; x >= b.x0; --x, --p, --j) {
                if (!fg[static_cast<size_t>(j)]) continue;
                int32_t e = c;
                for (int64_t dl : fd)
                    e = std::min(e, R::get(base, p + dl));
                // The smaller of both directions wins; without the second operand this pass would
                // overwrite shorter distances found by the one before.
                R::set(base, p, std::min(e + 1, R::get(base, p)));
            }
        }
}

// Reads every neighbour the passes will read, in their order.
void probeNeighbours(const ZuConstVoxels& dst, const std::vector<uint8_t>& fg, const Box& b,
                     const ZuNeighborOffsets& back, const ZuNeighborOffsets& fwd) {
    // The values are discarded, as only a failing read matters. Background voxels are skipped just
    // as the passes skip them, so a box at the image's edge does not fail where it holds no
    // foreground.
    size_t i = 0;
    for (int32_t z = b.z0; z <= b.z1; ++z)
        for (int32_t y = b.y0; y <= b.y1; ++y)
            for (int32_t x = b.x0; x <= b.x1; ++x, ++i)
                if (fg[i])
                    for (const auto& o : back)
                        dst.getValue(x + o[0], y + o[1], z + o[2]);
    i = 0;
    for (int32_t z = b.z0; z <= b.z1; ++z)
        for (int32_t y = b.y0; y <= b.y1; ++y)
            for (int32_t x = b.x0; x <= b.x1; ++x, ++i)
                if (fg[i])
                    for (const auto& o : fwd)
                        dst.getValue(x + o[0], y + o[1], z + o[2]);
}

// The same through the image's accessors, which raise for a neighbour
// outside the image.
void chamferGeneric(ZuVoxels& dst, const std::vector<uint8_t>& fg, const Box& b,
                    const ZuNeighborOffsets& back, const ZuNeighborOffsets& fwd, int32_t c) {
    // The arithmetic has to stay the same as in chamferDirect, or the result would depend on how
    // dst is stored. Coordinates replace the linear deltas here, so a step past the end of a row
    // cannot land in the next one.
    size_t i = 0;
    for (int32_t z = b.z0; z <= b.z1; ++z)
        for (int32_t y = b.y0; y <= b.y1; ++y)
            for (int32_t x = b.x0; x <= b.x1; ++x, ++i)
                if (fg[i]) dst.setValue(x, y, z, c);
    i = 0;
    for (int32_t z = b.z0; z <= b.z1; ++z)
        for (int32_t y = b.y0; y <= b.y1; ++y)
            for (int32_t x = b.x0; x <= b.x1; ++x, ++i) {
                if (!fg[i]) continue;
                int32_t e = c;
                for (const auto& o : back)
                    e = std::min(e, dst.getValue(x + o[0], y + o[1], z + o[2]));
                dst.setValue(x, y, z, e + 1);
            }
    const int64_t W = b.width(), H = b.height();
    for (int32_t z = b.z1; z >= b.z0; --z)
        for (int32_t y = b.y1; y >= b.y0; --y)
            for (int32_t x = b.x1; x >= b.x0; --x) {
                // The mask index is rebuilt from the coordinates because this loop runs backwards
                // and shares no running counter with the mask.
                if (!fg[static_cast<size_t>(W * (H * (z - b.z0) + (y - b.y0)) + (x - b.x0))]) continue;
                int32_t e = c;
                for (const auto& o : fwd)
                    e = std::min(e, dst.getValue(x + o[0], y + o[1], z + o[2]));
                dst.setValue(x, y, z, std::min(e + 1, dst.getValue(x, y, z)));
            }
}

std::shared_ptr<fund::voxels::ZuMemoryVoxelBufferm> newLike(const ZuConstVoxels& src) {
    return std::make_shared<fund::voxels::ZuMemoryVoxelBufferm>(src.xsize(), src.ysize(), src.zsize(),
                                                                src.depth());
}

// The values of src, x fastest, with its bounds, for looking up neighbours.
struct Neighbourhood {
    // The image is unpacked once into 32-bit values, so lookups do not depend on its depth and
    // later writes elsewhere do not show up in them.
    int32_t X, Y, Z;
    std::vector<int32_t> v;
    explicit Neighbourhood(const ZuConstVoxels& src)
        : X(src.xsize()), Y(src.ysize()), Z(src.zsize()), v(access::readAll(src)) {}
    // Coordinates come in as 64-bit sums of position and offset, so they can be tested before they
    // are narrowed.
    bool inside(int64_t x, int64_t y, int64_t z) const {
        return x >= 0 && y >= 0 && z >= 0 && x < X && y < Y && z < Z;
    }
    int32_t at(int64_t x, int64_t y, int64_t z) const {
        // Requires inside() to hold, as the vector access is unchecked.
        return v[static_cast<size_t>(x + X * (y + int64_t{Y} * z))];
    }
};

// A new zero image like src whose voxels f(nb, w, x, y, z, value) sets
// through w, called for every voxel of src, x fastest.
template <class F> std::shared_ptr<ZuVoxels> mapVoxels(const ZuConstVoxels& src, F f) {
    // A voxel that f does not set stays 0. Since f reads the snapshot nb and writes to a separate
    // image, a value set in this round is not seen by later voxels, and one call grows or shrinks
    // by one table step only.
    auto out = newLike(src);
    const Neighbourhood nb(src);
    access::Writer w(*out);
    size_t i = 0;
    for (int32_t z = 0; z < nb.Z; ++z)
        for (int32_t y = 0; y < nb.Y; ++y)
            for (int32_t x = 0; x < nb.X; ++x, ++i)
                f(nb, w, x, y, z, nb.v[i]);
    return out;
}

template <class Step>
std::shared_ptr<const ZuConstVoxels> repeat(int32_t count, std::shared_ptr<const ZuConstVoxels> src,
                                            Step step) {
    // With nothing to do the caller gets its own pointer back, not a copy, and a null src is
    // passed through; it is refused only when a step would have to read it.
    if (count <= 0) return src;
    if (!src) throw jsem::NullReference("no image");
    std::shared_ptr<const ZuConstVoxels> cur = std::move(src);
    // Each result replaces the previous one, so an intermediate image is released as soon as
    // nothing else holds it.
    for (int32_t i = 0; i < count; ++i)
        cur = step(cur);
    return cur;
}

} // namespace

// Picks a matching pair of half tables and leaves a border of one voxel out of the box, so offsets
// of reach 1 stay inside the image. An image 10 wide is processed for x = 1 to 8; one narrower
// than 3 on any axis returns dst untouched.
ZuVoxels& ZuVoxelFilter::distanceTransform3D(const ZuConstVoxels& src, int32_t n, ZuVoxels& dst) {
    const ZuNeighborTable* back = nullptr;
    const ZuNeighborTable* fwd = nullptr;
    switch (n) {
    case 3:
        back = &LABEL3D_NEIGHBOR_B3;
        fwd = &LABEL3D_NEIGHBOR_F3;
        break;
    case 7:
        back = &LABEL3D_NEIGHBOR_B7;
        fwd = &LABEL3D_NEIGHBOR_F7;
        break;
    case 13:
        back = &LABEL3D_NEIGHBOR_B13;
        fwd = &LABEL3D_NEIGHBOR_F13;
        break;
    default:
        throw ZuImageFilterException();
    }
    return distanceTransform3D(src, *back, *fwd, 1, 1, 1, src.xsize() - 2, src.ysize() - 2, src.zsize() - 2,
                               dst);
}

ZuVoxels& ZuVoxelFilter::distanceTransform3D(const ZuConstVoxels& src, const ZuNeighborTable& backward,
                                             const ZuNeighborTable& forward, int32_t x0, int32_t y0,
                                             int32_t z0, int32_t x1, int32_t y1, int32_t z1, ZuVoxels& dst) {
    const Box b{x0, y0, z0, x1, y1, z1};
    if (b.empty()) return dst;
    // Larger than any distance; the sizes are positive, so wrapping is moot.
    const auto c =
        static_cast<int32_t>(static_cast<uint32_t>(src.xsize()) + static_cast<uint32_t>(src.ysize()) +
                             static_cast<uint32_t>(src.zsize()));
    std::vector<uint8_t> fg = nonZero(src, b);
    // A box without foreground returns before the tables are resolved, so an unset table does not
    // matter then and dst keeps its contents.
    if (std::find(fg.begin(), fg.end(), 1) == fg.end()) return dst;
    // Both tables are needed once there is foreground: refused before any write.
    const auto& back = neighborOffsets(backward);
    const auto& fwd = neighborOffsets(forward);
    // One margin serves both tables because the same box is scanned with each of them.
    const int32_t r = std::max(reach(back), reach(fwd));
    auto d = dst.directVoxels();
    // The unchecked path is taken only if the box with its margin fits. For xsize = 10 and r = 1,
    // x1 = 8 passes since 9 < 10, while x1 = 9 falls back to the accessors. BP1 and BPU always
    // fall back. The sums are 64-bit so that extreme bounds cannot wrap into range.
    bool direct = d && d->depth != Depth::BP1 && d->depth != Depth::BPU && int64_t{x0} - r >= 0 &&
                  int64_t{y0} - r >= 0 && int64_t{z0} - r >= 0 && int64_t{x1} + r < d->xsize &&
                  int64_t{y1} + r < d->ysize && int64_t{z1} + r < d->zsize;
    if (direct) {
        // The depth is resolved once here, and the passes are instantiated for that rule, which
        // keeps a depth switch out of the voxel loops.
        ZuVoxelKernels::dispatch(d->depth,
                                 [&](auto rule) { chamferDirect<decltype(rule)>(*d, fg, b, back, fwd, c); });
    } else {
        // A box whose neighbours leave the image fails there; the reads go
        // first so that the failure leaves dst as it was.
        if (!access::boxInside(dst, int64_t{x0} - r, int64_t{y0} - r, int64_t{z0} - r, int64_t{x1} + r,
                               int64_t{y1} + r, int64_t{z1} + r))
            probeNeighbours(dst, fg, b, back, fwd);
        chamferGeneric(dst, fg, b, back, fwd, c);
    }
    return dst;
}

// Each voxel with a positive value r spreads r over the ball around it, limited to the non-zero
// voxels of dist. Values in out that are already larger survive, so out is not cleared first and
// its old contents take part.
ZuVoxels& ZuVoxelFilter::fillDistance(const ZuConstVoxels& dist, ZuVoxels& out) {
    const int32_t X = dist.xsize(), Y = dist.ysize(), Z = dist.zsize();
    access::Reader in(dist);
    access::Writer w(out);
    for (int32_t z = 0; z < Z; ++z)
        for (int32_t y = 0; y < Y; ++y)
            for (int32_t x = 0; x < X; ++x) {
                const int32_t r = in.get(x, y, z);
                if (r <= 0) continue;
                // In 64 bits, because r = 50000 already squares to 2500000000, beyond a signed
                // 32-bit value.
                const int64_t r2 = int64_t{r} * r;
                // q = p - d stays inside dist: the ball clipped to the image.
                const int64_t dzLo = std::max<int64_t>(-r, int64_t{z} - (Z - 1)),
                              dzHi = std::min<int64_t>(r, z);
                // For y = 2, Y = 10 and r = 5 this gives dy from max(-5, -7) = -5 to min(5, 2) =
                // 2, so qy = y - dy runs from 0 to 7.
                const int64_t dyLo = std::max<int64_t>(-r, int64_t{y} - (Y - 1)),
                              dyHi = std::min<int64_t>(r, y);
                const int64_t dxLo = std::max<int64_t>(-r, int64_t{x} - (X - 1)),
                              dxHi = std::min<int64_t>(r, x);
                for (int64_t dz = dzLo; dz <= dzHi; ++dz)
                    for (int64_t dy = dyLo; dy <= dyHi; ++dy)
                        for (int64_t dx = dxLo; dx <= dxHi; ++dx) {
                            // The comparison is strict: r = 1 reaches only the voxel itself, and r
                            // = 2 takes squared distances up to 3, which includes the diagonal (1,
                            // 1, 1).
                            if (dx * dx + dy * dy + dz * dz >= r2) continue;
                            auto qx = static_cast<int32_t>(x - dx), qy = static_cast<int32_t>(y - dy),
                                 qz = static_cast<int32_t>(z - dz);
                            if (!dist.checkIndex(qx, qy, qz) || in.get(qx, qy, qz) == 0) continue;
                            // Keeping the maximum makes the outcome independent of the order in
                            // which overlapping balls are drawn.
                            if (w.get(qx, qy, qz) < r) w.set(qx, qy, qz, r);
                        }
            }
    return out;
}

// Keeps a voxel's value where no neighbour in the table is greater. Ties count as ridge, so a
// plateau stays whole: with neighbours at x - 1 and x + 1, the row 1 2 3 3 2 1 keeps both 3s.
// Voxels that fail the test are not written, so dst keeps its old values there.
ZuVoxels& ZuVoxelFilter::skeleton3D(const ZuConstVoxels& src, const ZuNeighborTable& table, int32_t x0,
                                    int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                                    ZuVoxels& dst) {
    access::Reader in(src);
    access::Writer w(dst);
    // Neighbours outside the image fail as src's reads do: found before
    // anything is written.
    const int64_t r = table ? reach(*table) : 0;
    // The box is widened by the reach first because the voxel by voxel reading is needed only when
    // some neighbour could lie outside. A null table skips this and is looked at only when the
    // main loop meets a non-zero voxel.
    if (table && !access::boxInside(src, x0 - r, y0 - r, z0 - r, x1 + r, y1 + r, z1 + r))
        for (int32_t z = z0; z <= z1; ++z)
            for (int32_t y = y0; y <= y1; ++y)
                for (int32_t x = x0; x <= x1; ++x)
                    if (in.get(x, y, z) != 0)
                        for (const auto& o : *table)
                            in.get(x + o[0], y + o[1], z + o[2]);
    for (int32_t z = z0; z <= z1; ++z)
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x) {
                const int32_t c = in.get(x, y, z);
                if (c == 0) continue;
                bool ridge = true;
                for (const auto& o : neighborOffsets(table))
                    if (in.get(x + o[0], y + o[1], z + o[2]) > c) {
                        ridge = false;
                        break;
                    }
                if (ridge) w.set(x, y, z, c);
            }
    return dst;
}

// The one-voxel border keeps the neighbour reads inside src for offsets of reach 1.
ZuVoxels& ZuVoxelFilter::skeleton3D6(const ZuConstVoxels& src, ZuVoxels& dst) {
    return skeleton3D(src, LABEL3D_NEIGHBOR_6, 1, 1, 1, src.xsize() - 2, src.ysize() - 2, src.zsize() - 2,
                      dst);
}

// Positive voxels keep their value; the others take that of the first positive neighbour in table
// order, not the largest. With -x listed before +x and neighbours 5 and 9, the voxel becomes 5, so
// reordering a table changes results. A voxel with no positive neighbour ends as 0, even if it was
// negative.
std::shared_ptr<ZuVoxels> ZuVoxelFilter::dilation(const ZuConstVoxels& src, const ZuNeighborTable& table) {
    return mapVoxels(
        src, [&](const Neighbourhood& nb, access::Writer& w, int32_t x, int32_t y, int32_t z, int32_t v) {
            if (v >= 1) {
                w.set(x, y, z, v);
                return;
            }
            for (const auto& o : neighborOffsets(table)) {
                int64_t qx = int64_t{x} + o[0], qy = int64_t{y} + o[1], qz = int64_t{z} + o[2];
                if (!nb.inside(qx, qy, qz)) continue;
                if (int32_t q = nb.at(qx, qy, qz); q > 0) {
                    w.set(x, y, z, q);
                    break;
                }
            }
        });
}

// A positive voxel survives unless a neighbour inside the image is below 1. Neighbours outside are
// ignored, so an object touching the image's edge is not worn away from that side.
std::shared_ptr<ZuVoxels> ZuVoxelFilter::erosion(const ZuConstVoxels& src, const ZuNeighborTable& table) {
    return mapVoxels(
        src, [&](const Neighbourhood& nb, access::Writer& w, int32_t x, int32_t y, int32_t z, int32_t v) {
            if (v <= 0) return;
            for (const auto& o : neighborOffsets(table)) {
                int64_t qx = int64_t{x} + o[0], qy = int64_t{y} + o[1], qz = int64_t{z} + o[2];
                if (nb.inside(qx, qy, qz) && nb.at(qx, qy, qz) < 1) return;
            }
            w.set(x, y, z, v);
        });
}

std::shared_ptr<ZuVoxels> ZuVoxelFilter::dilationByRatio(const ZuConstVoxels& src,
                                                         const ZuNeighborTable& table, double ratio) {
    return mapVoxels(
        src, [&](const Neighbourhood& nb, access::Writer& w, int32_t x, int32_t y, int32_t z, int32_t v) {
            if (v >= 1) {
                w.set(x, y, z, v);
                return;
            }
            const auto& offsets = neighborOffsets(table);
            int32_t m = 0;
            for (const auto& o : offsets) {
                int64_t qx = int64_t{x} + o[0], qy = int64_t{y} + o[1], qz = int64_t{z} + o[2];
                if (nb.inside(qx, qy, qz) && nb.at(qx, qy, qz) > 0) ++m;
            }
            // The count is compared with the full table size, including offsets that leave the
            // image, so edge voxels need as many positive neighbours as inner ones. Six offsets at
            // ratio 0.5 need m >= 3. A ratio of 0, or an empty table, sets every voxel. Added
            // voxels get 1, not a neighbour's value.
            if (ratio * static_cast<double>(offsets.size()) <= m) w.set(x, y, z, 1);
        });
}

// Erosion is done by growing the reversed image and reversing the result. What is returned is a
// wrapper that shares ownership of the grown image. Repeated rounds do not pile up wrappers,
// because dilationByRatio reads its source into a new image each time.
std::shared_ptr<ZuVoxels> ZuVoxelFilter::erosionByRatio(std::shared_ptr<const ZuConstVoxels> src,
                                                        const ZuNeighborTable& table, double ratio) {
    auto reversed = std::make_shared<FBReversingVoxels>(std::move(src));
    std::shared_ptr<const ZuConstVoxels> grown = dilationByRatio(*reversed, table, ratio);
    return std::make_shared<FBReversingVoxels>(std::move(grown));
}

std::shared_ptr<const ZuConstVoxels> ZuVoxelFilter::dilation(int32_t count,
                                                             std::shared_ptr<const ZuConstVoxels> src,
                                                             const ZuNeighborTable& table) {
    return repeat(count, std::move(src), [&](const auto& cur) { return dilation(*cur, table); });
}

// Each round takes one table step off: away from the image's edge, a slab 5 voxels thick is 1
// thick after two rounds with face neighbours.
std::shared_ptr<const ZuConstVoxels> ZuVoxelFilter::erosion(int32_t count,
                                                            std::shared_ptr<const ZuConstVoxels> src,
                                                            const ZuNeighborTable& table) {
    return repeat(count, std::move(src), [&](const auto& cur) { return erosion(*cur, table); });
}

// Voxels added in one round count as positive neighbours in the next, so a region can keep
// advancing where a single round stopped.
std::shared_ptr<const ZuConstVoxels> ZuVoxelFilter::dilationByRatio(int32_t count,
                                                                    std::shared_ptr<const ZuConstVoxels> src,
                                                                    const ZuNeighborTable& table,
                                                                    double ratio) {
    return repeat(count, std::move(src),
                  [&](const auto& cur) { return dilationByRatio(*cur, table, ratio); });
}

std::shared_ptr<const ZuConstVoxels> ZuVoxelFilter::erosionByRatio(int32_t count,
                                                                   std::shared_ptr<const ZuConstVoxels> src,
                                                                   const ZuNeighborTable& table,
                                                                   double ratio) {
    // The step passes the pointer itself instead of a reference to the image, since the reversing
    // wrapper needs shared ownership of what it reads.
    return repeat(count, std::move(src), [&](const auto& cur) { return erosionByRatio(cur, table, ratio); });
}

} // namespace zupkg::tk::ImageFilter

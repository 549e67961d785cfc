// Neighbour tables, labelling and regions of ZuVoxelFilter.
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mi/ZuMIElement.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer8.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelAccess.hpp"

namespace zupkg::tk::ImageFilter {

// The order of the entries matters to users that stop at the first hit, such as dilation and
// searchForNearestPoint: -x is tried first and +z last.
std::shared_ptr<ZuNeighborOffsets> ZuVoxelFilter::createNeighbor6() {
    return makeNeighborTable({{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}});
}

// One direction of each axis only, so walking all voxels with it meets each pair of face
// neighbours once.
std::shared_ptr<ZuNeighborOffsets> ZuVoxelFilter::createNeighbor6Positive() {
    return makeNeighborTable({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
}

std::shared_ptr<ZuNeighborOffsets> ZuVoxelFilter::createNeighbor18() {
    return makeNeighborCube(2);
}

std::shared_ptr<ZuNeighborOffsets> ZuVoxelFilter::createNeighbor26() {
    return makeNeighborCube(3);
}

// The z component is 0 throughout, so a flood with this table never leaves its slice.
std::shared_ptr<ZuNeighborOffsets> ZuVoxelFilter::createNeighborXY4() {
    return makeNeighborTable({{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}});
}

std::shared_ptr<ZuNeighborOffsets> ZuVoxelFilter::createNeighborXY8() {
    return makeNeighborTable(
        {{-1, -1, 0}, {-1, 0, 0}, {-1, 1, 0}, {0, -1, 0}, {0, 1, 0}, {1, -1, 0}, {1, 0, 0}, {1, 1, 0}});
}

// n is the number of offsets wanted: 4 and 8 stay within a slice, while 6, 18 and 26 also reach
// into the slices next to it. Each call builds a new table, and another n throws.
std::shared_ptr<ZuNeighborOffsets> ZuVoxelFilter::createNeighbor(int32_t n) {
    switch (n) {
    case 4:
        return createNeighborXY4();
    case 6:
        return createNeighbor6();
    case 8:
        return createNeighborXY8();
    case 18:
        return createNeighbor18();
    case 26:
        return createNeighbor26();
    default:
        throw ZuImageFilterException();
    }
}

namespace {

using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuVoxels;

// Says that the input image's depth may be insufficient; removeSmallRegions throws it when the
// labels it reads back cannot be right.
const std::string kDepthTooSmall = "入力画像の深さが不足している恐れがあります";

// Only the backward half is handed out: a raster scan has labelled just the voxels before the
// current one, and the pair with a later neighbour is handled when the scan gets there. The
// reference is to a static table, so it stays valid after the call.
const ZuNeighborTable& halfTable(int32_t n) {
    switch (n) {
    case 3:
        return ZuVoxelFilter::LABEL3D_NEIGHBOR_B3;
    case 7:
        return ZuVoxelFilter::LABEL3D_NEIGHBOR_B7;
    case 13:
        return ZuVoxelFilter::LABEL3D_NEIGHBOR_B13;
    default:
        throw ZuImageFilterException();
    }
}

// A new label image of src's sizes and depth: a mapped image over a new
// in-memory storage.
std::shared_ptr<fund::mi::ZuMappedImage> newLabelImage(const ZuConstVoxels& src) {
    // The labels get src's depth, so that depth limits how many of them stay distinct.
    auto buf = std::make_shared<fund::voxels::ZuMemoryVoxelBufferm>(src.xsize(), src.ysize(), src.zsize(),
                                                                    src.depth());
    return std::make_shared<fund::mi::ZuMappedImage>(buf);
}

// Positions of one image as linear indices, x fastest.
struct Grid {
    int32_t X, Y, Z;
    explicit Grid(const ZuConstVoxels& v) : X(v.xsize()), Y(v.ysize()), Z(v.zsize()) {}
    // The cast comes before the first product: 2048 * 2048 * 1024 is 4294967296 and does not fit
    // in 32 bits.
    int64_t size() const { return static_cast<int64_t>(X) * Y * Z; }
    int64_t index(int32_t x, int32_t y, int32_t z) const {
        // Holds only for positions inside the image; a coordinate out of range would alias another
        // voxel. With X = 4 and Y = 3, (1, 2, 1) is 1 + 4 * (2 + 3 * 1) = 21.
        return x + static_cast<int64_t>(X) * (y + static_cast<int64_t>(Y) * z);
    }
    // Takes the 64-bit sum of position and offset, so callers test first and narrow to Pos
    // afterwards.
    bool inside(int64_t x, int64_t y, int64_t z) const {
        return x >= 0 && y >= 0 && z >= 0 && x < X && y < Y && z < Z;
    }
};

struct Pos {
    int32_t x, y, z;
};

// Flood state of a voxel. Visits are kept here rather than read back from
// the label image: a label that the depth stores as 0 must not make its
// voxel look unvisited again.
enum : uint8_t { kBackground = 0, kForeground = 1, kVisited = 2 };

// Only values above 0 are foreground here, whereas label3D takes any non-zero value; an image with
// negative voxels is therefore labelled differently by the two.
std::vector<uint8_t> positiveStates(const ZuConstVoxels& src) {
    std::vector<uint8_t> state;
    state.reserve(static_cast<size_t>(Grid(src).size()));
    access::forEachValue(src, 0, 0, 0, src.xsize() - 1, src.ysize() - 1, src.zsize() - 1,
                         [&](int32_t v) { state.push_back(v > 0 ? kForeground : kBackground); });
    return state;
}

// Union-find over provisional labels whose root is always the smallest
// label of its class: numbering the roots in label order numbers the
// classes by their first voxel, as the table rewrite of each merge does.
class Equivalences {
public:
    // Slot 0 stands for the background, so the first add() returns 1 and a label of 0 never names
    // a class. The reserve is no limit; the vector grows past it.
    Equivalences() {
        parent_.reserve(5000);
        parent_.push_back(0);
    }
    // A new label is its own parent, which makes it the root of a class of one.
    int32_t add() {
        auto l = static_cast<int32_t>(parent_.size());
        parent_.push_back(l);
        return l;
    }
    int32_t find(int32_t l) {
        while (parent_[l] != l) {
            // Links each visited label to its grandparent, which shortens later searches. Parents
            // are never larger than their children, so this keeps the order that renumber() needs
            // and the loop must end.
            parent_[l] = parent_[parent_[l]];
            l = parent_[l];
        }
        return l;
    }
    // Joins the class of l into root's (root is a root); returns the new root.
    int32_t join(int32_t root, int32_t l) {
        int32_t r = find(l);
        if (r == root) return root;
        // The larger root is hung under the smaller one. Joining root 5 with a label whose root is
        // 3 sets parent_[5] = 3 and returns 3; the caller has to go on with the returned value, as
        // 5 is no longer a root.
        if (r < root) std::swap(r, root);
        parent_[r] = root;
        return root;
    }
    // final[l] for every provisional label, and the count.
    int32_t renumber(std::vector<int32_t>& final) {
        final.assign(parent_.size(), 0);
        int32_t count = 0;
        // Ascending order is required: a root is smaller than its members, so final[r] is set
        // before a member asks for it. With labels 1, 2, 3 and 2 joined to 1, final becomes 0, 1,
        // 1, 2 and the count is 2.
        for (size_t l = 1; l < parent_.size(); ++l) {
            int32_t r = find(static_cast<int32_t>(l));
            final[l] = r == static_cast<int32_t>(l) ? ++count : final[r];
        }
        return count;
    }

private:
    // parent_[l] <= l for each label, with equality exactly for the roots.
    std::vector<int32_t> parent_;
};

} // namespace

// The box is the whole image with no border left out, since the two-pass method pads its own work
// array instead of reading src beyond its edges.
int32_t ZuVoxelFilter::label3D(const ZuConstVoxels& src, int32_t n, ZuVoxels& dst) {
    const ZuNeighborTable& table = halfTable(n);
    return label3D(src, table, 0, 0, 0, src.xsize() - 1, src.ysize() - 1, src.zsize() - 1, dst);
}

// Labels the box in two passes: a scan gives provisional labels and records which of them touch,
// then the classes are numbered 1 to count and written out. Any non-zero voxel is foreground. The
// table should list offsets to voxels scanned earlier, since one to a later voxel finds it still
// at -1 and is ignored.
int32_t ZuVoxelFilter::label3D(const ZuConstVoxels& src, const ZuNeighborTable& table, int32_t x0, int32_t y0,
                               int32_t z0, int32_t x1, int32_t y1, int32_t z1, ZuVoxels& dst) {
    // A reversed axis is clamped to 0, which skips the labelling; the count of 0 is still recorded
    // on a mapped image and returned.
    const int32_t W = std::max(0, x1 - x0 + 1), H = std::max(0, y1 - y0 + 1), D = std::max(0, z1 - z0 + 1);
    int32_t count = 0;
    if (W > 0 && H > 0 && D > 0) {
        // The work labels of the box with a margin of the table's reach, so
        // that neighbours outside the box read 0 without a test. -1 marks a
        // foreground voxel not labelled yet.
        std::vector<ZuNeighborOffset> offsets;
        int32_t px = 0, py = 0, pz = 0;
        if (table)
            for (const auto& o : *table) {
                // An offset that reaches beyond the box never meets a label.
                if (std::abs(o[0]) >= W || std::abs(o[1]) >= H || std::abs(o[2]) >= D) continue;
                // Only the offsets kept here widen the margin, so one long offset in a small box
                // does not inflate the work array.
                offsets.push_back(o);
                px = std::max(px, std::abs(o[0]));
                py = std::max(py, std::abs(o[1]));
                pz = std::max(pz, std::abs(o[2]));
            }
        // The margin is added on both sides: W = 4 and px = 1 give padded rows of 6.
        const int64_t PW = W + 2 * px, PH = H + 2 * py, PD = D + 2 * pz;
        std::vector<int32_t> work(static_cast<size_t>(PW * PH * PD), 0);
        std::vector<int64_t> delta;
        // The deltas are in padded coordinates, like at(); those of src or dst would point to the
        // wrong voxel.
        for (const auto& o : offsets)
            delta.push_back(o[0] + PW * (o[1] + PH * o[2]));
        auto at = [&](int32_t x, int32_t y, int32_t z) { return (x + px) + PW * ((y + py) + PH * (z + pz)); };

        bool any = false;
        {
            int64_t i = at(0, 0, 0);
            int32_t x = 0, y = 0;
            access::forEachValue(src, x0, y0, z0, x1, y1, z1, [&](int32_t v) {
                if (v != 0) {
                    work[static_cast<size_t>(i)] = -1;
                    any = true;
                }
                ++i;
                if (++x == W) {
                    x = 0;
                    // Skips the right margin of this row and the left margin of the next. With W =
                    // 4 and px = 1, i stands at 5 after the row's last voxel and moves to 7, which
                    // is the first voxel of the following padded row of 6.
                    i += 2 * px;
                    if (++y == H) {
                        y = 0;
                        // After the row step above, the margin rows below this slice and above the
                        // next remain to be passed, 2 * py of them.
                        i += 2 * py * PW;
                    }
                }
            });
        }
        // The table is demanded only once foreground has been seen, so a null table with an empty
        // image counts as 0 regions.
        if (any && !table) throw jsem::NullReference("neighbour table");

        // When the voxel before p on its row is labelled, p joins its class,
        // which already holds every neighbour that voxel saw: of p's own
        // offsets only those it did not see (o + (1, 0, 0) not in the table)
        // are read.
        bool hasLeft = false;
        // The shortcut depends on the left voxel being a neighbour itself; without {-1, 0, 0} in
        // the table, a labelled left voxel says nothing about p's class.
        for (const auto& o : offsets)
            hasLeft = hasLeft || o == ZuNeighborOffset{-1, 0, 0};
        std::vector<int64_t> unseen;
        if (hasLeft) {
            // The left voxel goes first, so p takes its label directly.
            unseen.push_back(-1);
            for (const auto& o : offsets) {
                // p + o seen from the left voxel is o + (1, 0, 0). For the offsets {-1, 0, 0},
                // {-1, -1, 0}, {0, -1, 0} and {1, -1, 0}, only the last shifts to one not listed,
                // {2, -1, 0}, so two reads replace four.
                ZuNeighborOffset shifted{o[0] + 1, o[1], o[2]};
                bool seen = shifted == ZuNeighborOffset{0, 0, 0} ||
                            std::find(offsets.begin(), offsets.end(), shifted) != offsets.end();
                if (!seen) unseen.push_back(o[0] + PW * (o[1] + PH * o[2]));
            }
        }
        Equivalences eq;
        int32_t* w = work.data();
        // Gives voxel i the first label found among its neighbours and joins the classes of the
        // others to it. The stored label need not be the root, because renumber() resolves it
        // later. Without a labelled neighbour a new class is opened.
        auto labelFrom = [&](int64_t i, const int64_t* dl, size_t nd) {
            int32_t first = 0, root = 0, last = 0;
            for (size_t k = 0; k < nd; ++k) {
                int32_t l = w[i + dl[k]];
                // Drops background, margin and voxels still at -1. The comparison with the last
                // label saves a search where neighbouring voxels carry the same one, as they often
                // do within a region.
                if (l <= 0 || l == last) continue;
                last = l;
                if (first == 0) {
                    first = l;
                    root = eq.find(l);
                } else {
                    root = eq.join(root, l);
                }
            }
            w[i] = first != 0 ? first : eq.add();
        };
        if (any)
            for (int32_t z = 0; z < D; ++z)
                for (int32_t y = 0; y < H; ++y) {
                    int64_t i = at(0, y, z);
                    for (int32_t x = 0; x < W; ++x, ++i) {
                        if (w[i] != -1) continue;
                        // Reading i - 1 is valid even at x = 0: hasLeft means that {-1, 0, 0} was
                        // kept, so px is at least 1 and the margin gives 0 there.
                        if (hasLeft && w[i - 1] > 0)
                            labelFrom(i, unseen.data(), unseen.size());
                        else
                            labelFrom(i, delta.data(), delta.size());
                    }
                }
        std::vector<int32_t> final;
        // Without foreground only slot 0 exists, so the count is 0 and dst is left unwritten.
        count = eq.renumber(final);

        if (count > 0) {
            // A destination smaller than the box fails as its own access
            // does, at the first foreground voxel beyond it, before any write.
            if (!access::boxInside(dst, x0, y0, z0, x1, y1, z1))
                for (int32_t z = 0; z < D; ++z)
                    for (int32_t y = 0; y < H; ++y) {
                        int64_t i = at(0, y, z);
                        for (int32_t x = 0; x < W; ++x, ++i)
                            if (w[i] > 0 && !dst.checkIndex(x0 + x, y0 + y, z0 + z))
                                dst.getValue(x0 + x, y0 + y, z0 + z);
                    }
            // Only foreground is written, so voxels of dst that are background in src keep their
            // old values; a caller that wants 0 there has to pass a cleared image.
            access::Writer out(dst);
            for (int32_t z = 0; z < D; ++z)
                for (int32_t y = 0; y < H; ++y) {
                    int64_t i = at(0, y, z);
                    for (int32_t x = 0; x < W; ++x, ++i)
                        if (w[i] > 0) out.set(x0 + x, y0 + y, z0 + z, final[static_cast<size_t>(w[i])]);
                }
        }
    }
    // A mapped image also carries the count with it, as a one-value integer array, on every
    // successful call, even for an empty box. Any other kind of destination leaves it to the
    // return value.
    if (auto* mapped = dynamic_cast<fund::mi::ZuMappedImage*>(&dst))
        mapped->addElement(std::make_shared<fund::mi::ZuMIIntArray>(
            int32_t{5000}, std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{count})));
    return count;
}

// Floods from each positive voxel not visited yet, numbering regions from 1 in the order of their
// first voxel. Non-positive neighbours of a region are written as -1, so each region ends up with
// a shell, while background touching no region keeps 0.
std::shared_ptr<ZuVoxels> ZuVoxelFilter::label(const ZuConstVoxels& src, const ZuNeighborTable& table) {
    auto out = newLabelImage(src);
    const Grid g(src);
    std::vector<uint8_t> state = positiveStates(src);
    access::Writer w(*out);
    std::vector<Pos> stack;
    int32_t n = 0;
    for (int32_t z = 0; z < g.Z; ++z)
        for (int32_t y = 0; y < g.Y; ++y)
            for (int32_t x = 0; x < g.X; ++x) {
                if (state[static_cast<size_t>(g.index(x, y, z))] != kForeground) continue;
                ++n;
                state[static_cast<size_t>(g.index(x, y, z))] = kVisited;
                w.set(x, y, z, n);
                // The table is resolved only here, so an image without positive voxels never needs
                // it.
                const auto& offsets = neighborOffsets(table);
                stack.push_back({x, y, z});
                // Every position entered is marked first (-1, or the label
                // on the foreground), so none is entered twice.
                while (!stack.empty()) {
                    Pos p = stack.back();
                    stack.pop_back();
                    for (const auto& o : offsets) {
                        int64_t qx = int64_t{p.x} + o[0], qy = int64_t{p.y} + o[1], qz = int64_t{p.z} + o[2];
                        if (!g.inside(qx, qy, qz)) continue;
                        Pos q{static_cast<int32_t>(qx), static_cast<int32_t>(qy), static_cast<int32_t>(qz)};
                        auto& s = state[static_cast<size_t>(g.index(q.x, q.y, q.z))];
                        // Covers both region voxels and shell voxels. A background voxel between
                        // two regions is therefore written as -1 by the first and left alone by
                        // the second.
                        if (s == kVisited) continue;
                        if (s == kForeground) {
                            w.set(q.x, q.y, q.z, n);
                            stack.push_back(q);
                        } else {
                            // A shell voxel is not pushed, which keeps the flood from crossing the
                            // background into another region.
                            w.set(q.x, q.y, q.z, -1);
                        }
                        s = kVisited;
                    }
                }
            }
    return out;
}

std::shared_ptr<ZuVoxels> ZuVoxelFilter::label6(const ZuConstVoxels& src) {
    return label(src, createNeighbor6());
}

// Differs from label in two ways: no shell of -1 is written, and seeds are taken only from inside
// a border of one voxel.
std::shared_ptr<ZuVoxels> ZuVoxelFilter::OLD_label(const ZuConstVoxels& src, const ZuNeighborTable& table) {
    auto out = newLabelImage(src);
    const Grid g(src);
    std::vector<uint8_t> state = positiveStates(src);
    access::Writer w(*out);
    std::vector<Pos> stack;
    int32_t n = 0;
    // Only the seeds avoid the border; the flood tests against the whole grid and may enter it. A
    // region lying entirely in the border keeps 0, and an image narrower than 3 on any axis gets
    // no labels.
    for (int32_t z = 1; z < g.Z - 1; ++z)
        for (int32_t y = 1; y < g.Y - 1; ++y)
            for (int32_t x = 1; x < g.X - 1; ++x) {
                if (state[static_cast<size_t>(g.index(x, y, z))] != kForeground) continue;
                ++n;
                state[static_cast<size_t>(g.index(x, y, z))] = kVisited;
                w.set(x, y, z, n);
                const auto& offsets = neighborOffsets(table);
                stack.push_back({x, y, z});
                while (!stack.empty()) {
                    Pos p = stack.back();
                    stack.pop_back();
                    for (const auto& o : offsets) {
                        int64_t qx = int64_t{p.x} + o[0], qy = int64_t{p.y} + o[1], qz = int64_t{p.z} + o[2];
                        if (!g.inside(qx, qy, qz)) continue;
                        auto& s = state[static_cast<size_t>(g.index(
                            static_cast<int32_t>(qx), static_cast<int32_t>(qy), static_cast<int32_t>(qz)))];
                        if (s != kForeground) continue;
                        // Marked when pushed, so each position is on the stack at most once.
                        s = kVisited;
                        Pos q{static_cast<int32_t>(qx), static_cast<int32_t>(qy), static_cast<int32_t>(qz)};
                        w.set(q.x, q.y, q.z, n);
                        stack.push_back(q);
                    }
                }
            }
    return out;
}

// Seeds are taken from the whole image and no shell is written. Unlike OLD_label it marks a voxel
// when it is taken from the list, so the list can hold duplicates and grow beyond the number of
// voxels in the region.
std::shared_ptr<ZuVoxels> ZuVoxelFilter::OLD2_label(const ZuConstVoxels& src, const ZuNeighborTable& table) {
    auto out = newLabelImage(src);
    const Grid g(src);
    std::vector<uint8_t> state = positiveStates(src);
    access::Writer w(*out);
    std::vector<Pos> list;
    int32_t n = 0;
    for (int32_t z = 0; z < g.Z; ++z)
        for (int32_t y = 0; y < g.Y; ++y)
            for (int32_t x = 0; x < g.X; ++x) {
                if (state[static_cast<size_t>(g.index(x, y, z))] != kForeground) continue;
                ++n;
                // Positions may be listed more than once; each is labelled
                // when it is first taken.
                list.push_back({x, y, z});
                int64_t taken = 0;
                while (!list.empty()) {
                    Pos q = list.back();
                    list.pop_back();
                    // Prints the number of waiting positions for the first one taken in each
                    // region and then for every 10000th, so even a region of one voxel produces
                    // output.
                    if (taken++ % 10000 == 0) fund::debug::ZuDebug::print(std::to_string(list.size()) + " ");
                    auto& s = state[static_cast<size_t>(g.index(q.x, q.y, q.z))];
                    // A position taken a second time is written again with the same n, as the list
                    // is emptied before the next region starts.
                    w.set(q.x, q.y, q.z, n);
                    s = kVisited;
                    for (const auto& o : neighborOffsets(table)) {
                        int64_t qx = int64_t{q.x} + o[0], qy = int64_t{q.y} + o[1], qz = int64_t{q.z} + o[2];
                        if (!g.inside(qx, qy, qz)) continue;
                        Pos r{static_cast<int32_t>(qx), static_cast<int32_t>(qy), static_cast<int32_t>(qz)};
                        if (state[static_cast<size_t>(g.index(r.x, r.y, r.z))] == kForeground)
                            list.push_back(r);
                    }
                }
            }
    return out;
}

// Marks with 1 the positive voxels connected to the start, using out itself as the record of
// visits. Voxels of out that are already 1 or more are neither entered nor passed through, so out
// has to be cleared for a fresh region, and it must be able to hold a 1.
ZuVoxels& ZuVoxelFilter::_extractRegionByTracking(const ZuConstVoxels& src, ZuVoxels& out, int32_t x,
                                                  int32_t y, int32_t z, const ZuNeighborTable& table) {
    const Grid g(src);
    access::Reader in(src);
    access::Writer w(out);
    std::vector<Pos> stack{{x, y, z}};
    while (!stack.empty()) {
        Pos p = stack.back();
        stack.pop_back();
        // All tests happen when a position is taken, so the start needs none of its own: if it
        // lies outside or is not positive, out is returned unchanged.
        if (!g.inside(p.x, p.y, p.z) || in.get(p.x, p.y, p.z) <= 0 || w.get(p.x, p.y, p.z) >= 1) continue;
        w.set(p.x, p.y, p.z, 1);
        const auto& offsets = neighborOffsets(table);
        // Pushed in reverse because the stack hands back the last entry first; the first offset of
        // the table is thus explored first, as in a recursive version.
        for (auto it = offsets.rbegin(); it != offsets.rend(); ++it) {
            int64_t qx = int64_t{p.x} + (*it)[0], qy = int64_t{p.y} + (*it)[1], qz = int64_t{p.z} + (*it)[2];
            if (g.inside(qx, qy, qz))
                stack.push_back(
                    {static_cast<int32_t>(qx), static_cast<int32_t>(qy), static_cast<int32_t>(qz)});
        }
    }
    return out;
}

std::shared_ptr<ZuVoxels> ZuVoxelFilter::extractRegionByGrowing(const ZuConstVoxels& src, int32_t x,
                                                                int32_t y, int32_t z,
                                                                const ZuNeighborTable& table) {
    // A null box means that growth is not limited.
    return extractRegionByGrowing(src, x, y, z, table, nullptr);
}

std::shared_ptr<ZuVoxels> ZuVoxelFilter::extractRegionByGrowing(const ZuConstVoxels& src, int32_t x,
                                                                int32_t y, int32_t z,
                                                                const ZuNeighborTable& table,
                                                                const fund::bbox::ZuBBox3i* box) {
    auto out = std::make_shared<fund::voxels::ZuMemoryVoxelBuffer8>(src.xsize(), src.ysize(), src.zsize());
    // The start is refused only if negative. A start of 0 is accepted and set to 1, although
    // growth from there enters positive voxels only.
    if (src.getValue(x, y, z) < 0) return out;
    const auto& offsets = neighborOffsets(table);
    // The cast is made once, but its failure is raised only when an offset is about to be
    // followed, so an empty table works with any source and returns the start alone.
    const auto* abst = dynamic_cast<const fund::voxels::ZuAbstVoxels*>(&src);
    const Grid g(src);
    access::Reader in(src);
    access::Writer w(*out);
    // One byte per voxel of src, kept apart from out so that membership is not read back from the
    // result.
    std::vector<uint8_t> marked(static_cast<size_t>(g.size()), 0);
    auto inBox = [&](int32_t qx, int32_t qy, int32_t qz) {
        return !box || (box->x0 <= qx && qx <= box->x1 && box->y0 <= qy && qy <= box->y1 && box->z0 <= qz &&
                        qz <= box->z1);
    };
    std::vector<Pos> stack;
    Pos p{x, y, z};
    if (g.inside(x, y, z)) marked[static_cast<size_t>(g.index(x, y, z))] = 1;
    for (;;) {
        // The start is written without asking inBox; the box restricts the neighbours that may be
        // added, not the start.
        w.set(p.x, p.y, p.z, 1);
        for (const auto& o : offsets) {
            if (!abst) throw jsem::TypeMismatch("the source of region growing is no ZuAbstVoxels");
            int64_t qx = int64_t{p.x} + o[0], qy = int64_t{p.y} + o[1], qz = int64_t{p.z} + o[2];
            if (!g.inside(qx, qy, qz)) continue;
            Pos q{static_cast<int32_t>(qx), static_cast<int32_t>(qy), static_cast<int32_t>(qz)};
            if (!abst->checkIndex(q.x, q.y, q.z)) continue;
            auto& m = marked[static_cast<size_t>(g.index(q.x, q.y, q.z))];
            // A rejected position stays unmarked and is tested again from its other neighbours,
            // with the same outcome.
            if (m || in.get(q.x, q.y, q.z) <= 0 || !inBox(q.x, q.y, q.z)) continue;
            // Marked when pushed: the same set is reached, each position once.
            m = 1;
            stack.push_back(q);
        }
        // Tested after the neighbours were pushed, so the loop ends once the last voxel has added
        // nothing.
        if (stack.empty()) return out;
        p = stack.back();
        stack.pop_back();
    }
}

// Labels the regions, counts the voxels of each label and clears those with fewer than minSize.
// Surviving labels are not renumbered: sizes 10, 3 and 7 with minSize = 5 leave labels 1 and 3. A
// region of exactly minSize stays.
std::shared_ptr<ZuVoxels> ZuVoxelFilter::removeSmallRegions(const ZuConstVoxels& v, int32_t n,
                                                            int32_t minSize) {
    auto out =
        std::make_shared<fund::voxels::ZuMemoryVoxelBufferm>(v.xsize(), v.ysize(), v.zsize(), v.depth());
    const ZuNeighborTable& table = halfTable(n);
    int32_t count = label3D(v, table, 0, 0, 0, v.xsize() - 1, v.ysize() - 1, v.zsize() - 1, *out);
    // One slot more than there are labels, as slot 0 collects the background.
    std::vector<int64_t> h(static_cast<size_t>(count) + 1, 0);
    // Read back from the image instead of taken from label3D, so that the checks below see what
    // the depth really stored.
    std::vector<int32_t> labels = access::readAll(*out);
    for (int32_t t : labels) {
        // Has to come before t is used as an index, since a negative value would turn into a huge
        // one.
        if (t < 0) throw ZuImageFilterException(kDepthTooSmall);
        // A depth that keeps fewer bits than the count needs stores smaller
        // labels, never larger ones.
        if (t > count) throw ZuImageFilterException(kDepthTooSmall);
        ++h[static_cast<size_t>(t)];
    }
    access::Writer w(*out);
    const Grid g(v);
    // Runs in step with the loops over x, y and z, which must keep the order in which readAll
    // delivered the labels.
    size_t i = 0;
    for (int32_t z = 0; z < g.Z; ++z)
        for (int32_t y = 0; y < g.Y; ++y)
            for (int32_t x = 0; x < g.X; ++x, ++i)
                if (h[static_cast<size_t>(labels[i])] < minSize && labels[i] != 0) w.set(x, y, z, 0);
    return out;
}

// Returns the first positive voxel met on a depth-first walk from the start, so the result depends
// on the table's order and not on a measured distance. A positive start is returned at once, and a
// start outside the image gives no result.
std::optional<std::array<int32_t, 3>> ZuVoxelFilter::searchForNearestPoint(const ZuConstVoxels& v, int32_t x,
                                                                           int32_t y, int32_t z,
                                                                           const ZuNeighborTable& table) {
    if (!v.checkIndex(x, y, z)) return std::nullopt;
    if (v.getValue(x, y, z) > 0) return std::array<int32_t, 3>{x, y, z};
    const auto& offsets = neighborOffsets(table);
    const Grid g(v);
    access::Reader in(v);
    // Marks also cover voxels that are not positive, because the walk passes through them; without
    // marks it would go back and forth forever.
    std::vector<uint8_t> visited(static_cast<size_t>(g.size()), 0);
    visited[static_cast<size_t>(g.index(x, y, z))] = 1;
    // The walk of the recursive search: each frame tries its offsets in
    // table order, and a position is entered at most once.
    struct Frame {
        Pos p;
        // The index of the offset to try next, so a frame resumes where it stopped once a deeper
        // one is finished.
        size_t next;
    };
    std::vector<Frame> frames{{{x, y, z}, 0}};
    while (!frames.empty()) {
        // The reference is dead after the push_back at the end of the loop, which may move the
        // frames. All uses of f therefore come before it, and next is advanced before the deeper
        // frame is added.
        Frame& f = frames.back();
        // With all offsets tried the walk goes back one step; an empty table ends it here at once.
        if (f.next == offsets.size()) {
            frames.pop_back();
            continue;
        }
        const auto& o = offsets[f.next++];
        int64_t qx = int64_t{f.p.x} + o[0], qy = int64_t{f.p.y} + o[1], qz = int64_t{f.p.z} + o[2];
        if (!g.inside(qx, qy, qz)) continue;
        Pos q{static_cast<int32_t>(qx), static_cast<int32_t>(qy), static_cast<int32_t>(qz)};
        if (!v.checkIndex(q.x, q.y, q.z)) continue;
        auto& seen = visited[static_cast<size_t>(g.index(q.x, q.y, q.z))];
        if (seen) continue;
        seen = 1;
        // Tested on entry, so a positive voxel ends the search before its own neighbours are
        // looked at.
        if (in.get(q.x, q.y, q.z) > 0) return std::array<int32_t, 3>{q.x, q.y, q.z};
        frames.push_back({q, 0});
    }
    // Reached only when everything connected to the start through the table has been visited
    // without finding a positive voxel.
    return std::nullopt;
}

} // namespace zupkg::tk::ImageFilter

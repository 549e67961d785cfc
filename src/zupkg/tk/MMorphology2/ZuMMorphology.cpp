/*
 * Runs grey-level morphology on voxel volumes and interprets command lists that chain it. Dilation
 * and erosion are two instances of one template, which copies the element's weights into a list
 * and then sweeps either the images' arrays row by row or single voxels through the virtual calls.
 * Opening and closing chain the two through a temporary image, and the colour version repeats
 * dilation per channel. The interpreter reads an operation cell, lets the element parser advance a
 * shared column cursor over the cells that follow, and runs the operation on the running result.
 */
#include "zupkg/tk/MMorphology2/ZuMMorphology.hpp"

#include <algorithm>
#include <optional>

#include "jsem/Regex.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"

namespace zupkg::tk::MMorphology2 {

using fund::voxels::ZuMemoryVoxelBufferm;
using fund::voxels::ZuVoxelKernels;
using fund::voxels::ZuVoxelMacro;
using Direct = ZuConstVoxels::Direct;
using Offset = ZuStructuringElement::Offset;

namespace {

// 32-bit sums wrap as the platform's do.
inline int32_t wrapAdd(int32_t a, int32_t b) {
    // Signed overflow is undefined in C++, so the sum is made in unsigned arithmetic: -2147483648
    // + -32768 gives 2147450880.
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
// Wraps in the same way: 2147483647 - (-32768) gives -2147450881.
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// The per-voxel rule, for images without arrays in memory.
template <bool Dilate>
void morphVoxels(const ZuConstVoxels& src, const std::vector<Offset>& offs, int32_t start, ZuVoxels& dst) {
    // The loops cover src's sizes, not dst's; a larger dst keeps its remaining voxels as they
    // were.
    const int32_t X = src.xsize(), Y = src.ysize(), Z = src.zsize();
    for (int32_t z = 0; z < Z; ++z)
        for (int32_t y = 0; y < Y; ++y)
            for (int32_t x = 0; x < X; ++x) {
                // The start value is also the result when no offset lands inside the source.
                int32_t d = start;
                for (const Offset& o : offs) {
                    // Near a border fewer offsets take part; nothing is padded or mirrored.
                    if (!src.checkIndex(x + o.x, y + o.y, z + o.z)) continue;
                    const int32_t v = src.getValue(x + o.x, y + o.y, z + o.z);
                    // Weights outside the shape still compete. In a dilation 200 + (-32768) =
                    // -32568 beats the start of -32768, so it decides where no inside offset
                    // reaches the source; in an erosion 0 - (-32768) = 32768 loses to the start of
                    // 32767.
                    if constexpr (Dilate)
                        d = std::max(d, wrapAdd(v, o.weight));
                    else
                        d = std::min(d, wrapSub(v, o.weight));
                }
                dst.setValue(x, y, z, d);
            }
}

// The same over the arrays, one output row at a time: each source row the
// element reaches is widened once into a line of ints, and each offset of
// that row sweeps the row's accumulator, which stays in cache. Max and min
// of integers do not depend on the order, so the result is the per-voxel one.
template <bool Dilate, class RS, class RD>
void morphRows(const Direct& s, const Direct& d, const std::vector<Offset>& offs, int32_t start) {
    // These are the source's sizes; morph has already checked that the destination covers them, so
    // no write here is tested.
    const int32_t X = s.xsize, Y = s.ysize, Z = s.zsize;
    std::vector<int32_t> acc(static_cast<size_t>(X)), line(static_cast<size_t>(X));
    for (int32_t z = 0; z < Z; ++z)
        for (int32_t y = 0; y < Y; ++y) {
            // The accumulator is reused for every output row and must be reset before the first
            // group sweeps it.
            std::fill(acc.begin(), acc.end(), start);
            int32_t* a = acc.data();
            const int32_t* l = line.data();
            // Offsets come z, then y, then x: those of one source row follow one another.
            for (size_t g = 0; g < offs.size();) {
                // Finds the run g..e-1 of offsets sharing one source row. A 3 x 3 x 1 box has nine
                // offsets in three runs, so three source rows are widened per output row.
                size_t e = g;
                while (e < offs.size() && offs[e].z == offs[g].z && offs[e].y == offs[g].y)
                    ++e;
                const int32_t zz = z + offs[g].z, yy = y + offs[g].y;
                // A source row outside the volume drops its whole run, as checkIndex does offset
                // by offset in morphVoxels.
                if (zz >= 0 && zz < Z && yy >= 0 && yy < Y) {
                    const auto* row = ZuVoxelKernels::row<RS>(s, zz, yy);
                    for (int32_t x = 0; x < X; ++x)
                        line[static_cast<size_t>(x)] = RS::get(row, x);
                    for (size_t i = g; i < e; ++i) {
                        // Clips x so that x + offs[i].x stays in 0..X-1, which the unchecked reads
                        // below depend on. With X = 10, an offset of -2 gives x from 2 to 9 and
                        // reads 0 to 7; an offset of 3 gives x from 0 to 6 and reads 3 to 9. An
                        // offset of 12 gives x1 = -2 and no pass at all.
                        const int32_t x0 = std::max(0, -offs[i].x), x1 = std::min(X, X - offs[i].x);
                        const int32_t w = offs[i].weight;
                        const int32_t* src = l + offs[i].x;
                        for (int32_t x = x0; x < x1; ++x) {
                            if constexpr (Dilate)
                                a[x] = std::max(a[x], wrapAdd(src[x], w));
                            else
                                a[x] = std::min(a[x], wrapSub(src[x], w));
                        }
                    }
                }
                g = e;
            }
            // Written only after all runs are folded in, since the accumulator holds partial
            // results until then.
            auto* out = ZuVoxelKernels::row<RD>(d, z, y);
            for (int32_t x = 0; x < X; ++x)
                RD::set(out, x, a[x]);
        }
}

template <bool Dilate>
ZuVoxels& morph(const ZuConstVoxels& src, const ZuStructuringElement& e, ZuVoxels& dst) {
    // The weights are copied once before anything is written, so both paths see one fixed element
    // even if its weight image changes during the operation.
    const std::vector<Offset> offs = e.offsets();
    // Dilation grows from the lowest 16-bit value and erosion shrinks from the highest, which also
    // bounds the results on that side.
    const int32_t start = Dilate ? e.minValue() : e.maxValue();
    const auto s = src.directVoxels();
    const auto d = dst.directVoxels();
    // The arrays serve when dst covers src and is not src itself (in place,
    // the per-voxel rule reads values it has already written).
    if (s && d && s->depth != ZuConstVoxels::Depth::BPU && d->depth != ZuConstVoxels::Depth::BPU &&
        d->xsize >= s->xsize && d->ysize >= s->ysize && d->zsize >= s->zsize && s->data != d->data) {
        // The nested dispatch turns the two run-time depths into template arguments, so the inner
        // loops carry no depth test and source and destination may differ in depth.
        ZuVoxelKernels::dispatch(s->depth, [&](auto rs) {
            ZuVoxelKernels::dispatch(d->depth, [&](auto rd) {
                morphRows<Dilate, decltype(rs), decltype(rd)>(*s, *d, offs, start);
            });
        });
        return dst;
    }
    // Also reached when dst is smaller than src: here setValue meets the bad index, where the row
    // version would write past the array.
    morphVoxels<Dilate>(src, offs, start, dst);
    return dst;
}

// A missing cell matches no pattern, so callers need no separate test for it.
bool matchesCell(const std::optional<std::string>& text, const jsem::Regex& pattern) {
    return text && pattern.matches(*text);
}

// Serves two roles by position: dilation in an operation cell, disk in an element cell. Case is
// ignored and the first letter is enough. Like the other patterns it is compiled once, on first
// use.
const jsem::Regex& patternD() {
    static const auto p = jsem::Regex::compile("(?i)d.*");
    return *p;
}
const jsem::Regex& patternE() {
    static const auto p = jsem::Regex::compile("(?i)e.*");
    return *p;
}
// This pattern and the next are tried only on element cells, so "ring" in an operation cell is
// skipped like any other text.
const jsem::Regex& patternR() {
    static const auto p = jsem::Regex::compile("(?i)r.*");
    return *p;
}
const jsem::Regex& patternB() {
    static const auto p = jsem::Regex::compile("(?i)b.*");
    return *p;
}

// Returns a reference, not a value, because generateSE advances the caller's column through it.
int32_t& first(std::vector<int32_t>& a) {
    if (a.empty()) throw jsem::IndexError("Index 0 out of bounds for length 0");
    return a[0];
}

// A radius cell: a missing one names no element; any other cell is read as
// the table reads numbers.
int32_t radiusAt(const fund::csv2::ZuCsv& list, int32_t x, int32_t y) {
    // The number from getReal is discarded; the call only helps tell a missing cell from a present
    // one, and the radius itself comes from getInt.
    double ignored = 0;
    if (!list.getReal(x, y, ignored) && !list.get(x, y))
        throw ZuMMorphologyException("Invalid Element : null");
    return list.getInt(x, y);
}

} // namespace

ZuVoxels& ZuMMorphology::dilation(const ZuConstVoxels& src, const ZuStructuringElement& e, ZuVoxels& dst) {
    return morph<true>(src, e, dst);
}

ZuVoxels& ZuMMorphology::erosion(const ZuConstVoxels& src, const ZuStructuringElement& e, ZuVoxels& dst) {
    return morph<false>(src, e, dst);
}

ZuVoxels& ZuMMorphology::opening(const ZuConstVoxels& src, const ZuStructuringElement& e, ZuVoxels& dst) {
    // src is read only in the first step and dst written only in the second, so dst may be src
    // itself. Intermediate values are held in src's depth.
    ZuMemoryVoxelBufferm tmp(src.xsize(), src.ysize(), src.zsize(), src.depth());
    erosion(src, e, tmp);
    // Without the reflection an off-centre element would shift the result: a box of 0..2 in x
    // becomes -2..0 for the second step.
    const auto reflected = ZuStructuringElementGenerator::symmetricSE(e);
    return dilation(tmp, *reflected, dst);
}

ZuVoxels& ZuMMorphology::closing(const ZuConstVoxels& src, const ZuStructuringElement& e, ZuVoxels& dst) {
    // The same scheme as opening with the two operations exchanged, including the freedom to pass
    // src as dst.
    ZuMemoryVoxelBufferm tmp(src.xsize(), src.ysize(), src.zsize(), src.depth());
    dilation(src, e, tmp);
    const auto reflected = ZuStructuringElementGenerator::symmetricSE(e);
    return erosion(tmp, *reflected, dst);
}

std::shared_ptr<ZuVoxels> ZuMMorphology::dilationColor(const ZuConstVoxels& src,
                                                       const ZuStructuringElement& e) {
    const auto channels = ZuVoxelMacro::decomposeColorImage(src);
    std::vector<std::shared_ptr<const ZuConstVoxels>> results;
    for (const auto& c : channels) {
        // Each channel needs an image of its own, because all results are kept until they are
        // composed together.
        auto out = std::make_shared<ZuMemoryVoxelBufferm>(c->xsize(), c->ysize(), c->zsize(), c->depth());
        dilation(*c, e, *out);
        results.push_back(out);
    }
    // rgb2int keeps the low byte of each channel.
    return ZuVoxelMacro::composeColorImage(results);
}

bool ZuMMorphology::applyMMorphology(const ZuConstVoxels& src, const fund::csv2::ZuCsv& list, ZuVoxels& dst) {
    ZuVoxelMacro::copyVoxels(src, dst);
    // Each command reads dst and writes here, so none runs in place. The operations loop over
    // dst's sizes while this image has src's, so dst must not exceed src on any axis.
    fund::mi::ZuMappedImage work(
        std::make_shared<ZuMemoryVoxelBufferm>(src.xsize(), src.ysize(), src.zsize(), src.depth()));
    // One-entry vectors form the cursor that generateSE takes by reference; only entry 0 is used.
    std::vector<int32_t> column(1), row(1);
    for (int32_t r = 0; r < list.ysize(); ++r) {
        row[0] = r;
        // generateSE leaves the column on the last cell it read, and the loop's increment steps to
        // the next operation. For "erosion, disk, 4, dilation, ring, 5, 3" the column goes 0, 2
        // after the disk, 3, 6 after the ring, then 7, which ends the row.
        for (column[0] = 0; column[0] < list.xsize(); ++column[0]) {
            const std::optional<std::string> cell = list.getString(column[0], r);
            if (matchesCell(cell, patternD())) {
                const auto e = generateSE(column, row, list);
                dilation(dst, *e, work);
            } else if (matchesCell(cell, patternE())) {
                const auto e = generateSE(column, row, list);
                erosion(dst, *e, work);
            } else {
                // Nothing ran, so the copy below must be skipped: work still holds an older result
                // or its initial contents.
                continue;
            }
            // Makes this result the input of the next command.
            ZuVoxelMacro::copyVoxels(work, dst);
        }
    }
    return true;
}

bool ZuMMorphology::applyMMorphology(const ZuConstVoxels& src, std::vector<int32_t>& column,
                                     std::vector<int32_t>& row, const fund::csv2::ZuCsv& list,
                                     ZuVoxels& dst) {
    const std::optional<std::string> cell = list.getString(first(column), first(row));
    if (matchesCell(cell, patternD())) {
        // The element is built before the operation starts, so an invalid one throws with dst
        // untouched, though the column has already moved.
        dilation(src, *generateSE(column, row, list), dst);
        return true;
    }
    if (matchesCell(cell, patternE())) {
        erosion(src, *generateSE(column, row, list), dst);
        return true;
    }
    // Neither the column nor dst has changed here.
    return false;
}

std::shared_ptr<ZuStructuringElement> ZuMMorphology::generateSE(std::vector<int32_t>& column,
                                                                std::vector<int32_t>& row,
                                                                const fund::csv2::ZuCsv& list) {
    // The column is a reference and moves in the caller; the row is a copy and stays. On a failure
    // the column remains on the offending cell.
    int32_t& c = first(column);
    const int32_t r = first(row);
    ++c;
    const std::optional<std::string> name = list.getString(c, r);
    if (matchesCell(name, patternD())) {
        ++c;
        return ZuStructuringElementGenerator::generateDiskSE(radiusAt(list, c, r));
    }
    if (matchesCell(name, patternR())) {
        ++c;
        // The two radii are read in separate statements because the column moves between them:
        // "ring, 5, 3" is outer 5, then inner 3.
        const int32_t outer = radiusAt(list, c, r);
        ++c;
        const int32_t inner = radiusAt(list, c, r);
        return ZuStructuringElementGenerator::generateRingSE(outer, inner);
    }
    if (matchesCell(name, patternB())) {
        ++c;
        return ZuStructuringElementGenerator::generateBallSE(radiusAt(list, c, r));
    }
    // "erosion, square" ends here with "Invalid Element : square", and a missing name with
    // "Invalid Element : null".
    throw ZuMMorphologyException("Invalid Element : " + name.value_or("null"));
}

const std::string& ZuMMorphology::toHelpString_applyMMorphology() {
    return Help_applyMMorphology::msg;
}

// Must stay above msg: statics of one source file are initialised in order of definition, and msg
// is built from it.
const std::string Help_applyMMorphology::ls = "\n";

const std::string Help_applyMMorphology::msg =
    std::string("モルフォロジ演算を適用する．") + ls + ls +
    "形式 : opration1, element1, radius11(, radisu12), (operation2, (...))" + ls + ls +
    "operation は「dilation」か「erosion」で，element は" + ls +
    "「disk」,「ring」,「ball」である．disk は外径，ring は外形と内径，ball" + ls +
    "は半径を指定する．(dilation->d, erosion->e, disk->d, ring->r, ball->b" + ls + "に省略可．)" + ls + ls +
    "例）半径 4px のディスクフィルタで収縮し，外形 5px, 内径 3px のリングフィ" + ls + "ルタで膨張する．" +
    ls + ls + "erosion, disk, 4, dilation, ring, 5, 3" + ls + ls;

} // namespace zupkg::tk::MMorphology2

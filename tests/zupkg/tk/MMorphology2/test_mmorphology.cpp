// Grey-level morphology: elements, dilation and erosion against scipy's
// grey morphology, opening and closing, colour dilation and command lists.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/voxels/ZuFreeVoxels.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/tk/MMorphology2/ZuMMorphology.hpp"

namespace {

using zupkg::fund::csv2::ZuCsvImpl;
using zupkg::fund::voxels::ZuConstVoxels;
using zupkg::fund::voxels::ZuFreeVoxels;
using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
using zupkg::fund::voxels::ZuVoxels;
using zupkg::tk::MMorphology2::ZuMMorphology;
using zupkg::tk::MMorphology2::ZuStructuringElement;
using zupkg::tk::MMorphology2::ZuStructuringElementGenerator;
using Depth = ZuConstVoxels::Depth;
using Element = std::shared_ptr<ZuStructuringElement>;

using testsupport::randomVolume;
using testsupport::valuesOf;

// Counts weight 0 only, which equals the number of members for flat elements. In the asymmetric
// element the weights 5, -7 and 3 also take part in the operations but are not counted, so it
// yields 2.
int32_t members(const ZuStructuringElement& e) {
    int32_t n = 0;
    for (const auto& o : e.offsets())
        n += o.weight == 0 ? 1 : 0;
    return n;
}

// A lopsided, non-flat element: its reflection differs from itself, so an
// operation that reads p - o instead of p + o shows at once.
Element asymmetric() {
    // The arguments are the three lowest offsets followed by the three highest, giving a box of 4
    // by 2 by 2 positions that is not centred on the origin.
    auto e = std::make_shared<ZuStructuringElement>(-1, 0, -1, 2, 1, 0);
    // A new element starts with weight 0 everywhere, which would make the whole box a member. The
    // positions are lowered first, and the five chosen ones are then raised again.
    for (const auto& o : e->offsets())
        e->setValue(o.x, o.y, o.z, e->minValue());
    e->setValue(0, 0, 0, 0);
    e->setValue(2, 0, 0, 5);
    e->setValue(1, 1, 0, -7);
    e->setValue(-1, 0, -1, 3);
    e->setValue(2, 1, -1, 0);
    return e;
}

// scipy's grey morphology over the element padded into an odd box centred
// on the origin (a footprint keeps the padding out). Dilation uses the
// element reflected, erosion the element as it is; cval keeps positions
// outside the image out, and the clamps give the start values.
const char* kMorphologyOracle = R"(
import sys
import numpy as np
from scipy import ndimage
src = np.load(sys.argv[1]).astype(np.float64)
w = np.load(sys.argv[2]).astype(np.float64)
xs, ys, zs = int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
ops = sys.argv[6].split(',')
bits = int(sys.argv[7])
starts = [zs, ys, xs]
def padded(w, starts):
    R = [max(abs(s), abs(s + n - 1)) for s, n in zip(starts, w.shape)]
    S = np.zeros([2 * r + 1 for r in R])
    F = np.zeros(S.shape, dtype=bool)
    sl = tuple(slice(r + s, r + s + n) for r, s, n in zip(R, starts, w.shape))
    S[sl] = w
    F[sl] = True
    return S, F
def reflect(w, starts):
    return w[::-1, ::-1, ::-1], [-(s + n - 1) for s, n in zip(starts, w.shape)]
def dil(a, w, starts):
    wr, st = reflect(w, starts)
    S, F = padded(wr, st)
    r = ndimage.grey_dilation(a, footprint=F, structure=S, mode='constant', cval=-2.0**40)
    return np.maximum(r, -32768)
def ero(a, w, starts):
    S, F = padded(w, starts)
    r = ndimage.grey_erosion(a, footprint=F, structure=S, mode='constant', cval=2.0**40)
    return np.minimum(r, 32767)
def store(a):
    a = a.astype(np.int64)
    m = 1 << bits
    return ((a + m // 2) % m) - m // 2
a = src
for op in ops:
    if op == 'dilation':
        a = store(dil(a, w, starts))
    elif op == 'erosion':
        a = store(ero(a, w, starts))
    elif op == 'opening':
        a = store(ero(a, w, starts))
        wr, st = reflect(w, starts)
        a = store(dil(a, wr, st))
    elif op == 'closing':
        a = store(dil(a, w, starts))
        wr, st = reflect(w, starts)
        a = store(ero(a, wr, st))
print(' '.join(str(int(v)) for v in a.ravel()))
)";

// Runs the script on one source and element and returns the voxels in the order it prints them.
// The saved weights carry a shape but no origin, so the lowest offsets travel as separate
// arguments; without them the script could not place a lopsided box.
std::vector<int32_t> oracle(const ZuConstVoxels& src, const ZuStructuringElement& e, const std::string& ops,
                            int bits) {
    testsupport::TempDir dir;
    testsupport::saveNpy(src, dir.file("src.npy"));
    testsupport::saveNpy(*e.toVoxels(), dir.file("w.npy"));
    const auto r = testsupport::runPython(
        kMorphologyOracle, {dir.file("src.npy"), dir.file("w.npy"), std::to_string(e.xs()),
                            std::to_string(e.ys()), std::to_string(e.zs()), ops, std::to_string(bits)});
    // An EXPECT is used because ASSERT macros need a function returning void. If the script fails,
    // the parsing goes on, and the short list should then fail the caller's comparison too.
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<int32_t> out;
    for (const auto& t : testsupport::linesOf(r.out))
        for (size_t p = 0; p < t.size();) {
            // Cuts the line at blanks. For "12 -3", p = 0 and q = 2 give 12; then p = 3 finds no
            // further blank, q becomes 5 and gives -3; p = 6 ends the loop.
            size_t q = t.find(' ', p);
            if (q == std::string::npos) q = t.size();
            // Two blanks in a row give an empty piece, on which stoi would throw.
            if (q > p) out.push_back(std::stoi(t.substr(p, q - p)));
            p = q + 1;
        }
    return out;
}

struct NamedElement {
    const char* name;
    // A plain function pointer suffices because the lambdas in the table capture nothing. Tests
    // that call it build a new element each time and so share no state.
    Element (*make)();
};

const NamedElement kElements[] = {
    {"ball1", [] { return ZuStructuringElementGenerator::generateBallSE(1); }},
    {"ball2", [] { return ZuStructuringElementGenerator::generateBallSE(2); }},
    {"disk2", [] { return ZuStructuringElementGenerator::generateDiskSE(2); }},
    {"ring5_3", [] { return ZuStructuringElementGenerator::generateRingSE(5, 3); }},
    {"asymmetric", asymmetric},
};

struct Source {
    const char* name;
    Depth depth;
    // Width to which the script wraps after each step, matching storage at this depth. With 16
    // bits, 32767 raised by a weight of 5 is 32772 and becomes -32764, and an opening or closing
    // feeds that wrapped value into its second step.
    int bits;
    int32_t lo, hi;
};

// BP32 values pass ±32768, where offsets outside the shape can win.
const Source kSources[] = {
    {"BP16", Depth::BP16, 16, -32768, 32767},
    {"BP32", Depth::BP32, 32, -100000, 100000},
};

TEST(MMorphology, OperationsEqualScipyGreyMorphology) {
    const char* ops[] = {"dilation", "erosion", "opening", "closing"};
    unsigned seed = 1;
    for (const Source& s : kSources)
        for (const NamedElement& ne : kElements) {
            const Element e = ne.make();
            // The three sides differ, so a mix-up of axes can't go unnoticed, and the running seed
            // gives each pairing of source and element its own repeatable values.
            const auto src = randomVolume(13, 12, 7, s.depth, s.lo, s.hi, seed++);
            for (const char* op : ops) {
                // A new destination for each operation keeps a voxel that was never written from
                // passing with the result of the previous one.
                ZuMemoryVoxelBufferm dst(13, 12, 7, s.depth);
                const std::string name = op;
                if (name == "dilation") ZuMMorphology::dilation(*src, *e, dst);
                if (name == "erosion") ZuMMorphology::erosion(*src, *e, dst);
                if (name == "opening") ZuMMorphology::opening(*src, *e, dst);
                if (name == "closing") ZuMMorphology::closing(*src, *e, dst);
                // Opening and closing are compared as whole operations: the script applies the
                // element in the first step and its reflection in the second, which matters only
                // for the asymmetric element.
                EXPECT_EQ(valuesOf(dst), oracle(*src, *e, op, s.bits))
                    << s.name << " " << ne.name << " " << op;
            }
        }
}

TEST(MMorphology, TypedLoopsEqualPerVoxelPath) {
    const Depth depths[] = {Depth::BP8, Depth::BP16, Depth::BP32};
    for (Depth d : depths)
        for (const NamedElement& ne : kElements) {
            const Element e = ne.make();
            // The range from -200 to 200 is wider than BP8 can hold, so that depth is tested with
            // values up to its limits.
            const auto src = randomVolume(9, 8, 6, d, -200, 200, 7);
            for (bool dilate : {true, false}) {
                ZuMemoryVoxelBufferm fast(9, 8, 6, d);
                auto slowImage = std::make_shared<ZuMemoryVoxelBufferm>(9, 8, 6, d);
                ZuFreeVoxels slowView(slowImage);
                // Source and destination are both wrapped, so the slow run sees no plain buffer on
                // either side.
                const ZuFreeVoxels srcView(src);
                if (dilate) {
                    ZuMMorphology::dilation(*src, *e, fast);
                    ZuMMorphology::dilation(srcView, *e, slowView);
                } else {
                    ZuMMorphology::erosion(*src, *e, fast);
                    ZuMMorphology::erosion(srcView, *e, slowView);
                }
                // Reads the buffer beneath the view, so the comparison covers what was really
                // stored.
                EXPECT_EQ(valuesOf(fast), valuesOf(*slowImage)) << toString(d) << " " << ne.name << dilate;
            }
        }
}

TEST(MMorphology, LimitsHoldWhateverTheDepth) {
    // Erosion never passes 32767 and dilation never falls below -32768.
    auto big = randomVolume(5, 4, 3, Depth::BP32, 40000, 90000, 3);
    auto small = randomVolume(5, 4, 3, Depth::BP32, -90000, -40000, 4);
    const auto ball = ZuStructuringElementGenerator::generateBallSE(1);
    ZuMemoryVoxelBufferm out(5, 4, 3, Depth::BP32);
    // The minimum search starts at 32767 and the smallest voxel is 40000, so no neighbour can
    // lower it. The dilation below mirrors this: its search starts at -32768, and no voxel is
    // above -40000.
    ZuMMorphology::erosion(*big, *ball, out);
    for (int32_t v : valuesOf(out))
        EXPECT_EQ(v, 32767);
    ZuMMorphology::dilation(*small, *ball, out);
    for (int32_t v : valuesOf(out))
        EXPECT_EQ(v, -32768);
    // A radius 0 element copies, whatever the values.
    const auto point = ZuStructuringElementGenerator::generateBallSE(0);
    // The full 16-bit range brings in the extremes themselves, which equal the start values of the
    // two searches and must still come through unchanged.
    auto src = randomVolume(5, 4, 3, Depth::BP16, -32768, 32767, 5);
    ZuMemoryVoxelBufferm copy(5, 4, 3, Depth::BP16);
    ZuMMorphology::dilation(*src, *point, copy);
    EXPECT_EQ(valuesOf(copy), valuesOf(*src));
    ZuMMorphology::erosion(*src, *point, copy);
    EXPECT_EQ(valuesOf(copy), valuesOf(*src));
}

TEST(MMorphology, SmallDestinationFailsAtItsFirstWrite) {
    auto src = randomVolume(4, 4, 2, Depth::BP16, 0, 10, 6);
    // One voxel narrower than the source in x. The destination is neither resized nor clipped to;
    // the call must throw.
    ZuMemoryVoxelBufferm dst(3, 4, 2, Depth::BP16);
    const auto ball = ZuStructuringElementGenerator::generateBallSE(1);
    EXPECT_EQ(testsupport::outcome([&] { ZuMMorphology::dilation(*src, *ball, dst); }), "jsem.IndexError");
}

// Balls and disks hold the offsets whose squared length is at most the squared radius: radius 2
// gives 33 offsets in space and 13 in the plane. A ring takes both limits in: of the 81 offsets
// within 5, the 25 nearer than 3 drop out, leaving 56.
TEST(StructuringElement, MemberCounts) {
    struct Case {
        const char* name;
        Element e;
        int32_t members;
        // Number of positions in the whole box, members or not. For a ring it follows from the
        // first radius: 5 gives 11 * 11 = 121, and a ring of 3 and 5 keeps its 7 * 7 box though
        // nothing lies between the radii.
        int32_t boxSize;
    };
    const Case cases[] = {
        {"ball0", ZuStructuringElementGenerator::generateBallSE(0), 1, 1},
        {"ball1", ZuStructuringElementGenerator::generateBallSE(1), 7, 27},
        {"ball2", ZuStructuringElementGenerator::generateBallSE(2), 33, 125},
        {"ball3", ZuStructuringElementGenerator::generateBallSE(3), 123, 343},
        {"disk2", ZuStructuringElementGenerator::generateDiskSE(2), 13, 25},
        {"disk4", ZuStructuringElementGenerator::generateDiskSE(4), 49, 81},
        {"ring5_3", ZuStructuringElementGenerator::generateRingSE(5, 3), 56, 121},
        {"ring3_5", ZuStructuringElementGenerator::generateRingSE(3, 5), 0, 49},
        {"symmetric", ZuStructuringElementGenerator::symmetricSE(*asymmetric()), 2, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(members(*c.e), c.members) << c.name;
        // The offsets list the non-members as well, with weight -32768. Code that walks them must
        // therefore look at the weight and can't take the length of the list as the member count.
        EXPECT_EQ(static_cast<int32_t>(c.e->offsets().size()), c.boxSize) << c.name;
        for (const auto& o : c.e->offsets())
            EXPECT_TRUE(o.weight == 0 || o.weight == -32768 || std::string(c.name) == "symmetric") << c.name;
    }
}

TEST(StructuringElement, ReflectionAndTextForm) {
    const auto e = asymmetric();
    const auto s = ZuStructuringElementGenerator::symmetricSE(*e);
    // Reflection negates and swaps the limits on each axis: x from -1..2 becomes -2..1, y from
    // 0..1 becomes -1..0 and z from -1..0 becomes 0..1.
    EXPECT_EQ(s->xs(), -2);
    EXPECT_EQ(s->xe(), 1);
    EXPECT_EQ(s->ys(), -1);
    EXPECT_EQ(s->ye(), 0);
    EXPECT_EQ(s->zs(), 0);
    EXPECT_EQ(s->ze(), 1);
    // Weights move to the negated offset without changing sign: the 5 at (2, 0, 0) is now at (-2,
    // 0, 0).
    EXPECT_EQ(s->getValue(-2, 0, 0), 5);
    EXPECT_EQ(s->getValue(-1, -1, 0), -7);
    EXPECT_EQ(s->getValue(1, 0, 1), 3);

    ZuStructuringElement line(-1, 0, 0, 1, 0, 0);
    // The text form gives the lowest and highest offsets on its first line, then one line per y,
    // and an empty line after each z slice.
    EXPECT_EQ(line.toString(), "-1, 0, 0,  1, 0, 0\n0,0,0\n\n");
    EXPECT_EQ(ZuStructuringElementGenerator::generateDiskSE(1)->toString(),
              "-1, -1, 0,  1, 1, 0\n-32768,0,-32768\n0,0,0\n-32768,0,-32768\n\n");
    // The weights are 16-bit: the image handed out is the element's own.
    ZuStructuringElement box(0, 0, 0, 1, 0, 1);
    // A write through the returned image changes the element itself, so callers must not treat it
    // as a copy. Voxel indices equal offsets here only because this box starts at 0 on each axis.
    box.toVoxels()->setValue(1, 0, 1, 70000);
    EXPECT_EQ(box.getValue(1, 0, 1), 70000 - 65536);
    EXPECT_EQ(box.toString(), "0, 0, 0,  1, 0, 1\n0,0\n\n0,4464\n\n");
    // The box would end at x = -2, before its start at 0, and the constructor refuses it.
    EXPECT_EQ(testsupport::outcome([] { ZuStructuringElement(0, 0, 0, -2, 0, 0); }),
              "zupkg.fund.debug.ZuExceptionWrapper");
}

// The reader takes a path, so the text goes through a temporary file. It is read completely before
// the directory goes out of scope, and the returned table no longer needs it.
ZuCsvImpl table(const std::string& text) {
    testsupport::TempDir dir;
    const std::string f = dir.file("list.csv");
    testsupport::writeAll(f, text);
    ZuCsvImpl t;
    t.readCommaSeparatedCsv(f);
    return t;
}

TEST(MMorphology, CommandLists) {
    const auto src = randomVolume(14, 13, 3, Depth::BP16, 0, 1000, 11);
    // Builds the expected voxels by chaining single operations, true for dilation and false for
    // erosion. With no steps it returns the source values unchanged.
    auto expect = [&](std::vector<std::pair<bool, Element>> steps) {
        auto a = std::make_shared<ZuMemoryVoxelBufferm>(*src);
        for (const auto& [dilate, e] : steps) {
            // Each step writes to a new volume because neighbours are still being read from the
            // old one; working in place would mix old and new values.
            auto b = std::make_shared<ZuMemoryVoxelBufferm>(14, 13, 3, Depth::BP16);
            if (dilate)
                ZuMMorphology::dilation(*a, *e, *b);
            else
                ZuMMorphology::erosion(*a, *e, *b);
            a = b;
        }
        return valuesOf(*a);
    };
    const auto disk4 = ZuStructuringElementGenerator::generateDiskSE(4);
    const auto ring53 = ZuStructuringElementGenerator::generateRingSE(5, 3);
    const auto ball1 = ZuStructuringElementGenerator::generateBallSE(1);
    struct Case {
        const char* name;
        std::string list;
        std::string outcome;
        // Voxels expected in the destination even when the list fails. They are the result of the
        // commands completed before the error, or the source itself if none was.
        std::vector<int32_t> values;
    };
    // Names may be shortened to a letter and their case is free, as in "D, b, 1" and "Ball". With
    // two radii after a disk, the disk is applied with 4, and the left-over 3 is then read where
    // an operation should stand, which raises the type error.
    const Case cases[] = {
        {"help example", "erosion, disk, 4, dilation, ring, 5, 3\n", "ok",
         expect({{false, disk4}, {true, ring53}})},
        {"second row continues", "erosion, disk, 4, dilation, ring, 5, 3\nD, b, 1\n", "ok",
         expect({{false, disk4}, {true, ring53}, {true, ball1}})},
        {"ragged rows pass", "erosion, disk, 4, dilation, ring, 5, 3\ne, Ball, 1\n", "ok",
         expect({{false, disk4}, {true, ring53}, {false, ball1}})},
        // "x" is skipped; "disk" then reads as a dilation whose element cell holds a number.
        {"first cell names no operation", "x, disk, 4\n", "jsem.TypeMismatch", expect({})},
        {"disk with two radii", "dilation, disk, 4, 3\n", "jsem.TypeMismatch", expect({{true, disk4}})},
        {"unknown element", "erosion, disk, 4, dilation, square, 3\n",
         "zupkg.tk.MMorphology2.ZuMMorphologyException", expect({{false, disk4}})},
        {"missing element", "erosion, disk, 4, dilation\n", "zupkg.tk.MMorphology2.ZuMMorphologyException",
         expect({{false, disk4}})},
        {"missing radius", "erosion, disk, 4, dilation, ring, 5\n",
         "zupkg.tk.MMorphology2.ZuMMorphologyException", expect({{false, disk4}})},
    };
    for (const Case& c : cases) {
        const ZuCsvImpl list = table(c.list);
        ZuMemoryVoxelBufferm dst(14, 13, 3, Depth::BP16);
        // The inner check covers the returned flag of lists that run to the end. If the call
        // throws, that check is skipped and the exception's name is compared instead.
        EXPECT_EQ(
            testsupport::outcome([&] { EXPECT_TRUE(ZuMMorphology::applyMMorphology(*src, list, dst)); }),
            c.outcome)
            << c.name;
        EXPECT_EQ(valuesOf(dst), c.values) << c.name;
    }
    const ZuCsvImpl bad = table("erosion, square, 3\n");
    ZuMemoryVoxelBufferm dst(14, 13, 3, Depth::BP16);
    EXPECT_EQ(testsupport::messageOf([&] { ZuMMorphology::applyMMorphology(*src, bad, dst); }),
              "Invalid Element : square");
    const ZuCsvImpl missing = table("erosion, disk, 4, dilation\n");
    // A cell beyond the end of the row is reported as null in the message.
    EXPECT_EQ(testsupport::messageOf([&] { ZuMMorphology::applyMMorphology(*src, missing, dst); }),
              "Invalid Element : null");
}

TEST(MMorphology, OneCommandMovesTheColumn) {
    const auto src = randomVolume(8, 8, 1, Depth::BP16, 0, 100, 12);
    const ZuCsvImpl list = table("x, e, r, 3, 1, d, b, 1\n");
    // Column and row are passed as vectors of one value so that the call can move the caller's
    // position.
    std::vector<int32_t> column{0}, row{0};
    ZuMemoryVoxelBufferm dst(8, 8, 1, Depth::BP16);
    // The cell "x" names no operation: the call reports false, leaves the column where it was and
    // writes nothing, so the new destination is still all zero.
    EXPECT_FALSE(ZuMMorphology::applyMMorphology(*src, column, row, list, dst));
    EXPECT_EQ(column[0], 0);
    for (int32_t v : valuesOf(dst))
        EXPECT_EQ(v, 0);
    column[0] = 1;
    EXPECT_TRUE(ZuMMorphology::applyMMorphology(*src, column, row, list, dst));
    // The column stops on the last cell used, not on the next command: e, r, 3, 1 fill cells 1 to
    // 4. The caller must step on by one, which is why 5 is set below; d, b, 1 then end at 7.
    EXPECT_EQ(column[0], 4);
    ZuMemoryVoxelBufferm want(8, 8, 1, Depth::BP16);
    ZuMMorphology::erosion(*src, *ZuStructuringElementGenerator::generateRingSE(3, 1), want);
    EXPECT_EQ(valuesOf(dst), valuesOf(want));
    column[0] = 5;
    EXPECT_TRUE(ZuMMorphology::applyMMorphology(*src, column, row, list, dst));
    EXPECT_EQ(column[0], 7);
    // A position vector without an entry raises an index error.
    std::vector<int32_t> empty;
    EXPECT_EQ(testsupport::outcome([&] { ZuMMorphology::applyMMorphology(*src, empty, row, list, dst); }),
              "jsem.IndexError");
}

TEST(MMorphology, ColourDilationPerChannelKeepsLowBits) {
    const auto src = randomVolume(7, 6, 2, Depth::BP32, 0, 0xffffff, 13);
    const auto e = asymmetric();
    const auto out = ZuMMorphology::dilationColor(*src, *e);
    ASSERT_EQ(out->depth(), Depth::BP32);
    // The colour result must equal three separate grey dilations, one for each byte of the voxel.
    for (int shift : {0, 8, 16}) {
        // The channels are held in BP16 because BP8 is signed and ends at 127, while a channel
        // reaches 255.
        ZuMemoryVoxelBufferm channel(7, 6, 2, Depth::BP16), dilated(7, 6, 2, Depth::BP16);
        for (int32_t z = 0; z < 2; ++z)
            for (int32_t y = 0; y < 6; ++y)
                for (int32_t x = 0; x < 7; ++x)
                    channel.setValue(x, y, z, (src->getValue(x, y, z) >> shift) & 0xff);
        // The weight 5 can lift a channel to 255 + 5 = 260. Only the low byte is kept, so 4 is
        // expected there, with no clamping to 255 and no carry into the next channel.
        ZuMMorphology::dilation(channel, *e, dilated);
        for (int32_t z = 0; z < 2; ++z)
            for (int32_t y = 0; y < 6; ++y)
                for (int32_t x = 0; x < 7; ++x)
                    ASSERT_EQ((out->getValue(x, y, z) >> shift) & 0xff, dilated.getValue(x, y, z) & 0xff)
                        << shift << " " << x << " " << y << " " << z;
    }
}

TEST(MMorphology, HelpText) {
    const std::string& help = ZuMMorphology::toHelpString_applyMMorphology();
    const auto lines = testsupport::linesOf(help);
    ASSERT_EQ(lines.size(), 14u);
    EXPECT_EQ(lines[0], "モルフォロジ演算を適用する．");
    // The text is compared character for character, spelling included, so a change to the help
    // text has to be made here too.
    EXPECT_EQ(lines[2], "形式 : opration1, element1, radius11(, radisu12), (operation2, (...))");
    // This example is the list run as "help example" in the command list test; keep the two the
    // same so that the printed example stays a tested one.
    EXPECT_EQ(lines[12], "erosion, disk, 4, dilation, ring, 5, 3");
    EXPECT_EQ(help.substr(help.size() - 2), "\n\n");
}

} // namespace

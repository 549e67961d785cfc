// The character printer and its four font images, read from the resources
// linked into this program.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/TestSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/tk/Stdlib/ZuCharPrinter.hpp"

namespace {

using zupkg::fund::mi::ZuMappedImage;
using zupkg::fund::pixels::ZuMemoryPixelBufferm;
using zupkg::fund::pixels::ZuPixels;
using zupkg::fund::voxels::ZuConstVoxels;
using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
using zupkg::tk::Stdlib::CharData;
using zupkg::tk::Stdlib::CharDataComparator;
using zupkg::tk::Stdlib::ZuCharPrinter;
using Depth = ZuConstVoxels::Depth;

// The expected geometry of one font image. Ink is the one nonzero pixel value, and startX and
// startY give the top left pixel of cell (0, 0). Cell (cj, ci) then begins at startX + cj * width,
// startY + ci * height.
struct FontCase {
    int32_t type;
    int32_t xsize, ysize, ink;
    int32_t startX, startY, width, height;
};

// Tests index this table by font type, so entry k must describe type k.
const FontCase kFonts[] = {
    {0, 512, 48, 255, 0, 0, 16, 16},
    {1, 512, 195, 1, 0, 0, 32, 32},
    {2, 128, 256, 255, 0, 33, 8, 16},
    {3, 440, 360, 1, 0, 0, 31, 43},
};

// Any nonzero low byte counts as ink, which covers fonts that use 255 and fonts that use 1.
bool inkAt(const ZuPixels& font, int32_t x, int32_t y) {
    return (font.getValue(x, y) & 0xff) != 0;
}

// An unknown type yields a null pointer, not an exception, so callers have to check the result.
TEST(CharPrinter, UnknownTypesGiveNone) {
    for (int32_t type : {4, -1, 100, INT32_MIN})
        EXPECT_EQ(ZuCharPrinter::createCharPrinter(type), nullptr) << type;
}

TEST(CharPrinter, FontImagesHaveTheirSizesDepthInkAndCells) {
    for (const FontCase& f : kFonts) {
        auto printer = ZuCharPrinter::createCharPrinter(f.type);
        ASSERT_NE(printer, nullptr);
        const ZuPixels& font = *printer->fontImage();
        EXPECT_EQ(font.xsize(), f.xsize) << f.type;
        EXPECT_EQ(font.ysize(), f.ysize) << f.type;
        EXPECT_EQ(font.zsize(), 1);
        EXPECT_EQ(font.depth(), Depth::BP16);
        std::set<int32_t> values;
        for (int32_t y = 0; y < font.ysize(); ++y)
            for (int32_t x = 0; x < font.xsize(); ++x)
                values.insert(font.getValue(x, y));
        // Exactly two values may occur, background and ink, with no grey levels.
        EXPECT_EQ(values, (std::set<int32_t>{0, f.ink})) << f.type;
        // The printable ASCII characters from space to tilde number 95. Type 3 reaches the same
        // count without a tilde, because it lists the underscore twice.
        ASSERT_EQ(printer->charData().size(), 95u);
        // A wrong cell size or start would shift the windows; ink in the space cell or an empty
        // cell for another character gives that away.
        for (const CharData& cell : printer->charData()) {
            int32_t ink = 0;
            for (int32_t j = 0; j < f.height; ++j)
                for (int32_t i = 0; i < f.width; ++i)
                    ink += inkAt(font, f.startX + cell.cj * f.width + i, f.startY + cell.ci * f.height + j);
            if (cell.cc == u' ')
                EXPECT_EQ(ink, 0) << "type " << f.type;
            else
                EXPECT_GT(ink, 0) << "type " << f.type << " character " << static_cast<int>(cell.cc);
        }
        // The blank is as large as a full cell, so these fonts are cut without margins.
        EXPECT_EQ(printer->blankFontImage()->xsize(), f.width);
        EXPECT_EQ(printer->blankFontImage()->ysize(), f.height);
    }
}

TEST(CharPrinter, CellTablesPlaceEachCharacter) {
    struct Case {
        int32_t type;
        char16_t c;
        int32_t cj, ci;
    };
    // Type 0 has 32 cells to a row in code order from the space: 'A' is 65 - 32 = 33, so column 1
    // of row 1. Types 1 and 2 have 16 to a row, which puts 'A' of type 1 in column 1 of row 2.
    // Type 3 has an order of its own, with 'N' in column 13 of row 0 and 'O' starting row 1.
    const Case cases[] = {
        {0, u' ', 0, 0},  {0, u'A', 1, 1},  {0, u'~', 30, 2}, {0, u'?', 31, 0}, {1, u'A', 1, 2},
        {1, u'~', 14, 5}, {2, u'0', 0, 1},  {3, u'A', 0, 0},  {3, u'N', 13, 0}, {3, u'O', 0, 1},
        {3, u'z', 11, 3}, {3, u' ', 10, 4}, {3, u'?', 13, 5}, {3, u'_', 11, 5}, {3, u'@', 12, 6},
        {3, u'^', 13, 6}, {3, u'$', 2, 7},  {3, u'|', 3, 7},  {3, u'\\', 5, 7}, {3, u'`', 6, 7},
    };
    for (const Case& c : cases) {
        // The layout is kept in a local because first points into its cells.
        auto layout = ZuCharPrinter::layoutOf(c.type);
        const CharData* first = nullptr;
        // The search stops at the first match, the same record that the printer uses when a
        // character is listed twice.
        for (const CharData& cell : layout.cells)
            if (cell.cc == c.c) {
                first = &cell;
                break;
            }
        ASSERT_NE(first, nullptr) << c.type << " " << static_cast<int>(c.c);
        EXPECT_EQ(first->cj, c.cj) << c.type << " " << static_cast<int>(c.c);
        EXPECT_EQ(first->ci, c.ci) << c.type << " " << static_cast<int>(c.c);
    }
    auto ocr = ZuCharPrinter::layoutOf(3).cells;
    EXPECT_EQ(std::count_if(ocr.begin(), ocr.end(), [](const CharData& d) { return d.cc == u'_'; }), 2);
    EXPECT_EQ(std::count_if(ocr.begin(), ocr.end(), [](const CharData& d) { return d.cc == u'~'; }), 0);
}

// The target's pixel at (x, y) against the font's pixel of cell (cj, ci).
void expectGlyph(const ZuConstVoxels& target, int32_t x0, int32_t y0, const ZuPixels& font, const FontCase& f,
                 int32_t cj, int32_t ci, int32_t value, const char* what) {
    // The expectation is read straight from the font image, not through the printer. Pixels
    // without ink must be 0, so the target has to start out cleared. A failed ASSERT leaves this
    // helper but not the test that called it.
    for (int32_t j = 0; j < f.height; ++j)
        for (int32_t i = 0; i < f.width; ++i) {
            const bool ink = inkAt(font, f.startX + cj * f.width + i, f.startY + ci * f.height + j);
            ASSERT_EQ(target.getValue(x0 + i, y0 + j, 0), ink ? value : 0) << what << " at " << i << "," << j;
        }
}

TEST(CharPrinter, PrintsABFromTheirCells) {
    auto printer = ZuCharPrinter::createCharPrinter(0);
    // Two glyphs of 16 by 16 leave columns 32 to 39 and rows 16 and 17 free, where stray pixels
    // would show.
    ZuMemoryVoxelBufferm target(40, 18, 1, Depth::BP16);
    EXPECT_EQ(&printer->printString("AB", target, 0, 0, 0, 255), &target);
    expectGlyph(target, 0, 0, *printer->fontImage(), kFonts[0], 1, 1, 255, "A");
    // The second glyph starts at x = 16, one cell width on.
    expectGlyph(target, 16, 0, *printer->fontImage(), kFonts[0], 2, 1, 255, "B");
    for (int32_t y = 0; y < 18; ++y)
        for (int32_t x = 0; x < 40; ++x)
            if (x >= 32 || y >= 16) {
                ASSERT_EQ(target.getValue(x, y, 0), 0);
            }
}

TEST(CharPrinter, ANegativeValuePaintsTheBackground) {
    auto printer = ZuCharPrinter::createCharPrinter(0);
    ZuMemoryVoxelBufferm target(16, 16, 2, Depth::BP16);
    // Slice 1 is filled with 7 so that untouched pixels can be told from both the background
    // colour 9 and a cleared 0.
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            target.setValue(x, y, 1, 7);
    printer->printChar(u'A', target, 0, 0, 1, -9);
    int32_t kept = 0;
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x) {
            // 'A' sits in cell (1, 1) of 16 by 16 cells, hence the offset of 16 both ways. With -9
            // the pixels around the glyph become 9 and the pixels under its ink keep their 7.
            const bool ink = inkAt(*printer->fontImage(), 16 + x, 16 + y);
            ASSERT_EQ(target.getValue(x, y, 1), ink ? 7 : 9);
            ASSERT_EQ(target.getValue(x, y, 0), 0); // other slices stay
            kept += ink;
        }
    // Guards against a glyph with no ink, for which the checks above would say nothing about kept
    // pixels.
    EXPECT_GT(kept, 0);
}

TEST(CharPrinter, TildeOfTheOcrFontPrintsTheBlankAndAdvances) {
    auto printer = ZuCharPrinter::createCharPrinter(3);
    // Wide enough for two cells of 31 by 43, with a few columns and rows to spare.
    ZuMemoryVoxelBufferm target(70, 45, 1, Depth::BP8);
    printer->printString("~A", target, 0, 0, 0, 5);
    for (int32_t y = 0; y < 43; ++y)
        for (int32_t x = 0; x < 31; ++x)
            ASSERT_EQ(target.getValue(x, y, 0), 0);
    // The missing tilde still takes up a cell, so 'A' begins at x = 31.
    expectGlyph(target, 31, 0, *printer->fontImage(), kFonts[3], 0, 0, 5, "A after the tilde");
    ZuMemoryVoxelBufferm line(31, 43, 1, Depth::BP8);
    printer->printChar(u'_', line, 0, 0, 0, 1);
    // Of the two underscore records the first counts, the one at column 11 of row 5.
    expectGlyph(line, 0, 0, *printer->fontImage(), kFonts[3], 11, 5, 1, "underscore");
    // Characters without a cell, line breaks among them, print as the blank.
    ZuMemoryVoxelBufferm other(124, 43, 1, Depth::BP8);
    // The accented letter is one character though two bytes in UTF-8, so 'B' starts after three
    // cells, at 3 * 31 = 93. Counting bytes would push it to 124, off the image.
    printer->printString("\n\t\u00e9B", other, 0, 0, 0, 1);
    expectGlyph(other, 93, 0, *printer->fontImage(), kFonts[3], 1, 0, 1, "B after three blanks");
}

TEST(CharPrinter, TheBlankOfFontTwoSpansRows33To48) {
    auto printer = ZuCharPrinter::createCharPrinter(2);
    // The cast gives write access to the font, so that marks can be placed in it after the printer
    // has been built.
    auto font = std::dynamic_pointer_cast<ZuMappedImage>(printer->fontImage());
    ASSERT_NE(font, nullptr);
    // Marks at the corners of the window show where it lies.
    font->setValue(0, 33, 0, 255);
    font->setValue(7, 48, 0, 255);
    // This mark and the next lie one pixel right of the window and one pixel above it, and must
    // not show up.
    font->setValue(8, 33, 0, 255);
    font->setValue(0, 32, 0, 255);
    // The marks were made after construction and still appear, so the blank cannot be a copy of
    // the pixels taken when the printer was built.
    const auto& blank = *printer->blankFontImage();
    EXPECT_EQ(blank.xsize(), 8);
    EXPECT_EQ(blank.ysize(), 16);
    std::vector<std::pair<int32_t, int32_t>> ink;
    for (int32_t j = 0; j < blank.ysize(); ++j)
        for (int32_t i = 0; i < blank.xsize(); ++i)
            if (blank.getValue(i, j) != 0) ink.emplace_back(i, j);
    // Pixels are gathered row by row, which fixes the order of this list. Font row 48 is row 48 -
    // 33 = 15 of the blank.
    EXPECT_EQ(ink, (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {7, 15}}));
}

TEST(CharPrinter, AGlyphHalfOutsideDrawsItsInsidePart) {
    auto printer = ZuCharPrinter::createCharPrinter(0);
    struct Case {
        int32_t x, y;
    };
    // The offsets cut the glyph at the top left and at the bottom right, and -15 leaves just its
    // last column, at x = 0. With INT32_MAX - 3 the position of glyph column 4 no longer fits 32
    // bits; a wrapped sum must not bring pixels back into the image.
    for (const Case& c : {Case{-8, -8}, Case{4, 4}, Case{-15, 0}, Case{INT32_MAX - 3, 0}}) {
        ZuMemoryPixelBufferm target(12, 12, Depth::BP16);
        printer->printChar(u'A', target, c.x, c.y, 0, 3);
        for (int32_t y = 0; y < 12; ++y)
            for (int32_t x = 0; x < 12; ++x) {
                // Worked out in 64 bits because subtracting such offsets can overflow 32 bits.
                const int64_t i = int64_t{x} - c.x, j = int64_t{y} - c.y;
                const bool inGlyph = i >= 0 && i < 16 && j >= 0 && j < 16;
                const bool ink = inGlyph && inkAt(*printer->fontImage(), 16 + static_cast<int32_t>(i),
                                                  16 + static_cast<int32_t>(j));
                ASSERT_EQ(target.getValue(x, y), ink ? 3 : 0) << c.x << "," << c.y << " at " << x << "," << y;
            }
    }
    // Off the image entirely: nothing, no failure.
    ZuMemoryPixelBufferm small(4, 4, Depth::BP8);
    // Slice 3 does not exist in a flat image, so nothing may be drawn.
    printer->printString("AAAA", small, 0, 0, 3, 1);
    // Four glyphs of 16 end at -100 + 64 = -36, still left of the image.
    printer->printString("AAAA", small, -100, -100, 0, 1);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(small.getValue(x, y), 0);
}

TEST(CharPrinter, ConstructionNeedsTheBlank) {
    auto font = std::make_shared<ZuMemoryPixelBufferm>(32, 16, Depth::BP16);
    // No record for the space is given, and the space is what stands in for characters without a
    // cell, so the constructor refuses. An empty list of records fails in the same way.
    EXPECT_EQ(testsupport::messageOf([&] {
                  ZuCharPrinter(font, 0, 0, 16, 16, 0, 0, {CharData(u'A', 0, 0), CharData(u'B', 1, 0)});
              }),
              "Blank font is not found");
    EXPECT_EQ(testsupport::outcome([&] { ZuCharPrinter(font, 0, 0, 16, 16, 0, 0, {}); }),
              "zupkg.tk.Stdlib.ZuStdlibException");
    font->setValue(3, 2, 1);
    font->setValue(20, 9, 1);
    // A margin cuts each side of a cell; the first record for a character wins.
    ZuCharPrinter printer(font, 0, 0, 16, 16, 2, 1,
                          {CharData(u'A', 1, 0), CharData(u' ', 0, 0), CharData(u'A', 0, 0)});
    // The first record puts 'A' in cell (1, 0); the later one for cell (0, 0) is ignored. Margins
    // of 2 and 1 leave 16 - 4 = 12 columns and 16 - 2 = 14 rows.
    auto a = printer.getFontImageOf(u'A');
    EXPECT_EQ(a->xsize(), 12);
    EXPECT_EQ(a->ysize(), 14);
    // Font pixel (20, 9) lies in the cell that starts at x = 16, so after the margins it is (2, 8)
    // of the glyph.
    EXPECT_EQ(a->getValue(20 - 16 - 2, 9 - 1), 1);
    // The same image object is handed out, not an equal copy.
    EXPECT_EQ(printer.getFontImageOf(u'Z'), printer.blankFontImage());
    // Font pixel (3, 2) lies in the space's cell (0, 0) and moves to (1, 1) once the margins are
    // off.
    EXPECT_EQ(printer.blankFontImage()->getValue(1, 1), 1);
    // The blank record is present here, so the failure comes from the null font alone.
    EXPECT_EQ(
        testsupport::outcome([] { ZuCharPrinter(nullptr, 0, 0, 16, 16, 0, 0, {CharData(u' ', 0, 0)}); }),
        "jsem.NullReference");
}

TEST(CharPrinter, ComparatorOrdersByCharacterCode) {
    const CharData a(u'A', 0, 0), b(u'B', 5, 5), high(u'\uffff', 0, 0);
    EXPECT_EQ(CharDataComparator::compare(a, b), -1);
    EXPECT_EQ(CharDataComparator::compare(b, a), 1);
    // The cell position plays no part in the order: (9, 9) equals (0, 0).
    EXPECT_EQ(CharDataComparator::compare(a, CharData(u'A', 9, 9)), 0);
    // The result is the difference of the codes, here 65535 - 65 = 65470, and not just a sign. The
    // codes count as unsigned, so 0xffff sorts after 'A' and not before it.
    EXPECT_EQ(CharDataComparator::compare(high, a), 0xffff - 'A');
    // References to the base type select the overload for general objects, which has to check the
    // real type at run time.
    const jsem::Object& oa = a;
    const jsem::Object& ob = b;
    EXPECT_EQ(CharDataComparator::compare(oa, ob), -1);
    jsem::String text("x");
    EXPECT_EQ(testsupport::outcome([&] { CharDataComparator::compare(oa, text); }), "jsem.TypeMismatch");
}

TEST(CharPrinter, ExpandAddsTenColumnsAndRows) {
    testsupport::TempDir dir;
    ZuMappedImage small(3, 2, 1, Depth::BP16);
    // 300 does not fit in one byte, so it also shows that the 16-bit depth survives the round
    // trip.
    small.setValue(2, 1, 0, 300);
    ZuMappedImage::write(zupkg::fund::voxels::Path(dir.file("in.mi")), small);
    // expand reads an image from descriptor 0 and writes one to descriptor 1. The children are
    // nested, the outer redirecting the input and the inner the output, so the test process keeps
    // its own streams. The inner status is passed on as the outer one.
    const int status = testsupport::inChildWithFd(0, dir.file("in.mi"), [&] {
        return testsupport::inChildWithFd(1, dir.file("out.mi"), [] {
            ZuCharPrinter::expand();
            return 0;
        });
    });
    // Checked before reading, since a failed child may have left no usable file.
    ASSERT_EQ(status, 0);
    auto out = ZuMappedImage::read(zupkg::fund::voxels::Path(dir.file("out.mi")));
    EXPECT_EQ(out->xsize(), 13);
    EXPECT_EQ(out->ysize(), 12);
    EXPECT_EQ(out->depth(), Depth::BP16);
    // The old pixel keeps its coordinates, so the new columns and rows lie to the right and below,
    // and the new far corner is 0.
    EXPECT_EQ(out->getValue(2, 1, 0), 300);
    EXPECT_EQ(out->getValue(12, 11, 0), 0);
}

TEST(CharPrinter, TheDemonstrationWritesLabelledSlices) {
    testsupport::TempDir dir;
    // The image goes to standard output, so the demonstration runs in a child with descriptor 1
    // sent to a file.
    const int status = testsupport::inChildWithFd(1, dir.file("demo.mi"), [] {
        ZuCharPrinter::main({"0"});
        return 0;
    });
    ASSERT_EQ(status, 0);
    auto out = ZuMappedImage::read(zupkg::fund::voxels::Path(dir.file("demo.mi")));
    EXPECT_EQ(out->xsize(), 1024);
    EXPECT_EQ(out->ysize(), 300);
    EXPECT_EQ(out->zsize(), 3);
    EXPECT_EQ(out->depth(), Depth::BP32);
    for (int32_t z = 0; z < 3; ++z) {
        std::set<int32_t> values;
        for (int32_t y = 0; y < 300; ++y)
            for (int32_t x = 0; x < 1024; ++x)
                values.insert(out->getValue(x, y, z));
        // More than one value in a slice means that something was drawn there; what it says is not
        // checked.
        EXPECT_GT(values.size(), 1u) << "slice " << z;
    }
}

} // namespace

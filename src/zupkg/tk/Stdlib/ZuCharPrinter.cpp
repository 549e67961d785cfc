// The character printer.
#include "zupkg/tk/Stdlib/ZuCharPrinter.hpp"

#include <QFile>

#include <cstdio>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/NumberText.hpp"
#include "jsem/Utf16.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/pixels/ZuCroppingPixels.hpp"

namespace zupkg::tk::Stdlib {

using fund::mi::ZuMappedImage;
using fund::pixels::ZuCroppingPixels;
using Depth = fund::voxels::ZuConstVoxels::Depth;

namespace {

// The printable ASCII characters, blank to tilde, row by row.
std::vector<CharData> asciiCells(int32_t perRow) {
    std::vector<CharData> cells;
    // Cells are filled from left to right, then downwards: "A" is code 65, so k - 32 is 33, which
    // is column 1 of row 1 with 32 per row and column 1 of row 2 with 16 per row.
    for (int32_t k = 32; k <= 126; ++k)
        cells.emplace_back(static_cast<char16_t>(k), (k - 32) % perRow, (k - 32) / perRow);
    return cells;
}

// The OCR font's own layout: one text per cell row, a space standing for a
// cell without a character (except the blank's own cell, listed apart).
std::vector<CharData> ocrCells() {
    // A character's position in its string is its cell column, so leading and inner spaces must
    // stay. "_" is listed twice, and the lookup takes the earlier cell, column 11 of row 5.
    const char* rows[] = {
        "ABCDEFGHIJKLMN", "OPQRSTUVWXYZ",    "abcdefghijklmn", "opqrstuvwxyz",
        "0123456789",     "*+-/=.,;:\"'_ ?", "!()<>[]{}%#&@^", "  $| \\`_",
    };
    std::vector<CharData> cells;
    for (int32_t ci = 0; ci < 8; ++ci) {
        const std::string row = rows[ci];
        for (int32_t cj = 0; cj < static_cast<int32_t>(row.size()); ++cj) {
            if (row[cj] != ' ') cells.emplace_back(static_cast<char16_t>(row[cj]), cj, ci);
        }
        // The blank takes the cell just after the ten digits. Without this record the constructor
        // would reject the table, since the loop above skips spaces.
        if (ci == 4) cells.emplace_back(u' ', 10, 4);
    }
    return cells;
}

void printTrace(const std::exception& failure) {
    // The trace goes to standard error because expand and main use standard output for the image.
    std::string text = jsem::asFailure(failure)->stackTraceText();
    if (text.empty() || text.back() != '\n') text += '\n';
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

int32_t CharDataComparator::compare(const CharData& a, const CharData& b) {
    // Both codes are at most 65535, so the difference cannot overflow.
    return static_cast<int32_t>(a.cc) - static_cast<int32_t>(b.cc);
}

int32_t CharDataComparator::compare(const jsem::Object& a, const jsem::Object& b) {
    const auto* p = dynamic_cast<const CharData*>(&a);
    const auto* q = dynamic_cast<const CharData*>(&b);
    // When neither operand is a CharData, the message names the first.
    if (!p || !q)
        throw jsem::TypeMismatch((p ? b : a).className() + " cannot be cast to zupkg.tk.Stdlib.CharData");
    return compare(*p, *q);
}

ZuCharPrinter::ZuCharPrinter(std::shared_ptr<ZuPixels> fontImage, int32_t fontStartX, int32_t fontStartY,
                             int32_t fontWidth, int32_t fontHeight, int32_t fontImageShrinkX,
                             int32_t fontImageShrinkY, std::vector<CharData> cells)
    : fontImage_(std::move(fontImage)), fontStartX_(fontStartX), fontStartY_(fontStartY),
      fontWidth_(fontWidth), fontHeight_(fontHeight), fontImageShrinkX_(fontImageShrinkX),
      fontImageShrinkY_(fontImageShrinkY), charData_(std::move(cells)) {
    if (!fontImage_) throw jsem::NullReference("no font image");
    // blankFontImage_ is still null during this lookup, so the fallback of getFontImageOf returns
    // null exactly when the table has no blank. Once construction succeeds, the fallback is a real
    // glyph.
    blankFontImage_ = getFontImageOf(u' ');
    if (!blankFontImage_) throw ZuStdlibException("Blank font is not found");
}

ZuCharPrinter::FontLayout ZuCharPrinter::layoutOf(int32_t type) {
    // The grid must fit the image: type 3 needs 14 columns of 31 (434 of 440) and 8 rows of 43
    // (344 of 360); type 2 starts at row 33 and needs 6 rows of 16, ending within 256.
    switch (type) {
    case 0:
        return {"fontImages/font.ZuPkgToBeJared.mi", 512, 48, 255, 0, 0, 16, 16, asciiCells(32)};
    case 1:
        return {"fontImages/part16-2.ZuPkgToBeJared.mi", 512, 195, 1, 0, 0, 32, 32, asciiCells(16)};
    case 2:
        return {"fontImages/76868.ZuPkgToBeJared.mi", 128, 256, 255, 0, 33, 8, 16, asciiCells(16)};
    case 3:
        return {"fontImages/ocr_font.ZuPkgToBeJared.mi", 440, 360, 1, 0, 0, 31, 43, ocrCells()};
    default:
        throw jsem::InvalidArgument("font type " + std::to_string(type));
    }
}

std::shared_ptr<ZuCharPrinter> ZuCharPrinter::createCharPrinter(int32_t type) {
    // Tested first so that an unknown type yields null here instead of the exception layoutOf
    // throws.
    if (type < 0 || type > 3) return nullptr;
    FontLayout layout = layoutOf(type);
    // The resource path keeps the folder of the resource name.
    const std::string path = RESOURCE_FOLDER + layout.resourceName.substr(layout.resourceName.find('/') + 1);
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) throw jsem::FileNotFound(path + " (no such resource)");
    const QByteArray bytes = file.readAll();
    jsem::MemoryInputStream in(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
    auto image = std::make_shared<ZuMappedImage>();
    image->readVoxels(in);
    return std::make_shared<ZuCharPrinter>(image, layout.fontStartX, layout.fontStartY, layout.fontWidth,
                                           layout.fontHeight, 0, 0, std::move(layout.cells));
}

std::shared_ptr<ZuCharPrinter::ZuPixels> ZuCharPrinter::glyphOf(const CharData& cell) const {
    // The end coordinates are the last pixels of the cell, hence the - 1, and the shrink is taken
    // off on both sides. In type 2, "A" is in column 1, row 2, which gives x 8 to 15 and y 65 to
    // 80.
    const int32_t xs = fontStartX_ + cell.cj * fontWidth_ + fontImageShrinkX_;
    const int32_t xe = fontStartX_ + (cell.cj + 1) * fontWidth_ - 1 - fontImageShrinkX_;
    const int32_t ys = fontStartY_ + cell.ci * fontHeight_ + fontImageShrinkY_;
    const int32_t ye = fontStartY_ + (cell.ci + 1) * fontHeight_ - 1 - fontImageShrinkY_;
    return std::make_shared<ZuCroppingPixels>(fontImage_, xs, ys, xe, ye);
}

std::shared_ptr<ZuCharPrinter::ZuPixels> ZuCharPrinter::getFontImageOf(char16_t c) const {
    for (const CharData& cell : charData_)
        if (cell.cc == c) return glyphOf(cell);
    return blankFontImage_;
}

void ZuCharPrinter::printGlyph(const ZuPixels& glyph, ZuVoxels& voxels, int64_t x, int64_t y, int32_t z,
                               int32_t value) const {
    // -value as the platform's 32-bit negation gives it.
    const int32_t background = static_cast<int32_t>(0u - static_cast<uint32_t>(value));
    for (int32_t j = 0; j < glyph.ysize(); ++j)
        for (int32_t i = 0; i < glyph.xsize(); ++i) {
            const int64_t tx = x + i, ty = y + j;
            // Checked before narrowing: a position beyond 32 bits would otherwise wrap and could
            // land back inside the image.
            if (tx < INT32_MIN || tx > INT32_MAX || ty < INT32_MIN || ty > INT32_MAX) continue;
            const auto px = static_cast<int32_t>(tx), py = static_cast<int32_t>(ty);
            if (!glyph.checkIndex(i, j) || !voxels.checkIndex(px, py, z)) continue;
            const bool ink = (glyph.getValue(i, j) & 0xff) != 0;
            // A value of 0 belongs to this branch and sets the ink pixels to 0. The two branches
            // write complementary pixels, so a glyph never changes both its ink and its
            // background.
            if (value >= 0) {
                if (ink) voxels.setValue(px, py, z, value);
            } else if (!ink) {
                voxels.setValue(px, py, z, background);
            }
        }
}

ZuCharPrinter::ZuVoxels& ZuCharPrinter::printChar(char16_t c, ZuVoxels& voxels, int32_t x, int32_t y,
                                                  int32_t z, int32_t value) const {
    printGlyph(*getFontImageOf(c), voxels, x, y, z, value);
    return voxels;
}

ZuCharPrinter::ZuVoxels& ZuCharPrinter::printString(std::string_view text, ZuVoxels& voxels, int32_t x,
                                                    int32_t y, int32_t z, int32_t value) const {
    // Cells are equal in size and share one shrink, so the blank's width serves for each glyph.
    const int64_t advance = blankFontImage_->xsize();
    // Kept in 64 bits so that a long text runs off the right edge instead of wrapping round to
    // negative positions.
    int64_t at = x;
    // A character above U+FFFF arrives as two units; the built-in tables hold neither, so it
    // prints as two blanks.
    for (char16_t unit : jsem::toUtf16(text)) {
        printGlyph(*getFontImageOf(unit), voxels, at, y, z, value);
        at += advance;
    }
    return voxels;
}

void ZuCharPrinter::expand() {
    try {
        auto in = ZuMappedImage::read(fund::voxels::Path("-"));
        // The old pixels keep their coordinates, so cell positions measured from the top left stay
        // valid in the larger image.
        ZuMappedImage out(in->xsize() + 10, in->ysize() + 10, 1, in->depth());
        for (int32_t y = 0; y < in->ysize(); ++y)
            for (int32_t x = 0; x < in->xsize(); ++x)
                out.setValue(x, y, in->getValue(x, y));
        ZuMappedImage::write(fund::voxels::Path("-"), out);
    } catch (const std::exception& failure) {
        // The failure ends here and is not rethrown, so the caller gets no sign of it.
        printTrace(failure);
    }
}

void ZuCharPrinter::main(const std::vector<std::string>& args) {
    try {
        if (args.empty()) throw jsem::IndexError("Index 0 out of bounds for length 0");
        auto printer = createCharPrinter(jsem::parseIntOrThrow(args[0]));
        // createCharPrinter reports an unknown number as null, which must be caught before the
        // printer is used.
        if (!printer) throw jsem::NullReference("no font of type " + args[0]);
        ZuMappedImage image(1024, 300, 3, Depth::BP32);
        // The lines start 50 rows apart, more than the tallest built-in cell of 43, so
        // neighbouring lines do not overlap.
        printer->printString("ABCDEFGHIJKLMNOPQRSTUVWXYZ", image, 10, 10, 0, 255);
        printer->printString("abcdefghijklmnopqrstuvwxyz", image, 10, 60, 0, 255);
        printer->printString("0123 4567 89", image, 10, 110, 1, 128);
        // The negative value sets the background to 200 and leaves the ink pixels untouched. These
        // 32 characters in type 1 cells, 32 wide, start at x 10 and would end at 1033, so the last
        // glyph is cut at column 1023.
        printer->printString("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~", image, 10, 160, 1, -200);
        printer->printString(jsem::numberText(3.14159), image, 10, 210, 2, 255);
        printer->printString(std::to_string(-12345), image, 300, 210, 2, -64);
        // Written only after all samples are drawn, so an earlier failure leaves no partial image
        // on standard output.
        ZuMappedImage::write(fund::voxels::Path("-"), image);
    } catch (const std::exception& failure) {
        printTrace(failure);
    }
}

} // namespace zupkg::tk::Stdlib

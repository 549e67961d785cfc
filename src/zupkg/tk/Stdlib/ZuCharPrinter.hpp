// The character printer: writes text into voxel images, each character from
// a glyph cell cut out of a font image (a grey image holding a grid of equal
// cells). Four font images are kept among the program's resources under
// ":/zupkg/tk/Stdlib/fontImages/"; createCharPrinter builds a printer for
// each by number. A glyph pixel is ink when the low 8 bits of its value are
// not zero.
//
// A printer is immutable after construction and may be shared by threads
// printing into different images.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jsem/Object.hpp"
#include "zupkg/tk/Stdlib/ZuStdlibException.hpp"

namespace zupkg::fund::pixels {
class ZuPixels;
}
namespace zupkg::fund::voxels {
class ZuVoxels;
}

namespace zupkg::tk::Stdlib {

// Which cell of the font image holds which character.
class CharData : public jsem::Object {
public:
    CharData(char16_t cc, int32_t cj, int32_t ci) : cc(cc), cj(cj), ci(ci) {}

    char16_t cc; // the character, a UTF-16 code unit
    int32_t cj;  // the cell column, from 0
    int32_t ci;  // the cell row, from 0
};

// Orders cell records by ascending character code. Lookups go by table
// order; nothing sorts with this.
class CharDataComparator {
public:
    static int32_t compare(const CharData& a, const CharData& b);
    // Both must be CharData records: a jsem::TypeMismatch otherwise.
    static int32_t compare(const jsem::Object& a, const jsem::Object& b);
};

class ZuCharPrinter {
public:
    using ZuPixels = fund::pixels::ZuPixels;
    using ZuVoxels = fund::voxels::ZuVoxels;

    // The cell table is a list of records, so the triples of character,
    // column and row cannot be of the wrong type or incomplete. A table
    // without the blank (code 32) is a ZuStdlibException "Blank font is not
    // found"; no font image a jsem::NullReference.
    ZuCharPrinter(std::shared_ptr<ZuPixels> fontImage, int32_t fontStartX, int32_t fontStartY,
                  int32_t fontWidth, int32_t fontHeight, int32_t fontImageShrinkX, int32_t fontImageShrinkY,
                  std::vector<CharData> cells);

    // The printer of font type 0 to 3, its image read anew from the
    // resources on every call; none for any other type. Reading failures
    // (a missing resource is a jsem::FileNotFound) pass to the caller.
    static std::shared_ptr<ZuCharPrinter> createCharPrinter(int32_t type);

    // Where the font images are kept, and each type's resource name, cell
    // grid and cell table: what the printer and the tool that draws the
    // images share. An unknown type is a jsem::InvalidArgument.
    static inline const std::string RESOURCE_FOLDER = ":/zupkg/tk/Stdlib/fontImages/";
    struct FontLayout {
        std::string resourceName; // "fontImages/..."
        int32_t xsize, ysize;     // of the whole image
        int32_t ink;              // the value of ink pixels
        int32_t fontStartX, fontStartY, fontWidth, fontHeight;
        std::vector<CharData> cells;
    };
    static FontLayout layoutOf(int32_t type);

    // A new window onto the cell of the first record for c, in table order;
    // the blank's glyph when none holds c.
    std::shared_ptr<ZuPixels> getFontImageOf(char16_t c) const;
    // The glyph with its top-left corner at (x, y) in slice z: with value >= 0
    // its ink is set to value; with value < 0 its background is set to
    // -value and the ink left as it is. Pixels outside the image are skipped.
    ZuVoxels& printChar(char16_t c, ZuVoxels& voxels, int32_t x, int32_t y, int32_t z, int32_t value) const;
    // Each UTF-16 unit of text in turn, x advancing by the blank's width; a
    // character without a cell prints as the blank and still advances.
    ZuVoxels& printString(std::string_view text, ZuVoxels& voxels, int32_t x, int32_t y, int32_t z,
                          int32_t value) const;

    const std::shared_ptr<ZuPixels>& fontImage() const { return fontImage_; }
    const std::vector<CharData>& charData() const { return charData_; }
    const std::shared_ptr<ZuPixels>& blankFontImage() const { return blankFontImage_; }

    // Enlarges an MI font image read from the standard input by 10 columns
    // and 10 rows of 0 at the right and bottom and writes it as MI to the
    // standard output; a failure is printed with its trace to standard error.
    static void expand();
    // Prints sample lines in the font type of the first argument into a
    // 1024 x 300 image of three 32-bit slices and writes it as MI to the
    // standard output; a failure is printed with its trace.
    static void main(const std::vector<std::string>& args);

private:
    std::shared_ptr<ZuPixels> glyphOf(const CharData& cell) const;
    void printGlyph(const ZuPixels& glyph, ZuVoxels& voxels, int64_t x, int64_t y, int32_t z,
                    int32_t value) const;

    std::shared_ptr<ZuPixels> fontImage_;
    int32_t fontStartX_;
    int32_t fontStartY_;
    int32_t fontWidth_;
    int32_t fontHeight_;
    int32_t fontImageShrinkX_;
    int32_t fontImageShrinkY_;
    std::vector<CharData> charData_;
    std::shared_ptr<ZuPixels> blankFontImage_;
};

} // namespace zupkg::tk::Stdlib

// Draws the four font images of the character printer with DejaVu Sans Mono:
// each character of a type's cell table is painted centred in its cell,
// anti-aliased, then thresholded to 0 and the type's ink value, and the
// images are written as one-slice BP16 MI files into the given folder, as
// printer0.mi to printer3.mi by type (the build stores each under the
// printer's resource name).
//
//   make_font_images src/zupkg/tk/Stdlib/fontImages
//
// The images are kept in the tree as the printer's resources; run this only
// to draw them anew.
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/tk/Stdlib/ZuCharPrinter.hpp"

namespace {

using zupkg::fund::mi::ZuMappedImage;
using zupkg::tk::Stdlib::ZuCharPrinter;

const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// One glyph painted on a canvas three cells high and two wide, its baseline
// and advance at fixed places, thresholded: ink where true.
struct Glyph {
    std::vector<std::vector<bool>> ink; // [y][x]
};

Glyph paint(const QFont& font, char16_t c, int width, int height) {
    const int cw = 2 * width, ch = 3 * height;
    QImage canvas(cw, ch, QImage::Format_Grayscale8);
    canvas.fill(0);
    QFontMetrics metrics(font);
    const QString text{QChar(c)};
    {
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText((cw - metrics.horizontalAdvance(text)) / 2, 2 * height, text);
    }
    // Half the brightest coverage, so thin marks (the full stop) keep ink.
    int brightest = 0;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            brightest = std::max(brightest, qGray(canvas.pixel(x, y)));
    const int threshold = std::max(1, std::min(128, (brightest + 1) / 2));
    Glyph g{std::vector<std::vector<bool>>(ch, std::vector<bool>(cw, false))};
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x)
            g.ink[y][x] = brightest > 0 && qGray(canvas.pixel(x, y)) >= threshold;
    return g;
}

struct Placed {
    std::vector<Glyph> glyphs;
    int dx, dy, pixelSize;
};

// The largest pixel size at which the ink of every glyph, on one common
// baseline, fits a cell; the union of the ink is centred in the cell.
Placed place(const QString& family, const ZuCharPrinter::FontLayout& layout) {
    const int w = layout.fontWidth, h = layout.fontHeight;
    for (int size = 2 * h; size > 3; --size) {
        QFont font(family);
        font.setPixelSize(size);
        Placed placed{{}, 0, 0, size};
        int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
        for (const auto& cell : layout.cells) {
            placed.glyphs.push_back(cell.cc == u' ' ? Glyph{} : paint(font, cell.cc, w, h));
            const Glyph& g = placed.glyphs.back();
            for (int y = 0; y < static_cast<int>(g.ink.size()); ++y)
                for (int x = 0; x < static_cast<int>(g.ink[y].size()); ++x)
                    if (g.ink[y][x]) {
                        x0 = std::min(x0, x), x1 = std::max(x1, x);
                        y0 = std::min(y0, y), y1 = std::max(y1, y);
                    }
        }
        if (x1 - x0 + 1 > w || y1 - y0 + 1 > h) continue;
        placed.dx = (w - (x1 - x0 + 1)) / 2 - x0;
        placed.dy = (h - (y1 - y0 + 1)) / 2 - y0;
        return placed;
    }
    throw std::runtime_error("no pixel size fits the cells");
}

int draw(int type, const std::filesystem::path& folder, const QString& family) {
    const ZuCharPrinter::FontLayout layout = ZuCharPrinter::layoutOf(type);
    ZuMappedImage image(layout.xsize, layout.ysize, 1, ZuMappedImage::Depth::BP16);
    const Placed placed = place(family, layout);
    for (size_t k = 0; k < layout.cells.size(); ++k) {
        const auto& cell = layout.cells[k];
        const Glyph& g = placed.glyphs[k];
        bool any = false;
        for (int y = 0; y < static_cast<int>(g.ink.size()); ++y)
            for (int x = 0; x < static_cast<int>(g.ink[y].size()); ++x) {
                if (!g.ink[y][x]) continue;
                any = true;
                image.setValue(layout.fontStartX + cell.cj * layout.fontWidth + x + placed.dx,
                               layout.fontStartY + cell.ci * layout.fontHeight + y + placed.dy, 0,
                               layout.ink);
            }
        if (!any && cell.cc != u' ') {
            std::fprintf(stderr, "type %d: no ink for character %d\n", type, static_cast<int>(cell.cc));
            return 1;
        }
    }
    const std::string name = "printer" + std::to_string(type) + ".mi";
    ZuMappedImage::write(zupkg::fund::voxels::Path((folder / name).string()), image);
    std::printf("%s: %d x %d, cells %d x %d, pixel size %d\n", name.c_str(), layout.xsize, layout.ysize,
                layout.fontWidth, layout.fontHeight, placed.pixelSize);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_font_images FOLDER\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int id = QFontDatabase::addApplicationFont(kFontFile);
    if (id < 0) {
        std::fprintf(stderr, "cannot load %s\n", kFontFile);
        return 1;
    }
    const QString family = QFontDatabase::applicationFontFamilies(id).value(0);
    try {
        for (int type = 0; type < 4; ++type)
            if (int status = draw(type, argv[1], family); status != 0) return status;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}

// The viewer window's refresh, print panel, window size, magnification,
// crop, and its control panel's bars and buttons.
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>

#include <cmath>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/tk/lumo/NormalizedColorValueSetter.hpp"
#include "zupkg/tk/lumo/Thresholder.hpp"
#include "zupkg/tk/lumo/ValueExtractor.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

using fund::debug::ZuDebug;
using fund::winv::ZuDirectDisplayValueSetter;
using fund::winv::ZuValueNormalizer;

namespace {

// Halves go towards positive infinity, whatever the sign: 2.5 gives 3 and -2.5 gives -2.
int32_t halfUp(double v) {
    return jsem::d2i(std::floor(v + 0.5));
}

// A bar set by the program, not by the user: no adjustment follows.
void setQuietly(QScrollBar* bar, int32_t v) {
    // The blocker holds back the bar's signals until the function returns, so printValue can move
    // the slice bar without starting another fixZ.
    const QSignalBlocker quiet(bar);
    bar->setValue(v);
}

} // namespace

// --- refresh ---

bool ZuLumoFrame::applyGreyBars() {
    // Bars act only on a setter that is a ZuValueNormalizer. For another kind the cast gives null,
    // nothing is written and the result is false.
    auto* normalizer = dynamic_cast<ZuValueNormalizer*>(area("display").getValueSetter().get());
    if (normalizer == nullptr) return false;
    // The normaliser may hold this very array: its values are taken first.
    const ZuRange held = normalizer->getMinMaxValues();
    // A copy of the values, not of the pointer: comparing through the pointer after the bars are
    // written could compare the array with itself.
    const std::optional<std::vector<int32_t>> before =
        held ? std::optional<std::vector<int32_t>>(*held) : std::nullopt;
    (*minMaxDisplay_)[0] = contrl->grgb[0]->contBar1->value();
    (*minMaxDisplay_)[1] = contrl->grgb[0]->contBar2->value();
    normalizer->setMinMaxValues(minMaxDisplay_);
    // True when the range moved. It is also true when the normaliser held no range before, since
    // an empty optional differs from any vector.
    return before != *minMaxDisplay_;
}

// Layers go on in a fixed order: slice values, marks, extracted values, threshold, cursor. Filling
// the buffers must come first, as it would paint over the rest, and the cursor comes last so that
// it stays on top.
void ZuLumoFrame::display(const ZuBBox2i& box) {
    ZuVoxelArea& a = area("display");
    // The grey range goes to the normaliser before the region is redrawn, so
    // that a moved grey bar shows at once.
    applyGreyBars();
    a.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(&box);
    if (markOn) {
        // A mark's value is its colour: drawn through a direct display setter.
        auto previous = a.setValueSetter(std::make_shared<ZuDirectDisplayValueSetter>());
        // A missing mark table makes drawMarks throw. Catching it here lets control reach the line
        // that restores the previous setter; otherwise later refreshes would keep showing raw
        // values as colours.
        try {
            drawMarks(box);
        } catch (const std::exception& e) {
            // Ends the marks of this refresh only.
            reportFailure(e);
        }
        a.setValueSetter(previous);
    }
    if (vextract) vextract->display(a, box);
    if (threshold) threshold->display(a, box);
    drawCursor();
}

// The cursor shows only on the slice it was set on. A position outside the volume is left out
// before any voxel is read.
void ZuLumoFrame::drawCursor() {
    if (!cursorOnPosition) return;
    ZuVoxelArea& a = area("the cursor");
    const auto [x, y, z] = *cursorOnPosition;
    if (z != a.currentZ() || !a.checkIndex(x, y, z)) return;
    const int32_t v = a.getValue(x, y, z);
    int32_t colour;
    if (a.depth() == Depth::BP32) {
        const int32_t r = (v & 0x800000) != 0 ? 0 : 255;
        const int32_t g = (v & 0x80) != 0 ? 0 : 255;
        const int32_t b = (v & 0x8000) != 0 ? 0 : 255;
        colour = r | g << 8 | b << 16;
    } else {
        // The sum is taken in 64 bits because two large int32 limits could overflow. With a range
        // of 0 to 255 the middle is 127, so a voxel of 100 gets a cursor of 255 and one of 200
        // gets 0.
        const int64_t middle = (int64_t{(*valueRange)[0]} + (*valueRange)[1]) / 2;
        colour = v <= middle ? (*valueRange)[1] : (*valueRange)[0];
    }
    // Four arms at distances 2 to 4, the centre left open.
    for (int32_t d = 2; d <= 4; ++d) {
        // One point on each arm for this distance, twelve in all. Each is tested on its own, so
        // near an edge the arms that still fit are drawn.
        const int32_t points[4][2] = {{x - d, y}, {x + d, y}, {x, y - d}, {x, y + d}};
        for (const auto& p : points) {
            if (a.checkIndex(p[0], p[1], z)) a.setValue(p[0], p[1], colour);
        }
    }
}

void ZuLumoFrame::flush() {
    flush(*area("flush").getClipBox());
}

void ZuLumoFrame::flush(const ZuBBox2i& box) {
    // A playback thread fills the frame under this lock.
    const std::lock_guard<std::recursive_mutex> hold(*lock_);
    display(box);
    area("flush").flushQuickly(box);
}

// Moves this window alone; the fixZ overloads decide which windows get the call. The panel is
// updated at once even when the redraw is put off.
void ZuLumoFrame::fixZOwn(int32_t z, bool drawNow) {
    area("fixZ").fixZ(z);
    printValue();
    if (drawNow)
        flush();
    else
        redrawSoon();
}

void ZuLumoFrame::fixZ(int32_t z) {
    fixZ(z, true);
}

void ZuLumoFrame::fixZ(int32_t z, bool drawNow) {
    if (!isSynchronized()) {
        fixZOwn(z, drawNow);
        return;
    }
    // This window gets no call of its own: it is reached as a member of the group, like the
    // others. Null members are skipped.
    for (int32_t i = frameGroup->size() - 1; i >= 0; --i) {
        ZuLumoFrame* w = memberAt(i);
        // fixZOwn, not fixZ: a synchronised member would otherwise start the same round over the
        // group again.
        if (w != nullptr && w->isSynchronized()) w->fixZOwn(z, drawNow);
    }
}

void ZuLumoFrame::redrawSoon() {
    // A zero timer fires once the events already queued are handled: the
    // steps of a burst share one refresh of the slice they end on.
    if (redraw_ == nullptr) {
        // Made on first use and owned by the window, which deletes it, so no callback reaches a
        // destroyed window.
        redraw_ = new QTimer(this);
        redraw_->setSingleShot(true);
        redraw_->setInterval(0);
        QObject::connect(redraw_, &QTimer::timeout, this, [this] { guarded([&] { flush(); }); });
    }
    // A timer already waiting is left alone, and its flush will draw whatever slice is current by
    // then.
    if (!redraw_->isActive()) redraw_->start();
}

// --- print panel ---

void ZuLumoFrame::printValue() {
    // Reads the frame a playback thread fills under this lock.
    const std::lock_guard<std::recursive_mutex> hold(*lock_);
    ZuVoxelArea& a = area("printValue");
    const int32_t z = a.currentZ();
    std::string prefix;
    // The last mouse position is used unless a cursor is set; the cursor then takes its place and
    // the text starts with an asterisk.
    int32_t x = mouseMovedX, y = mouseMovedY;
    if (cursorOnPosition) {
        prefix = "*";
        x = (*cursorOnPosition)[0];
        y = (*cursorOnPosition)[1];
    }
    // Outside the slice the label keeps its former text, while the slice number and bar titles
    // below are still updated.
    if (a.checkIndex(x, y, z)) {
        const int32_t v = a.getValue(x, y, z);
        std::string text =
            prefix + "(" + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z) + ")= ";
        // The type is a counter that only its remainder gives meaning to: 1 shows colour parts, 2
        // the integer, 3 the float, 0 no value. For type 1, a voxel of 0x030201 reads r1, g2, b3.
        switch (pixelValuePrintingType % 4) {
        case 1:
            text += "r" + std::to_string(v & 0xff) + ", g" + std::to_string((v >> 8) & 0xff) + ", b" +
                    std::to_string((v >> 16) & 0xff);
            break;
        case 2:
            text += std::to_string(v);
            break;
        case 3:
            text += "f" + jsem::numberText(static_cast<float>(a.getDoubleValue(x, y, z)));
            break;
        default:
            break;
        }
        pvprint->setText(QString::fromStdString(text));
    }
    contrl->zPrint->setText(QStringLiteral("z=") + QString::number(z));
    // The bar follows the slice quietly, since a signal from it would come back through
    // adjustmentValueChanged to fixZ.
    setQuietly(contrl->zPosition, z);
    for (LMBrightController* band : contrl->grgb) {
        band->titleLbl->setText(QStringLiteral("=") + QString::number(band->contBar1->value()) +
                                QStringLiteral(",") + QString::number(band->contBar2->value()));
    }
    if (markMI != nullptr) markMI->setText(markOn ? QStringLiteral("markOn") : QStringLiteral("markOff"));
}

void ZuLumoFrame::relayoutPrintPanel() {
    std::vector<QLabel*> labels;
    if (imageNamePrintingType % 2 != 0) {
        inprint->setText(QString::fromStdString(imageName));
        labels.push_back(inprint);
    }
    if (pixelValuePrintingType % 4 != 0) labels.push_back(pvprint);
    auto* grid = static_cast<QGridLayout*>(printPanel->layout());
    // Both labels leave the grid before the wanted ones are added again, so rows are numbered from
    // 0 without gaps: with the image name off, the pixel value moves up to row 0.
    grid->removeWidget(inprint);
    grid->removeWidget(pvprint);
    inprint->hide();
    pvprint->hide();
    if (labels.empty()) {
        printPanel->hide();
        return;
    }
    for (size_t i = 0; i < labels.size(); ++i) {
        grid->addWidget(labels[i], static_cast<int>(i), 0);
        labels[i]->show();
    }
    printPanel->show();
    grid->invalidate();
}

// --- window size ---

void ZuLumoFrame::setVisibility(int32_t width, int32_t height, bool keepOnScreen) {
    ZuVoxelArea& a = area("setVisibility");
    // A negative width or height asks for the slice's own size, one screen pixel for each voxel.
    if (width < 0 || height < 0) {
        width = a.xsize();
        height = a.ysize();
    }
    if (keepOnScreen && width > 0 && height > 0) {
        // The shorter side is kept at 50 or more and the longer at half the screen, with the ratio
        // held. On a 1920 x 1080 screen, 3000 x 1000 becomes 960 x 320, and 30 x 20 becomes 75 x
        // 50.
        const double r = static_cast<double>(height) / width;
        QScreen* s = screen();
        if (s == nullptr) s = QGuiApplication::primaryScreen();
        const QSize screenSize = s != nullptr ? s->size() : QSize(0, 0);
        if (width < height) {
            if (width >= 50 && height > screenSize.height() * 0.5) {
                height = halfUp(screenSize.height() * 0.5);
                width = halfUp(height / r);
            } else if (width < 50) {
                width = 50;
                height = halfUp(r * 50);
            }
        } else {
            if (height >= 50 && width > screenSize.width() * 0.5) {
                width = halfUp(screenSize.width() * 0.5);
                height = halfUp(width * r);
            } else if (height < 50) {
                height = 50;
                width = halfUp(50 / r);
            }
        }
    }
    // Sides of zero, as a tiny magnification can give, are raised to 1.
    a.setFixedSize(std::max(width, 1), std::max(height, 1));
    adjustSize();
    show();
}

void ZuLumoFrame::magnifyVoxelAreaLocal(double factor) {
    const std::lock_guard<std::recursive_mutex> hold(*lock_);
    const QSize s = area("magnify").size();
    // No screen limits apply here. Each step rounds, so steps do not undo each other exactly: 101
    // halved gives 51, and doubled again 102.
    setVisibility(halfUp(s.width() * factor), halfUp(s.height() * factor), false);
}

void ZuLumoFrame::magnifyVoxelArea(double factor) {
    if (!isSynchronized()) {
        magnifyVoxelAreaLocal(factor);
        return;
    }
    for (int32_t i = frameGroup->size() - 1; i >= 0; --i) {
        ZuLumoFrame* w = memberAt(i);
        if (w != nullptr && w->isSynchronized()) w->magnifyVoxelAreaLocal(factor);
    }
}

// --- clip box ---

void ZuLumoFrame::uncropLocal() {
    ZuVoxelArea& a = area("uncrop");
    // The box is inclusive, hence the size less one. It is built from this window's own slice.
    uncropLocal(std::make_shared<ZuBBox2i>(0, 0, a.xsize() - 1, a.ysize() - 1));
}

void ZuLumoFrame::uncropLocal(std::shared_ptr<ZuBBox2i> box) {
    area("uncrop").setClipBox(std::move(box));
    // Fixing the slice it is already on updates the panel and redraws with the new box.
    fixZOwn(currentZ(), true);
}

void ZuLumoFrame::moveROI(ZuVoxelArea& area, int32_t x, int32_t y) {
    // A reference into the area's own box: both axes are changed in place, with no new box set.
    ZuBBox2i& b = *area.getClipBox();
    // Centres one axis on c, or pushes it against the edge it would cross. For 0 to 10 in a size
    // of 100, c = 20 gives 15 to 25, c = 3 gives 0 to 10 and c = 97 gives 89 to 99.
    auto axis = [](int32_t& lo, int32_t& hi, int32_t c, int32_t size) {
        const int32_t w = hi - lo;
        const int32_t h = (w + 1) / 2;
        if (c - h < 0) {
            lo = 0;
            hi = w;
        } else if (c + h < size) {
            lo = c - h;
            hi = c + h;
        } else {
            lo = size - (w + 1);
            hi = size - 1;
        }
    };
    axis(b.x0, b.x1, x, area.xsize());
    axis(b.y0, b.y1, y, area.ysize());
}

void ZuLumoFrame::dilationClipBox(ZuBBox2i& box, int32_t d, const fund::voxels::ZuConstVoxels& image) {
    // Sums are 64-bit so that a large d cannot overflow. The box grows on all four sides or not at
    // all: one starting at x 2 with d = 3 would reach -1 and stays as it was.
    const int64_t x0 = int64_t{box.x0} - d, y0 = int64_t{box.y0} - d;
    const int64_t x1 = int64_t{box.x1} + d, y1 = int64_t{box.y1} + d;
    if (x0 >= 0 && x1 < image.xsize() && y0 >= 0 && y1 < image.ysize())
        box = ZuBBox2i(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                       static_cast<int32_t>(y1));
}

std::shared_ptr<fund::mi::ZuMappedImage> ZuLumoFrame::cropSlice(Depth depth) const {
    const ZuVoxelArea& a = area("cropSlice");
    // The box is used as it stands, so it must be ordered and inside the slice. Voxel values are
    // copied, not display colours, and its corner lands at 0, 0.
    const ZuBBox2i b = *a.getClipBox();
    auto out = std::make_shared<fund::mi::ZuMappedImage>(b.x1 - b.x0 + 1, b.y1 - b.y0 + 1, 1, depth);
    const int32_t z = a.currentZ();
    for (int32_t y = b.y0; y <= b.y1; ++y)
        for (int32_t x = b.x0; x <= b.x1; ++x)
            out->setValue(x - b.x0, y - b.y0, 0, a.getValue(x, y, z));
    return out;
}

// --- control panel ---

void ZuLumoFrame::adjustmentValueChanged(QObject* source) {
    if (source == contrl->zPosition) {
        fixZ(contrl->zPosition->value());
        return;
    }
    // The bar values are not passed on here: the flush reads them itself through applyGreyBars.
    if (source == contrl->grgb[0]->contBar1 || source == contrl->grgb[0]->contBar2) {
        printValue();
        flush();
        return;
    }
    for (size_t band = 1; band < contrl->grgb.size(); ++band) {
        if (source != contrl->grgb[band]->contBar1 && source != contrl->grgb[band]->contBar2) continue;
        auto* colour = dynamic_cast<NormalizedColorValueSetter*>(area("a colour bar").getValueSetter().get());
        if (colour == nullptr)
            throw jsem::TypeMismatch(
                "A colour contrast bar moved while the display is not colour-normalised");
        // Whichever colour bar moved, all three ranges are read again. Band 0 is the grey one, so
        // colour i belongs to band i + 1.
        for (size_t i = 0; i < colour->rgbMin.size(); ++i) {
            colour->rgbMin[i] = contrl->grgb[i + 1]->contBar1->value();
            colour->rgbMax[i] = contrl->grgb[i + 1]->contBar2->value();
        }
        printValue();
        flush();
        return;
    }
    if (source == contrl->roiBar) {
        printValue();
        flush();
        contrl->setROILabel();
    }
}

void ZuLumoFrame::actionPerformed(QObject* source) {
    // The window stays usable whatever the command did before it failed.
    guarded([&] { do_actionPerformed(source); });
}

void ZuLumoFrame::uncrop() {
    ZuVoxelArea& a = area("uncrop");
    // One box from this window's slice size goes to every synchronised window, whereas uncropMenu
    // lets each build its own.
    auto box = std::make_shared<ZuBBox2i>(0, 0, a.xsize() - 1, a.ysize() - 1);
    if (!isSynchronized()) {
        uncropLocal(box);
        return;
    }
    for (int32_t i = 0; i < frameGroup->size(); ++i) {
        ZuLumoFrame* w = memberAt(i);
        if (w != nullptr && w->isSynchronized()) w->uncropLocal(box);
    }
}

void ZuLumoFrame::regionOfInterest() {
    ZuVoxelArea& a = area("region of interest");
    const int32_t s = contrl->roiBar->value();
    const int32_t h = s / 2;
    // The square starts half its side before the click and is cut at the slice's far edge. With s
    // = 64 and xsize 128, a click at 100 gives 68 to 127, one at 10 gives 0 to 63.
    const int32_t x0 = std::max(0, mouseClickedX - h), y0 = std::max(0, mouseClickedY - h);
    auto box = std::make_shared<ZuBBox2i>(x0, y0, std::min(a.xsize() - 1, x0 + s - 1),
                                          std::min(a.ysize() - 1, y0 + s - 1));
    if (!isSynchronized()) {
        a.setClipBox(box);
        return;
    }
    for (int32_t i = 0; i < frameGroup->size(); ++i) {
        ZuLumoFrame* w = memberAt(i);
        if (w != nullptr && w->isSynchronized() && w->varea != nullptr) w->varea->setClipBox(box);
    }
}

void ZuLumoFrame::selectBand(const std::string& label) {
    contrl->setGRGBToBasePanel(label);
    ZuVoxelArea& a = area("the band selector");
    if (label == LMController::grgbLabel[0]) {
        if (savedColorSetter) a.setValueSetter(savedColorSetter);
    } else {
        // Saved only the first time, so going from one colour band to another does not replace the
        // setter that the first label brings back.
        if (!savedColorSetter) savedColorSetter = a.getValueSetter();
        auto colour = std::make_shared<NormalizedColorValueSetter>();
        for (size_t i = 0; i < 3; ++i) {
            colour->rgbMin[i] = contrl->grgb[i + 1]->contBar1->value();
            colour->rgbMax[i] = contrl->grgb[i + 1]->contBar2->value();
        }
        a.setValueSetter(colour);
        flush();
    }
    adjustSize();
}

void ZuLumoFrame::inverse() {
    for (LMBrightController* band : contrl->grgb) {
        const int64_t m = band->contBar1->modelMinimum();
        const int64_t top = band->contBar1->modelMaximum();
        for (LMScrollbar* bar : {band->contBar1, band->contBar2}) {
            // Mirrors the value within the bar's range, in 64 bits against overflow. With limits 0
            // and 256, a pair of 10 and 200 becomes 245 and 55: the lower limit now lies above the
            // upper, and a second call restores both.
            const int64_t v = m + top - 1 - bar->value();
            setQuietly(bar, static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)));
        }
    }
    // The bars moved quietly, so a colour setter has not heard of it; selecting a colour band
    // builds one from the new values. Grey values are picked up by the flush.
    if (area("inverse").depth() == Depth::BP32) selectBand(LMController::grgbLabel[1]);
    flush();
}

} // namespace zupkg::tk::lumo

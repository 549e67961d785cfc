// The display area.
#include "zupkg/fund/winv/ZuVoxelArea.hpp"

#include <QMetaObject>
#include <QPaintEvent>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "jsem/Arith.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryBudget.hpp"
#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"

namespace zupkg::fund::winv {

using voxels::ZuVoxelMacro;

namespace {

// Our packing (red low) to the toolkit's 0xAARRGGBB, opaque.
inline uint32_t toToolkit(uint32_t c) {
    // Red and blue trade places, green stays, and the top byte of c is dropped for a full alpha:
    // 0x00112233 (red 0x33, green 0x22, blue 0x11) becomes 0xff332211.
    return 0xff000000u | (c & 0xffu) << 16 | (c & 0xff00u) | (c >> 16 & 0xffu);
}

// The display buffer and its shadow image, one 32-bit colour a pixel each,
// checked against the memory budget before either is made: the volume's
// sizes may be a file's claim.
void checkDisplayBudget(const ZuConstVoxels& v) {
    // Both buffers are counted together, 8 bytes a pixel: a 512 x 512 slice asks the budget for
    // 2097152 bytes.
    const int64_t xs = v.xsize(), ys = v.ysize();
    jsem::MemoryBudget::check("a display of " + std::to_string(xs) + " x " + std::to_string(ys) + " pixels",
                              jsem::MemoryBudget::product({xs, ys, 2 * int64_t{sizeof(uint32_t)}}));
}

// The storage the setters' bulk fills read: the volume's own, or the whole
// storage a view reads as stored (the universal image, as a viewer opens a
// file, over the image it forwards every value to).
std::optional<ZuConstVoxels::Direct> storageOf(const ZuConstVoxels& v) {
    const auto view = v.directView();
    // The setters get the storage alone, without the view's offset or its unsigned flag, so a view
    // with either would lose that information here and must take another way.
    if (!view || view->unsignedValues || view->x0 != 0 || view->y0 != 0 || view->z0 != 0) return std::nullopt;
    const ZuConstVoxels::Direct& d = view->storage;
    // A view smaller than its storage is turned away too, even when it starts at the origin.
    if (view->xsize != d.xsize || view->ysize != d.ysize || view->zsize != d.zsize) return std::nullopt;
    return d;
}

// A refresh of an 8- or 16-bit view that the setter's own bulk fill cannot
// take (unsigned values, a box cut from its storage), through the setter's
// promise of the colour its setValue writes for each value; false (nothing
// written) where it cannot.
bool fillThroughColours(ZuVoxelArea& area, const ZuConstVoxels& v, const ZuValueSetter& setter, int32_t z,
                        int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // The view has to describe a slice of exactly the display buffer's length. The table fill then
    // asks the setter for colours by value through the lambda, with the slice z fixed.
    const auto view = v.directView();
    if (!view ||
        area.displayBuffer().size() != static_cast<size_t>(view->xsize) * static_cast<size_t>(view->ysize))
        return false;
    return fillDisplayThroughTable(area, *view, z, x0, y0, x1, y1,
                                   [&](int32_t value) { return setter.displayColourOf(area, z, value); });
}

// Base-class argument of the constructors: a widget made off the GUI thread
// would show nothing (Qt refuses to parent it), so it is refused first.
QWidget* parentOnGuiThread(QWidget* parent) {
    // The call sits in the argument of the QWidget base constructor, so it runs before any part of
    // the widget exists.
    sframe::ZuSimpleFrame::prepareGui();
    return parent;
}
} // namespace

// Volume, setter and clip box all stay null here, so members that go through mem() throw until a
// set-up succeeds, while painting does nothing.
ZuVoxelArea::ZuVoxelArea(QWidget* parent) : QWidget(parentOnGuiThread(parent)) {
    // Qt no longer erases the background before each paint event, which avoids flicker when the
    // image is redrawn.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// QSize() is invalid, which makeLocal reads as a request for one area pixel a voxel.
ZuVoxelArea::ZuVoxelArea(Volume v, QWidget* parent)
    : ZuVoxelArea(std::move(v), nullptr, nullptr, nullptr, QSize(), parent) {}

ZuVoxelArea::ZuVoxelArea(Volume v, Setter vs, QWidget* parent)
    : ZuVoxelArea(std::move(v), std::move(vs), nullptr, nullptr, QSize(), parent) {}

ZuVoxelArea::ZuVoxelArea(Volume v, QSize d, QWidget* parent)
    : ZuVoxelArea(std::move(v), nullptr, nullptr, nullptr, d, parent) {}

ZuVoxelArea::ZuVoxelArea(Volume v, Setter vs, ColorModel cm, ClipBox box, QSize d, QWidget* parent)
    : QWidget(parentOnGuiThread(parent)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    makeLocal(std::move(v), std::move(vs), std::move(cm), std::move(box), d);
}

ZuVoxelArea::~ZuVoxelArea() = default;

ZuVoxelArea::Setter ZuVoxelArea::defaultValueSetter(const ZuConstVoxels& v) {
    if (v.depth() == Depth::BP32) return std::make_shared<ZuDirectDisplayValueSetter>();
    return std::make_shared<ZuNormalizedGrayDisplayValueSetter>(ZuValueNormalizerImpl::obtainMinMaxValues(v));
}

// The pointer has an empty owner but a non-null address: it deletes nothing, passes the null test
// in makeLocal, and can be compared there with the macro's own model by address.
ZuVoxelArea::ColorModel ZuVoxelArea::defaultColorModel() {
    // The macro's model lives for the process: share it without owning it.
    static const ColorModel model(std::shared_ptr<const ZuColorModel>(),
                                  &ZuVoxelMacro::getDefaultColorModel());
    return model;
}

// The constructors that take a volume and the makeVoxels forms that are not refused all end here.
// The order is fixed: check, choose defaults, allocate, replace the members, then fill the display
// from the new volume.
void ZuVoxelArea::makeLocal(Volume v, Setter vs, ColorModel cm, ClipBox box, QSize d) {
    if (!v) throw jsem::NullReference("A display area needs a volume to show");
    checkDisplayBudget(*v);
    // The default setter for depths other than BP32 is built from the volume's minimum and
    // maximum, so it is made only when the caller gave none.
    Setter setter = vs ? std::move(vs) : defaultValueSetter(*v);
    ColorModel model = cm ? std::move(cm) : defaultColorModel();
    const int32_t xs = v->xsize();
    const int32_t ys = v->ysize();
    // Negative sizes must stop here, because the cast to size_t below would turn them into
    // enormous counts.
    if (xs < 0 || ys < 0)
        throw jsem::NegativeSize("A display area cannot show a volume of " + std::to_string(xs) + " x " +
                                 std::to_string(ys));
    // Corners are inclusive: a 4 x 3 slice gets (0, 0)-(3, 2). A slice of width 0 gets x1 = -1, an
    // extent of zero that paint skips. A box that was passed in is shared, so its owner's later
    // changes show up here.
    ClipBox clip = box ? std::move(box) : std::make_shared<ZuBBox2i>(0, 0, xs - 1, ys - 1);
    // QSize counts a zero width or height as valid, hence the extra tests: both sides must be
    // positive, or the volume's own size is used.
    const QSize size = d.isValid() && d.width() > 0 && d.height() > 0 ? d : QSize(xs, ys);
    // Every allocation is made before anything is replaced, so a failure
    // leaves the area as it was.
    std::vector<uint32_t> buffer;
    QImage shadow;
    try {
        buffer.assign(static_cast<size_t>(xs) * static_cast<size_t>(ys), 0u);
        // A QImage with a zero side is a null image and would look like a failed allocation below,
        // so an empty slice gets one placeholder pixel.
        shadow = QImage(std::max(xs, 1), std::max(ys, 1), QImage::Format_RGB32);
    } catch (const std::bad_alloc&) {
        // Refused by the system though within the budget: the same failure.
        shadow = QImage();
    }
    // QImage reports a failed allocation by being null rather than by throwing, so this one test
    // covers both the image and the caught exception.
    if (shadow.isNull())
        throw jsem::OutOfMemoryError("No room for a display image of " + std::to_string(xs) + " x " +
                                     std::to_string(ys));
    // Pixels that toShadow does not reach, such as the placeholder of an empty slice, stay opaque
    // black.
    shadow.fill(0xff000000u);

    // The new state goes in as a whole: volume, setter and clip box become non-null together,
    // which is what lets mem() vouch for all three later.
    valueSetter = std::move(setter);
    colorModel = model;
    clipBox = std::move(clip);
    areaSize = size;
    memBuffer = std::move(v);
    dispBuffer = std::move(buffer);
    image = std::move(shadow);
    // The shadow keeps its own reference to the model, so setColorModel cannot change how existing
    // pixels are converted.
    imageModel = model;
    // With the default model toShadow can reorder the bytes inline instead of calling getRGB for
    // each pixel.
    imageModelIsDefault = model.get() == &ZuVoxelMacro::getDefaultColorModel();
    // A slice number left from an earlier volume could lie beyond the new one.
    currZ = 0;
    resize(areaSize);
    // Tells a surrounding layout that sizeHint() has changed.
    updateGeometry();
    // The setter receives this area and works through its buffers, so the fill must follow the
    // assignments above. Pixels outside a smaller clip box keep the value 0 until a later refresh
    // covers them.
    setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(clipBox.get());
    // Nothing is pushed, but the first paint draws the filled buffer.
    toShadow(0, 0, xs - 1, ys - 1);
}

void ZuVoxelArea::makeVoxels(Volume v, Setter vs, ColorModel cm, ClipBox box, QSize d) {
    makeLocal(std::move(v), std::move(vs), std::move(cm), std::move(box), d);
}

void ZuVoxelArea::makeVoxels(const ZuConstVoxels& src) {
    makeVoxels(src, nullptr);
}

// The copy cuts the tie to src: later changes to src do not reach the area. It is complete before
// makeLocal replaces anything, so src may be the volume shown at present.
void ZuVoxelArea::makeVoxels(const ZuConstVoxels& src, Setter vs) {
    auto copy =
        std::make_shared<voxels::ZuMemoryVoxelBufferm>(src.xsize(), src.ysize(), src.zsize(), src.depth());
    // getValue into setValue: integer values, a double source keeps its integer parts.
    ZuVoxelMacro::copyVoxels(src, *copy);
    makeLocal(std::move(copy), std::move(vs), nullptr, nullptr, QSize());
}

// This is also the guard for valueSetter and clipBox: a set-up makes them non-null along with the
// volume, their setters refuse null, and clear() drops them together. Members therefore call it
// before dereferencing either, even when they ignore the result.
ZuVoxels& ZuVoxelArea::mem(const char* what) const {
    if (!memBuffer) throw jsem::NullReference(std::string("The display area holds no image: ") + what);
    return *memBuffer;
}

// The reference is to the member itself and reads null after clear(); a caller that must keep the
// volume copies the pointer.
const ZuVoxelArea::Volume& ZuVoxelArea::volume() const {
    mem("volume");
    return memBuffer;
}

void ZuVoxelArea::setDisplayValue(int32_t x, int32_t y, int32_t c) {
    // The sum is formed in 64 bits so that it cannot overflow. An x outside the row lands in a
    // neighbouring one: with a width of 10, (12, 1) gives index 22, the pixel (2, 2).
    const int64_t i = static_cast<int64_t>(x) + static_cast<int64_t>(y) * mem("setDisplayValue").xsize();
    if (i < 0 || i >= static_cast<int64_t>(dispBuffer.size()))
        throw jsem::IndexError("Display index " + std::to_string(i) + " (x " + std::to_string(x) + ", y " +
                               std::to_string(y) + ") out of bounds for length " +
                               std::to_string(dispBuffer.size()));
    dispBuffer[static_cast<size_t>(i)] = static_cast<uint32_t>(c);
}

int32_t ZuVoxelArea::getDisplayValue(int32_t x, int32_t y) const {
    const int64_t i = static_cast<int64_t>(x) + static_cast<int64_t>(y) * mem("getDisplayValue").xsize();
    if (i < 0 || i >= static_cast<int64_t>(dispBuffer.size()))
        throw jsem::IndexError("Display index " + std::to_string(i) + " (x " + std::to_string(x) + ", y " +
                               std::to_string(y) + ") out of bounds for length " +
                               std::to_string(dispBuffer.size()));
    // The cast returns the same 32 bits, so a colour with its top bit set comes back negative.
    return static_cast<int32_t>(dispBuffer[static_cast<size_t>(i)]);
}

void ZuVoxelArea::setMemoryValue(int32_t x, int32_t y, int32_t z, int32_t v) {
    // Only the volume changes; the displayed colour stays as it was until the setter is run over
    // this point again.
    mem("setMemoryValue").setValue(x, y, z, v);
}

int32_t ZuVoxelArea::getMemoryValue(int32_t x, int32_t y, int32_t z) const {
    return mem("getMemoryValue").getValue(x, y, z);
}

void ZuVoxelArea::setValue(int32_t x, int32_t y, int32_t z, int32_t v) {
    // Called for its check alone: in an empty area valueSetter is null as well.
    mem("setValue");
    valueSetter->setValue(*this, x, y, z, v);
}

void ZuVoxelArea::setValue(int32_t x, int32_t y, int32_t v) {
    setValue(x, y, currZ, v);
}

void ZuVoxelArea::setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(const ZuBBox2i* box) {
    ZuVoxels& v = mem("refresh");
    const int32_t xs = v.xsize(), ys = v.ysize();
    int32_t x0 = 0, y0 = 0, x1 = xs - 1, y1 = ys - 1;
    if (box != nullptr) {
        x0 = box->x0;
        y0 = box->y0;
        x1 = box->x1;
        y1 = box->y1;
    }
    const int32_t z = currZ;
    // Points outside the volume are skipped: cut the box to it, which
    // leaves exactly the points whose index test holds.
    if (z < 0 || z >= v.zsize()) return;
    // On a 4 x 4 slice a box of (-2, 1)-(5, 9) is cut to (0, 1)-(3, 3).
    const int32_t cx0 = std::max(x0, 0), cy0 = std::max(y0, 0);
    const int32_t cx1 = std::min(x1, xs - 1), cy1 = std::min(y1, ys - 1);
    // A reversed box counts as empty here, although paint shows one mirrored; its pixels have to
    // be filled through a box in normal order or a null one.
    if (cx0 > cx1 || cy0 > cy1) return;
    // Three ways are tried from bulk to single points: the setter's own fill over the whole
    // storage, then a fill by colour table, then the loop. A result of false passes the same
    // rectangle on to the next.
    if (auto direct = storageOf(v))
        if (valueSetter->setValues(*this, *direct, z, cx0, cy0, cx1, cy1)) return;
    if (fillThroughColours(*this, v, *valueSetter, z, cx0, cy0, cx1, cy1)) return;
    ZuValueSetter& setter = *valueSetter;
    for (int32_t y = cy0; y <= cy1; ++y)
        for (int32_t x = cx0; x <= cx1; ++x)
            if (v.checkIndex(x, y, z)) setter.setValue(*this, x, y, z, v.getValue(x, y, z));
}

void ZuVoxelArea::setValuesFrom(const ZuConstVoxels& src, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                int32_t z0, int32_t z1) {
    ZuVoxels& v = mem("setValuesFrom");
    const auto direct = src.directVoxels();
    // The bulk fill needs the same row width and height in both images, and a box inside both,
    // because the setter is given one set of coordinates for source and display.
    const bool bulk = direct && direct->depth != Depth::BPU && direct->xsize == v.xsize() &&
                      direct->ysize == v.ysize() && x0 >= 0 && y0 >= 0 && z0 >= 0 && x1 < v.xsize() &&
                      y1 < v.ysize() && z1 < v.zsize() && z1 < direct->zsize;
    for (int32_t z = z0; z <= z1; ++z) {
        // The setter may decline any single slice, which then goes through the loop below. An
        // empty x or y range is kept away from it and leaves the loop with nothing to do.
        if (bulk && x0 <= x1 && y0 <= y1 && valueSetter->setValues(*this, *direct, z, x0, y0, x1, y1))
            continue;
        // Unlike the refresh, nothing is cut to the volume here: the coordinates reach src and the
        // setter just as the caller gave them.
        ZuValueSetter& setter = *valueSetter;
        for (int32_t y = y0; y <= y1; ++y)
            for (int32_t x = x0; x <= x1; ++x)
                setter.setValue(*this, x, y, z, src.getValue(x, y, z));
    }
}

// Expects a volume to be present: makeLocal calls it after storing one, flushQuickly after mem().
void ZuVoxelArea::toShadow(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t xs = memBuffer->xsize(), ys = memBuffer->ysize();
    const int32_t cx0 = std::max(x0, 0), cy0 = std::max(y0, 0);
    // The image is wider than the slice when the slice is empty: xs = 0 gives cx1 = -1 and the
    // loop does not run.
    const int32_t cx1 = std::min(x1, std::min(xs, image.width()) - 1);
    const int32_t cy1 = std::min(y1, std::min(ys, image.height()) - 1);
    for (int32_t y = cy0; y <= cy1; ++y) {
        // Display rows lie exactly xs values apart, whereas the start of an image row has to come
        // from scanLine, since QImage sets its own row stride.
        const uint32_t* from = dispBuffer.data() + static_cast<size_t>(y) * static_cast<size_t>(xs);
        auto* to = reinterpret_cast<uint32_t*>(image.scanLine(y));
        if (imageModelIsDefault) {
            for (int32_t x = cx0; x <= cx1; ++x)
                to[x] = toToolkit(from[x]);
        } else {
            // The stored colour goes through the model's getRGB, and the alpha byte is forced to
            // 0xff as Format_RGB32 expects.
            for (int32_t x = cx0; x <= cx1; ++x)
                to[x] =
                    0xff000000u | static_cast<uint32_t>(imageModel->getRGB(static_cast<int32_t>(from[x])));
        }
    }
}

void ZuVoxelArea::flushQuickly(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    mem("flush");
    // Nothing is copied and no repaint is requested either.
    if (x0 > x1 || y0 > y1) return;
    toShadow(x0, y0, x1, y1);
    // QWidget::update may be called only on the widget's own thread. From another thread the
    // request is queued; Qt drops it if the widget is destroyed first. The pixels are already
    // copied by then, on the calling thread.
    if (QThread::currentThread() == thread())
        update();
    else
        QMetaObject::invokeMethod(
            this, [this] { update(); }, Qt::QueuedConnection);
}

void ZuVoxelArea::flushQuickly() {
    // The check must come first, because an empty area has no clip box to dereference.
    mem("flush");
    flushQuickly(*clipBox);
}

void ZuVoxelArea::flush(const ZuBBox2i& box) {
    mem("flush");
    (void)box;
    // The whole area is repainted: the box is in image coordinates, not the area's.
    flushQuickly(*clipBox);
}

void ZuVoxelArea::flush() {
    mem("flush");
    flush(*clipBox);
}

void ZuVoxelArea::paint(QPainter& g) {
    mem("paint");
    // The box is shared with other holders, so one copy serves all the steps of this paint.
    const ZuBBox2i box = *clipBox;
    // Source corners (x0, y0) and (x1 + 1, y1 + 1) onto (0, 0) and (width,
    // height): a reversed box has a negative extent and mirrors.
    const double sw = static_cast<double>(box.x1) + 1 - box.x0;
    const double sh = static_cast<double>(box.y1) + 1 - box.y0;
    // An extent is zero when the second corner lies one before the first, as with x0 = 5 and x1 =
    // 4; it would divide by zero below.
    if (sw == 0 || sh == 0 || width() <= 0 || height() <= 0) return;
    // Area pixels for each voxel: a box from 0 to 3 in an area 200 wide gives 200 / 4 = 50. A
    // negative factor means that this axis is mirrored.
    const double kx = width() / sw, ky = height() / sh;
    // What the image has of the source rectangle.
    const int32_t sx0 = std::min(box.x0, box.x1 + 1), sx1 = std::max(box.x0, box.x1 + 1);
    // For a reversed box the first corner is the exclusive one: y0 = 3 and y1 = -1 give sy0 = 0
    // and sy1 = 3, thus rows 0 to 2.
    const int32_t sy0 = std::min(box.y0, box.y1 + 1), sy1 = std::max(box.y0, box.y1 + 1);
    // A QRect built from two points includes both, hence the - 1. Parts of the box outside the
    // slice are cut away.
    const QRect src =
        QRect(QPoint(sx0, sy0), QPoint(sx1 - 1, sy1 - 1))
            .intersected(QRect(0, 0, std::min(xsize(), image.width()), std::min(ysize(), image.height())));
    if (src.isEmpty()) return;
    auto ax = [&](double ix) { return (ix - box.x0) * kx; };
    auto ay = [&](double iy) { return (iy - box.y0) * ky; };
    // What survived the cut is mapped back, so it keeps its place and scale: a box from -2 to 1 in
    // an area 400 wide draws columns 0 and 1 from 200 to 400. QRect::right() is inclusive, so 1 is
    // added, and normalized() turns the negative sizes of a mirrored axis positive.
    const QRectF target =
        QRectF(QPointF(ax(src.left()), ay(src.top())), QPointF(ax(src.right() + 1.0), ay(src.bottom() + 1.0)))
            .normalized();
    // The painter belongs to the caller, so the changed render hint is undone at the end.
    g.save();
    // Without smoothing, a magnified voxel stays a block of equal pixels with sharp edges.
    g.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (kx > 0 && ky > 0)
        g.drawImage(target, image, QRectF(src));
    else // a reversed box: its region mirrored
        g.drawImage(target, image.copy(src).mirrored(kx < 0, ky < 0));
    g.restore();
}

void ZuVoxelArea::paintEvent(QPaintEvent* /*event*/) {
    // An empty area has nothing to draw; no failure may cross the event loop.
    if (isEmpty()) return;
    QPainter g(this);
    paint(g);
}

ZuVoxelArea::ClipBox ZuVoxelArea::setClipBox(ClipBox box) {
    // Every refresh, push, paint and pointer mapping reads the box.
    if (!box) throw jsem::NullReference("A display area needs a clip box");
    ClipBox previous = std::move(clipBox);
    clipBox = std::move(box);
    // Only a repaint is requested. The display buffer is not refilled, so a box reaching new
    // voxels needs a refresh and a flush. Changing the corners of the shared box directly does not
    // even repaint.
    update();
    return previous;
}

ZuVoxelArea::Setter ZuVoxelArea::setValueSetter(Setter vs) {
    if (!vs) throw jsem::NullReference("A display area needs a value setter");
    Setter previous = std::move(valueSetter);
    valueSetter = std::move(vs);
    return previous;
}

ZuVoxelArea::ColorModel ZuVoxelArea::setColorModel(ColorModel cm) {
    // Null is accepted here, unlike for the box and the setter, because drawing uses imageModel,
    // which stays untouched.
    ColorModel previous = std::move(colorModel);
    colorModel = std::move(cm);
    return previous;
}

int32_t ZuVoxelArea::imageXFromAreaX(int32_t ax) const {
    mem("imageXFromAreaX");
    const ZuBBox2i& b = *clipBox;
    // The steps run in unsigned arithmetic, which wraps on overflow where signed arithmetic would
    // be undefined.
    const int32_t span = static_cast<int32_t>(static_cast<uint32_t>(b.x1) - static_cast<uint32_t>(b.x0) + 1u);
    const auto product = static_cast<int32_t>(static_cast<uint32_t>(ax) * static_cast<uint32_t>(span));
    // With a box from 10 to 19 and a width of 400, ax = 399 gives 3990 / 400 = 9 and so column 19.
    // The result is not limited to the box: ax = -40 gives 9, while ax = -39 truncates to 0 and
    // still gives 10.
    return static_cast<int32_t>(static_cast<uint32_t>(b.x0) +
                                static_cast<uint32_t>(jsem::idiv(product, width())));
}

// The same mapping as imageXFromAreaX, with the rows of the box and the area's height.
int32_t ZuVoxelArea::imageYFromAreaY(int32_t ay) const {
    mem("imageYFromAreaY");
    const ZuBBox2i& b = *clipBox;
    const int32_t span = static_cast<int32_t>(static_cast<uint32_t>(b.y1) - static_cast<uint32_t>(b.y0) + 1u);
    const auto product = static_cast<int32_t>(static_cast<uint32_t>(ay) * static_cast<uint32_t>(span));
    return static_cast<int32_t>(static_cast<uint32_t>(b.y0) +
                                static_cast<uint32_t>(jsem::idiv(product, height())));
}

void ZuVoxelArea::fixZ(int32_t z) {
    // A negative z is ignored before the volume is asked for, even in an empty area; any other z
    // throws there. The display buffer goes on holding the old slice until a refresh.
    if (0 <= z && z < mem("fixZ").zsize()) currZ = z;
}

// Shared objects live on while others hold them. areaSize is kept, so sizeHint() still reports the
// last set-up.
void ZuVoxelArea::clear() {
    valueSetter.reset();
    memBuffer.reset();
    colorModel.reset();
    // Swapping with an empty vector gives the memory back, which the vector's own clear() would
    // not do.
    std::vector<uint32_t>().swap(dispBuffer);
    clipBox.reset();
    image = QImage();
    imageModel.reset();
}

bool ZuVoxelArea::checkIndex(int32_t x, int32_t y, int32_t z) const {
    return mem("checkIndex").checkIndex(x, y, z);
}
bool ZuVoxelArea::checkIndex(int32_t x, int32_t y) const {
    return checkIndex(x, y, 0);
}
ZuVoxelArea::Depth ZuVoxelArea::depth() const {
    return mem("depth").depth();
}
voxels::ZuBufferHandle ZuVoxelArea::getBuffer() const {
    mem("getBuffer");
    // The caller becomes a co-owner, so the volume outlives clear() if the handle is kept.
    return memBuffer;
}
double ZuVoxelArea::getDoubleValue(int32_t x, int32_t y, int32_t z) const {
    return mem("getDoubleValue").getDoubleValue(x, y, z);
}
double ZuVoxelArea::getDoubleValue(int32_t x, int32_t y) const {
    // The forms without z follow the slice chosen with fixZ, except checkIndex, which tests slice
    // 0.
    return getDoubleValue(x, y, currZ);
}
int32_t ZuVoxelArea::getUnsignedValue(int32_t x, int32_t y, int32_t z) const {
    return mem("getUnsignedValue").getUnsignedValue(x, y, z);
}
int32_t ZuVoxelArea::getUnsignedValue(int32_t x, int32_t y) const {
    return getUnsignedValue(x, y, currZ);
}
int32_t ZuVoxelArea::getValue(int32_t x, int32_t y, int32_t z) const {
    // Reads the stored value from the volume, not the colour shown for it.
    return mem("getValue").getValue(x, y, z);
}
int32_t ZuVoxelArea::getValue(int32_t x, int32_t y) const {
    return getValue(x, y, currZ);
}
void ZuVoxelArea::setDoubleValue(int32_t x, int32_t y, int32_t z, double d) {
    mem("setDoubleValue").setDoubleValue(x, y, z, d);
}
void ZuVoxelArea::setDoubleValue(int32_t x, int32_t y, double d) {
    setDoubleValue(x, y, currZ, d);
}
void ZuVoxelArea::setFloatValue(int32_t x, int32_t y, int32_t z, float f) {
    // Widening a float to double is exact, so the volume receives the same number.
    mem("setFloatValue").setDoubleValue(x, y, z, f);
}
void ZuVoxelArea::setFloatValue(int32_t x, int32_t y, float f) {
    setFloatValue(x, y, currZ, f);
}
int32_t ZuVoxelArea::xsize() const {
    return mem("xsize").xsize();
}
int32_t ZuVoxelArea::ysize() const {
    return mem("ysize").ysize();
}
int32_t ZuVoxelArea::zsize() const {
    return mem("zsize").zsize();
}

QSize ZuVoxelArea::sizeHint() const {
    // The size is the one fixed at set-up, not the widget's present size; before any set-up it is
    // invalid and 1 x 1 is given.
    return areaSize.isValid() ? areaSize : QSize(1, 1);
}

// Declared noreturn in the class, which is why the refusing members that return int32_t need no
// return statement.
void ZuVoxelArea::refuse(const char* what) const {
    throw jsem::UnsupportedOperation(std::string(what) + " is not supported by a display area");
}

std::shared_ptr<ZuVoxels> ZuVoxelArea::clone() const {
    // Throws directly instead of through refuse(), so that the message can carry className().
    throw jsem::UnsupportedOperation("clone not supported by " + className());
}
void ZuVoxelArea::makePixels(int32_t, int32_t, int32_t) {
    refuse("makePixels");
}
void ZuVoxelArea::makePixels(int32_t, int32_t, Depth) {
    refuse("makePixels");
}
void ZuVoxelArea::makePixels(const pixels::ZuConstPixels&) {
    refuse("makePixels");
}
void ZuVoxelArea::mkPixels(const pixels::ZuConstPixels&) {
    refuse("mkPixels");
}
// Storage cannot be created by size here: the area takes its shape from a volume handed to it or
// copied from a source.
void ZuVoxelArea::makeVoxels(int32_t, int32_t, int32_t, int32_t) {
    refuse("makeVoxels");
}
void ZuVoxelArea::makeVoxels(int32_t, int32_t, int32_t, Depth) {
    refuse("makeVoxels");
}
void ZuVoxelArea::makeVoxels(int32_t, int32_t, int32_t, Depth, const std::vector<int32_t>*) {
    refuse("makeVoxels");
}
void ZuVoxelArea::makeVoxels(const std::shared_ptr<voxels::ZuVoxelBuffer>&) {
    refuse("makeVoxels");
}
void ZuVoxelArea::mkVoxels(int32_t, int32_t, int32_t, Depth) {
    refuse("mkVoxels");
}
// Refused although makeVoxels with the same argument type makes a copy, so the two names are not
// interchangeable here.
void ZuVoxelArea::mkVoxels(const ZuConstVoxels&) {
    refuse("mkVoxels");
}
// The readers throw before touching their stream, path or key, so a stream keeps its position.
int32_t ZuVoxelArea::readGZippedVoxels(jsem::InputStream&) {
    refuse("readGZippedVoxels");
}
int32_t ZuVoxelArea::readGZippedVoxels(const voxels::Path&) {
    refuse("readGZippedVoxels");
}
int32_t ZuVoxelArea::readGZippedVoxels(jsem::GzipInputStream&) {
    refuse("readGZippedVoxels");
}
int32_t ZuVoxelArea::readVoxels(const std::filesystem::path&) {
    refuse("readVoxels");
}
int32_t ZuVoxelArea::readVoxels(jsem::InputStream&) {
    refuse("readVoxels");
}
int32_t ZuVoxelArea::readVoxels(const voxels::Path&) {
    refuse("readVoxels");
}
int32_t ZuVoxelArea::readPixels(const std::filesystem::path&) {
    refuse("readPixels");
}
int32_t ZuVoxelArea::readPixels(jsem::InputStream&) {
    refuse("readPixels");
}
int32_t ZuVoxelArea::readPixels(const voxels::Path&) {
    refuse("readPixels");
}
int32_t ZuVoxelArea::readGZippedCipheredVoxels(jsem::InputStream&, const std::vector<uint8_t>&) {
    refuse("readGZippedCipheredVoxels");
}
int32_t ZuVoxelArea::readGZippedCipheredVoxels(const voxels::Path&, const std::vector<uint8_t>&) {
    refuse("readGZippedCipheredVoxels");
}
int32_t ZuVoxelArea::readVoxelss(const voxels::Path&) {
    refuse("readVoxelss");
}
// The writers likewise throw before any output, so no file is created and no byte reaches the
// stream.
int32_t ZuVoxelArea::writeGZippedVoxels(jsem::OutputStream&) const {
    refuse("writeGZippedVoxels");
}
int32_t ZuVoxelArea::writeGZippedVoxels(const voxels::Path&) const {
    refuse("writeGZippedVoxels");
}
int32_t ZuVoxelArea::writeGZippedVoxels(voxels::ZuGzipOutputStream&) const {
    refuse("writeGZippedVoxels");
}
int32_t ZuVoxelArea::writeNonGZippedVoxels(const voxels::Path&) const {
    refuse("writeNonGZippedVoxels");
}
int32_t ZuVoxelArea::writeVoxels(const std::filesystem::path&) const {
    refuse("writeVoxels");
}
int32_t ZuVoxelArea::writeVoxels(jsem::OutputStream&) const {
    refuse("writeVoxels");
}
int32_t ZuVoxelArea::writeVoxels(const voxels::Path&) const {
    refuse("writeVoxels");
}
int32_t ZuVoxelArea::writePixels(const std::filesystem::path&) const {
    refuse("writePixels");
}
int32_t ZuVoxelArea::writePixels(jsem::OutputStream&) const {
    refuse("writePixels");
}
int32_t ZuVoxelArea::writePixels(const voxels::Path&) const {
    refuse("writePixels");
}
int32_t ZuVoxelArea::writeGZippedCipheredVoxels(jsem::OutputStream&, const std::vector<uint8_t>&) const {
    refuse("writeGZippedCipheredVoxels");
}
int32_t ZuVoxelArea::writeGZippedCipheredVoxels(const voxels::Path&, const std::vector<uint8_t>&) const {
    refuse("writeGZippedCipheredVoxels");
}
int32_t ZuVoxelArea::writeVoxelss(const voxels::Path&) const {
    refuse("writeVoxelss");
}

} // namespace zupkg::fund::winv

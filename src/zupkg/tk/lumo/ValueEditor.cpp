/*
 * Keeps a brush, a radius and a 32-bit value, in a small window and writes it into pixels on
 * request. Events reach perform, which reads the radius and parses the matching text into value;
 * setValue later uses both as they then stand. The value is one int32 whether typed as an integer,
 * as four bytes or as a real, whose single-precision bits are stored. A push copies the area voxel
 * by voxel and pop writes that copy back, so pop does nothing until a push has succeeded.
 */
#include "zupkg/tk/lumo/ValueEditor.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <bit>
#include <utility>

#include "gui/Application.hpp"
#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/pixels/ZuConstPixels.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/tk/Stdlib/ZuDrawer.hpp"
#include "zupkg/tk/lumo/HelpLMF.hpp"
#include "zupkg/tk/lumo/ToolFailures.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

namespace {

using fund::winv::ZuValueSetter;
using fund::winv::ZuVoxelArea;

// Puts the area's setter back however the writes end.
class SetterRestore {
public:
    SetterRestore(ZuVoxelArea& area, std::shared_ptr<ZuValueSetter> saved)
        : area_(area), saved_(std::move(saved)) {}
    // Runs on normal exit and on an exception alike. The area is held by reference, so it must
    // outlive this object.
    ~SetterRestore() { area_.setValueSetter(saved_); }
    SetterRestore(const SetterRestore&) = delete;
    SetterRestore& operator=(const SetterRestore&) = delete;

private:
    ZuVoxelArea& area_;
    std::shared_ptr<ZuValueSetter> saved_;
};

QLineEdit* field() {
    auto* f = new QLineEdit(QStringLiteral("0"));
    f->setMinimumWidth(f->fontMetrics().horizontalAdvance(QLatin1Char('m')) * 5);
    return f;
}

std::string text(const QLineEdit* f) {
    return f->text().toStdString();
}

} // namespace

ValueEditor* ValueEditor::create(ZuLumoFrame& lmf) {
    gui::ensureApplication();
    ValueEditor* made = nullptr;
    // The window is built inside the GUI thread call and handed out through made. The unique_ptr
    // owns it until makeFrame returns, so a throw there deletes the half-built window.
    gui::runOnGuiThread([&] {
        std::unique_ptr<ValueEditor> e(newFrame<ValueEditor>(lmf));
        e->makeFrame(std::string("FcH"));
        made = e.release();
    });
    return made;
}

ValueEditor::ValueEditor(ZuLumoFrame& frame)
    : ZuSimpleFrame("LM" + std::to_string(frame.indexLM()) + ": value edit"), lmf(&frame) {
    radiusSpn = new QSpinBox;
    radiusSpn->setRange(0, 100);
    b3TF = field();
    b2TF = field();
    b1TF = field();
    b0TF = field();
    intTF = field();
    doubleTF = field();
    setRadiusBtn = new QPushButton(QStringLiteral("set"));
    setBandBtn = new QPushButton(QStringLiteral("set"));
    setIntBtn = new QPushButton(QStringLiteral("set"));
    setDoubleBtn = new QPushButton(QStringLiteral("set"));
    pushBtn = new QPushButton(QStringLiteral("push"));
    popBtn = new QPushButton(QStringLiteral("pop"));

    auto* grid = new QGridLayout;
    const auto label = [](const char* t) { return new QLabel(QString::fromUtf8(t)); };
    // Each cell has its own widget, with empty labels as fillers, so the loops below need no null
    // test. The row of ^b3 to ^b0 captions the four band fields above it, most significant byte
    // first.
    QWidget* rows[6][6] = {
        {setRadiusBtn, label("radius="), radiusSpn, label(""), label(""), label("")},
        {setIntBtn, label("int="), intTF, label(""), label(""), label("")},
        {setDoubleBtn, label("double="), doubleTF, label(""), label(""), label("")},
        {setBandBtn, label("band="), b3TF, b2TF, b1TF, b0TF},
        {label(""), label(""), label("^b3"), label("^b2"), label("^b1"), label("^b0")},
        {pushBtn, popBtn, label(""), label(""), label(""), label("")},
    };
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c)
            grid->addWidget(rows[r][c], r, c);
    auto* panel = new QWidget;
    // The widgets were made without parents; setting the layout on the panel makes the panel their
    // parent and so their owner.
    panel->setLayout(grid);
    setCentralWidget(panel);
    setHelpTitleMessage(title() + ", help", HelpVE::message());
}

ValueEditor::~ValueEditor() {
    // The viewer's pointer is cleared only if it still names this editor, so one that has since
    // taken its place stays registered. lmf turns null by itself when the viewer is destroyed
    // first.
    if (lmf && lmf->vedit == this) lmf->vedit = nullptr;
}

void ValueEditor::addListeners() {
    ZuSimpleFrame::addListeners();
    for (QPushButton* b : {setRadiusBtn, setBandBtn, setIntBtn, setDoubleBtn, pushBtn, popBtn})
        listenTo(b);
    // Return in a text field acts like the set button of its row, because perform tests for the
    // field as well as the button.
    for (QLineEdit* f : {b3TF, b2TF, b1TF, b0TF, intTF, doubleTF})
        connect(f, &QLineEdit::returnPressed, this, [this, f] { actionPerformed(f); });
    // The spinner bypasses perform, so it needs its own guard to keep exceptions out of the event
    // loop.
    connect(radiusSpn, &QSpinBox::valueChanged, this,
            [this] { reportingFailures([&] { stateChanged(radiusSpn); }); });
}

void ValueEditor::stateChanged(QObject* source) {
    if (source == radiusSpn) radius = radiusSpn->value();
}

int32_t ValueEditor::parseInt(const std::string& fieldName, const std::string& t) {
    try {
        return jsem::parseIntOrThrow(t);
    } catch (const jsem::NumberFormatError&) {
        // The same error type is thrown again with the field and its text added, so callers can
        // still catch it as a number format error.
        throw jsem::NumberFormatError("value editor: the " + fieldName + " field \"" + t +
                                      "\" is not a decimal integer");
    }
}

int32_t ValueEditor::bandValue(const std::string& b3, const std::string& b2, const std::string& b1,
                               const std::string& b0) {
    // The mask keeps the low byte, so 256 gives 0 and -1 gives 255. Unsigned arithmetic lets the
    // top byte shift into the sign bit: texts 1, 2, 3, 4 give 0x01020304 = 16909060, and 255, 0,
    // 0, 0 give -16777216.
    const uint32_t v3 = static_cast<uint32_t>(parseInt("b3", b3)) & 0xff;
    const uint32_t v2 = static_cast<uint32_t>(parseInt("b2", b2)) & 0xff;
    const uint32_t v1 = static_cast<uint32_t>(parseInt("b1", b1)) & 0xff;
    const uint32_t v0 = static_cast<uint32_t>(parseInt("b0", b0)) & 0xff;
    return static_cast<int32_t>((v3 << 24) | (v2 << 16) | (v1 << 8) | v0);
}

int32_t ValueEditor::floatBits(const std::string& t) {
    const std::optional<double> d = jsem::parseDouble(t);
    if (!d)
        throw jsem::NumberFormatError("value editor: the double field \"" + t + "\" is not a decimal number");
    // The double is first rounded to single precision, then its bit pattern is taken unchanged:
    // "1.0" gives 0x3f800000 = 1065353216, not 1.
    return std::bit_cast<int32_t>(static_cast<float>(*d));
}

void ValueEditor::actionPerformed(QObject* source) {
    reportingFailures([&] { perform(source); });
}

void ValueEditor::perform(QObject* source) {
    ZuSimpleFrame::actionPerformed(source);
    const bool band =
        source == setBandBtn || source == b3TF || source == b2TF || source == b1TF || source == b0TF;
    const bool integer = source == setIntBtn || source == intTF;
    const bool real = source == setDoubleBtn || source == doubleTF;
    // Every set action takes the radius too, before any text is parsed, so a text that fails to
    // parse still leaves the new radius in force with the old value.
    if (source == setRadiusBtn || band || integer || real) radius = radiusSpn->value();
    // value is assigned only once its text parsed.
    if (integer) value = parseInt("int", text(intTF));
    if (real) value = floatBits(text(doubleTF));
    if (band) value = bandValue(text(b3TF), text(b2TF), text(b1TF), text(b0TF));
    if (source == pushBtn) push();
    if (source == popBtn) pop();
}

void ValueEditor::setValue(fund::pixels::ZuPixels& pixels, int32_t x, int32_t y, int32_t z) const {
    // The slice is chosen first because both ways of drawing below address only x and y.
    pixels.fixZ(z);
    if (radius < 0) return;
    if (radius == 1) {
        // The single voxel is written directly, so its position is checked here. In a 10 x 10
        // image x = 9 passes and x = 10 raises an IndexError.
        if (x < 0 || y < 0 || x >= pixels.xsize() || y >= pixels.ysize())
            throw jsem::IndexError("value editor: (" + std::to_string(x) + ", " + std::to_string(y) +
                                   ") lies outside the " + std::to_string(pixels.xsize()) + " x " +
                                   std::to_string(pixels.ysize()) + " image");
        pixels.setValue(x, y, value);
        return;
    }
    Stdlib::ZuDrawer::drawFilledCircle(x, y, radius, value, pixels);
}

void ValueEditor::push() {
    if (!lmf) return;
    ZuVoxelArea& area = lmf->displayArea("push");
    try {
        // The copy takes the area's own depth and size, so pop can later read it with the same
        // coordinates.
        auto copy = std::make_shared<fund::voxels::ZuMemoryVoxelBufferm>(area.xsize(), area.ysize(),
                                                                         area.zsize(), area.depth());
        for (int32_t z = 0; z < area.zsize(); ++z)
            for (int32_t y = 0; y < area.ysize(); ++y)
                for (int32_t x = 0; x < area.xsize(); ++x)
                    copy->setValue(x, y, z, area.getValue(x, y, z));
        // The member is replaced only once the whole copy is done; a failure midway leaves the
        // previous push in place.
        pushedImg = std::move(copy);
    } catch (const jsem::Failure& f) {
        throw fund::debug::ZuExceptionWrapper(f.clone());
    }
}

void ValueEditor::pop() {
    if (!pushedImg || !lmf) return;
    ZuVoxelArea& area = lmf->displayArea("pop");
    auto vs = area.getValueSetter();
    {
        // Declared before the setter is swapped, so the saved one returns even if a write throws.
        // The inner block ends its life before the flush, which therefore runs with the original
        // setter.
        const SetterRestore restore(area, vs);
        area.setValueSetter(std::make_shared<fund::winv::ZuMemoryValueDuplicationValueSetter>(vs));
        // The area may have changed size since the push. Only the common corner is written: a
        // 100-wide copy popped into an 80-wide area writes x from 0 to 79, and voxels beyond the
        // copy keep their values.
        const int32_t zs = std::min(area.zsize(), pushedImg->zsize());
        const int32_t ys = std::min(area.ysize(), pushedImg->ysize());
        const int32_t xs = std::min(area.xsize(), pushedImg->xsize());
        for (int32_t z = 0; z < zs; ++z)
            for (int32_t y = 0; y < ys; ++y)
                for (int32_t x = 0; x < xs; ++x)
                    area.setValue(x, y, z, pushedImg->getValue(x, y, z));
    }
    area.flush();
}

void ValueEditor::closeFrame() {
    if (lmf && lmf->vedit == this) lmf->vedit = nullptr;
    ZuSimpleFrame::closeFrame();
}

} // namespace zupkg::tk::lumo

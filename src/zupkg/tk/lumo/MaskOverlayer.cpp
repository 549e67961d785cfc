/*
 * Tints a viewer's grey slice with up to eight mask images and provides the window that configures
 * them. Widget events reach perform or stateChanged, which call redraw; that copies the widgets
 * into the setter's rows through syncRows and then flushes the viewer, which draws through the
 * setter. The setter has two paths, one point at a time and a bulk one over a box, and both must
 * give the same colours. The window installs the setter when constructed and puts the former one
 * back in restore, which runs once whether the window is closed or destroyed.
 */
#include "zupkg/tk/lumo/MaskOverlayer.hpp"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <limits>
#include <optional>
#include <type_traits>
#include <typeinfo>

#include "gui/Application.hpp"
#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/uimg/ZuUniversalImage.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"
#include "zupkg/tk/lumo/HelpLMF.hpp"
#include "zupkg/tk/lumo/SliceSavers.hpp"
#include "zupkg/tk/lumo/ToolFailures.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

namespace {

// Takes the full 32-bit range and gives nullopt for text that is no decimal integer. Values beyond
// a byte are accepted here, because syncRows keeps just their low 8 bits.
std::optional<int32_t> channel(const QLineEdit* f) {
    const auto v = jsem::parseDecimal(f->text().toStdString(), INT32_MIN, INT32_MAX);
    if (!v) return std::nullopt;
    return static_cast<int32_t>(*v);
}

} // namespace

// --- the setter ---

MaskOverlaySetter::MaskOverlaySetter(fund::winv::ZuRange minMax) : vnormalizer(std::move(minMax)) {}

int32_t MaskOverlaySetter::colorAt(int32_t value, int32_t x, int32_t y, int32_t z) const {
    const int32_t g = vnormalizer.normalizeValue(value);
    // The grey is copied into all three colour bytes: 128 becomes 0x808080.
    int32_t c = g | (g << 8) | (g << 16);
    if (!overlayFlag) return c;
    // Row order matters, since each row works on the colour the earlier ones left. Grey 0x808080
    // under an AND row of 0x0000ff becomes 0x000080, and a following OR row of 0x00ff00 makes it
    // 0x00ff80; a SET row discards whatever came before it.
    for (const Row& row : rows) {
        if (row.type == Type::NONE || !row.mask) continue;
        // The index check comes first, so that a mask smaller than the image is not read outside
        // its bounds.
        if (!row.mask->checkIndex(x, y, z) || row.mask->getValue(x, y, z) != row.label) continue;
        switch (row.type) {
        case Type::AND:
            c &= row.color;
            break;
        case Type::OR:
            c |= row.color;
            break;
        case Type::SET:
            c = row.color;
            break;
        case Type::NONE:
            break;
        }
    }
    return c;
}

void MaskOverlaySetter::setValue(fund::winv::ZuVoxelArea& area, int32_t x, int32_t y, int32_t z,
                                 int32_t value) {
    // The display buffer holds one slice, so a value of another slice must not overwrite the one
    // shown.
    if (z != area.currentZ()) return;
    area.setDisplayValue(x, y, colorAt(value, x, y, z));
}

bool MaskOverlaySetter::setValues(fund::winv::ZuVoxelArea& area,
                                  const fund::voxels::ZuConstVoxels::Direct& mem, int32_t z, int32_t x0,
                                  int32_t y0, int32_t x1, int32_t y1) {
    using fund::voxels::ZuVoxelKernels;
    using Depth = fund::voxels::ZuConstVoxels::Depth;
    // A derived class has its own setValue; the bulk path stands only for this one.
    if (typeid(*this) != typeid(MaskOverlaySetter)) return false;
    std::vector<uint32_t>& disp = area.displayBuffer();
    // The loops below step through the buffer by mem.xsize, so its size has to match the image's
    // slice. False is returned before any pixel is written.
    if (mem.depth == Depth::BPU ||
        disp.size() != static_cast<size_t>(mem.xsize) * static_cast<size_t>(mem.ysize))
        return false;
    // A slice that is not on display counts as handled, just as setValue ignores it.
    if (z != area.currentZ()) return true;
    const auto [min, max] = fund::winv::ZuValueNormalizerImpl::ends(vnormalizer.getMinMaxValues());
    const size_t xs = static_cast<size_t>(mem.xsize);
    // The ends are fetched once for the whole box instead of per pixel. Multiplying by 0x010101
    // gives the same three equal bytes as the shifts in colorAt.
    const auto grey = [min = min, max = max](int32_t v) {
        return static_cast<uint32_t>(fund::winv::ZuValueNormalizerImpl::normalizeValue(v, min, max) *
                                     0x010101);
    };
    ZuVoxelKernels::dispatch(mem.depth, [&](auto rule) {
        using R = decltype(rule);
        using E = typename R::Elem;
        // For 8-bit and 16-bit elements the grey is looked up in a table instead of computed per
        // pixel. Bits1 takes the other branch although its element is small, because its values
        // have to be fetched through R::get.
        if constexpr (sizeof(E) <= 2 && !std::is_same_v<R, ZuVoxelKernels::Bits1>) {
            // Every value the depth holds, mapped once.
            constexpr int32_t lo = std::numeric_limits<E>::min();
            // 256 entries for one byte, 65536 for two. The table starts at the lowest value of the
            // type, so for int8_t the value -128 is at entry 0 and 127 at entry 255; the lookup
            // below subtracts lo for the same reason.
            constexpr int32_t count = 1 << (8 * sizeof(E));
            std::vector<uint32_t> table(count);
            for (int32_t i = 0; i < count; ++i)
                table[static_cast<size_t>(i)] = grey(lo + i);
            for (int32_t y = y0; y <= y1; ++y) {
                const E* in = ZuVoxelKernels::row<R>(mem, z, y);
                uint32_t* out = disp.data() + static_cast<size_t>(y) * xs;
                for (int32_t x = x0; x <= x1; ++x)
                    out[x] = table[static_cast<size_t>(in[x] - lo)];
            }
        } else {
            // Wider elements would need too large a table, so each value is normalised by itself.
            for (int32_t y = y0; y <= y1; ++y) {
                const E* in = ZuVoxelKernels::row<R>(mem, z, y);
                uint32_t* out = disp.data() + static_cast<size_t>(y) * xs;
                for (int32_t x = x0; x <= x1; ++x)
                    out[x] = grey(R::get(in, x));
            }
        }
    });
    if (!overlayFlag) return true;
    // The rows are applied one after another over the whole box. As a row changes a pixel without
    // looking at its neighbours, this gives the same result as colorAt, which applies all rows to
    // one point before the next.
    for (const Row& row : rows) {
        if (row.type == Type::NONE || !row.mask) continue;
        const auto c = static_cast<uint32_t>(row.color);
        // Used where the mask is read point by point; the byte path below has the three
        // combinations written out in its loops.
        const auto apply = [&](uint32_t& p) {
            p = row.type == Type::AND ? (p & c) : row.type == Type::OR ? (p | c) : c;
        };
        // The byte path reads the mask without index checks, so the mask must be directly
        // readable, 8 bits deep and large enough to contain the far corner (x1, y1) and slice z.
        const auto m = row.mask->directVoxels();
        if (m && m->depth == Depth::BP8 && m->xsize > x1 && m->ysize > y1 && m->zsize > z) {
            // A label beyond the signed byte never matches.
            if (row.label < -128 || row.label > 127) continue;
            // The cast loses nothing after the range test above. Without that test a label of 200
            // would turn into -56 and match voxels that getValue reports as -56.
            const auto label = static_cast<int8_t>(row.label);
            for (int32_t y = y0; y <= y1; ++y) {
                const int8_t* in = ZuVoxelKernels::row<ZuVoxelKernels::Bits8>(*m, z, y);
                uint32_t* out = disp.data() + static_cast<size_t>(y) * xs;
                // The combination is chosen once per line, outside the pixel loop. Pixels without
                // the label get a neutral operand, ~0u for AND and 0u for OR, so each pixel is
                // written back and the loop body stays uniform.
                switch (row.type) {
                case Type::AND:
                    for (int32_t x = x0; x <= x1; ++x)
                        out[x] &= in[x] == label ? c : ~0u;
                    break;
                case Type::OR:
                    for (int32_t x = x0; x <= x1; ++x)
                        out[x] |= in[x] == label ? c : 0u;
                    break;
                case Type::SET:
                    for (int32_t x = x0; x <= x1; ++x)
                        out[x] = in[x] == label ? c : out[x];
                    break;
                case Type::NONE:
                    break;
                }
            }
        } else {
            // Serves masks of another depth, masks without direct access and masks that end inside
            // the box. Points beyond the mask keep the colour they have.
            for (int32_t y = y0; y <= y1; ++y) {
                uint32_t* out = disp.data() + static_cast<size_t>(y) * xs;
                for (int32_t x = x0; x <= x1; ++x)
                    if (row.mask->checkIndex(x, y, z) && row.mask->getValue(x, y, z) == row.label)
                        apply(out[x]);
            }
        }
    }
    return true;
}

// --- the window ---

const std::array<std::array<const char*, 3>, 8> MaskOverlayer::MASK_BGR = {{
    {"0", "0", "255"},
    {"0", "255", "0"},
    {"255", "0", "0"},
    {"0", "255", "255"},
    {"255", "0", "255"},
    {"255", "255", "0"},
    {"0", "0", "0"},
    {"255", "255", "255"},
}};

// The window is built on the GUI thread, where Qt requires widgets to live. The unique_ptr owns it
// until makeFrame has succeeded; if that throws, the destructor runs and gives the viewer its
// former setter back.
MaskOverlayer* MaskOverlayer::create(ZuLumoFrame& lmf) {
    gui::ensureApplication();
    MaskOverlayer* made = nullptr;
    gui::runOnGuiThread([&] {
        std::unique_ptr<MaskOverlayer> w(newFrame<MaskOverlayer>(lmf));
        w->makeFrame(std::string("FcH"));
        made = w.release();
    });
    return made;
}

// The grey range is taken from the volume once, here, and stays fixed for the life of the setter.
MaskOverlayer::MaskOverlayer(ZuLumoFrame& frame)
    : ZuSimpleFrame("LM" + std::to_string(frame.indexLM()) + ": overlay mask"), lmf(&frame) {
    fund::winv::ZuVoxelArea& area = frame.displayArea("overlay mask");
    setter = std::make_shared<MaskOverlaySetter>(
        fund::winv::ZuValueNormalizerImpl::obtainMinMaxValues(*area.volume()));
    // One row per entry of masks: syncRows writes setter->rows[r] by index and does not grow the
    // vector.
    setter->rows.resize(8);

    auto* panel = new QWidget;
    auto* grid = new QGridLayout(panel);
    const char* const heads[] = {"mask file", "name", "label", "type", "red", "green", "blue"};
    for (int c = 0; c < 7; ++c)
        grid->addWidget(new QLabel(QString::fromUtf8(heads[c])), 0, c);
    for (int r = 0; r < 8; ++r) {
        Mask m;
        m.fileOpenBtn = new QPushButton(QStringLiteral("open"));
        m.fileNameTF = new QLineEdit;
        m.tgtValueSP = new QSpinBox;
        // The smallest label is 1, so voxels of value 0 cannot be chosen for tinting.
        m.tgtValueSP->setRange(1, 255);
        m.maskTypeCB = new QComboBox;
        // The entries must stay in the order of MaskOverlaySetter::Type, because syncRows casts
        // the chosen index to that enum.
        for (const char* t : TYPES)
            m.maskTypeCB->addItem(QString::fromUtf8(t));
        m.redTF = new QLineEdit(QString::fromUtf8(MASK_BGR[r][0]));
        m.greenTF = new QLineEdit(QString::fromUtf8(MASK_BGR[r][1]));
        m.blueTF = new QLineEdit(QString::fromUtf8(MASK_BGR[r][2]));
        QWidget* cells[] = {m.fileOpenBtn, m.fileNameTF, m.tgtValueSP, m.maskTypeCB,
                            m.redTF,       m.greenTF,    m.blueTF};
        for (int c = 0; c < 7; ++c)
            grid->addWidget(cells[c], r + 1, c);
        masks.push_back(m);
    }
    overlayBtn = new QPushButton(QStringLiteral("overlay"));
    grid->addWidget(overlayBtn, 9, 0, 1, 7);
    setCentralWidget(panel);
    setHelpTitleMessage(title() + ", help", HelpOM::message());
    // Brings labels and colours into the setter before it is installed. No row has a mask yet, so
    // nothing can be reported here.
    syncRows();
    // From the next redraw on the display shows the overlayer's grey.
    savedSetter = area.setValueSetter(setter);
}

// Covers a window destroyed without closeFrame; after closeFrame the call does nothing.
MaskOverlayer::~MaskOverlayer() {
    restore();
}

// The view menu has to exist before addListeners runs, since overlayMI is null until then.
void MaskOverlayer::makeFrame(const MenuSpec& menuSpec) {
    QMenu* file = createFileMenu(menuSpec);
    auto* view = new QMenu(QStringLiteral("view"), this);
    overlayMI = newMenuItem(view, "overlay", Qt::Key_R);
    QMenu* help = createHelpMenu(menuSpec);
    setMenusToMenuBar({file, view, help});
    addListeners();
    initDropTarget(this);
    setVisibility();
    adjustSize();
}

void MaskOverlayer::addListeners() {
    ZuSimpleFrame::addListeners();
    listenTo(overlayMI);
    listenTo(overlayBtn);
    for (const Mask& m : masks) {
        listenTo(m.fileOpenBtn);
        QComboBox* cb = m.maskTypeCB;
        // The signal activated is sent for a choice by the user, not for an index set by the
        // program. The lambda captures the widget pointer and not the Mask, whose storage goes
        // away when restore clears the vector.
        connect(cb, &QComboBox::activated, this, [this, cb] { actionPerformed(cb); });
        for (QLineEdit* f : {m.fileNameTF, m.redTF, m.greenTF, m.blueTF})
            connect(f, &QLineEdit::returnPressed, this, [this, f] { actionPerformed(f); });
        QSpinBox* sp = m.tgtValueSP;
        connect(sp, &QSpinBox::valueChanged, this,
                [this, sp] { reportingFailures([&] { stateChanged(sp); }); });
    }
}

// Rebuilds each setter row from its widgets, so the widgets and maskImg are the source and the
// rows a copy. It returns early once restore has emptied masks, when setter->rows is empty as well
// and must not be indexed.
void MaskOverlayer::syncRows() {
    if (!lmf || masks.empty()) return;
    fund::winv::ZuVoxelArea* area = lmf->getVoxelArea();
    for (size_t r = 0; r < masks.size(); ++r) {
        const Mask& m = masks[r];
        MaskOverlaySetter::Row row;
        row.mask = m.maskImg;
        row.label = m.tgtValueSP->value();
        // A combo box without a selection has index -1, which becomes NONE.
        row.type = static_cast<MaskOverlaySetter::Type>(std::max(0, m.maskTypeCB->currentIndex()));
        const auto red = channel(m.redTF), green = channel(m.greenTF), blue = channel(m.blueTF);
        std::string problem;
        // Rows that draw nothing are not checked, so an unfinished colour in a "-" row or in a row
        // without a mask raises no report.
        if (row.type != MaskOverlaySetter::Type::NONE && row.mask) {
            if (!red || !green || !blue) {
                problem = "the colour " + m.redTF->text().toStdString() + ", " +
                          m.greenTF->text().toStdString() + ", " + m.blueTF->text().toStdString() +
                          " is not three decimal integers";
            } else if (area != nullptr &&
                       (row.mask->xsize() < area->xsize() || row.mask->ysize() < area->ysize() ||
                        row.mask->zsize() < area->zsize())) {
                problem = "the mask of " + std::to_string(row.mask->xsize()) + " x " +
                          std::to_string(row.mask->ysize()) + " x " + std::to_string(row.mask->zsize()) +
                          " does not cover the " + std::to_string(area->xsize()) + " x " +
                          std::to_string(area->ysize()) + " x " + std::to_string(area->zsize()) + " image";
            }
        }
        if (!problem.empty()) {
            // The message is also the key for reporting once. It contains the row and the
            // offending text or sizes, so a different wrong colour in the same row is reported
            // anew, while the same one stays silent on later redraws.
            const std::string message = title() + ": row " + std::to_string(r + 1) + ": " + problem;
            if (std::find(reported_.begin(), reported_.end(), message) == reported_.end()) {
                reported_.push_back(message);
                fund::debug::ZuDebug::treatException(jsem::InvalidArgument(message));
            }
            // Only the copy for the setter is switched off. The combo box keeps its choice, so the
            // row takes part again as soon as the problem is corrected.
            row.type = MaskOverlaySetter::Type::NONE;
        }
        // Each channel is cut to its low byte and red goes lowest: 255, 128, 0 gives 0x0080ff, and
        // 256 counts as 0. If a field is no integer the colour stays 0.
        if (red && green && blue) row.color = (*red & 0xff) | (*green & 0xff) << 8 | (*blue & 0xff) << 16;
        setter->rows[r] = row;
    }
}

// The rows are updated before the flush, because the viewer draws from the setter and not from the
// widgets.
void MaskOverlayer::redraw() {
    syncRows();
    if (lmf) lmf->flush();
}

// A row outside the vector makes at() throw before anything changes.
void MaskOverlayer::loadMask(int32_t row, const std::string& directory, const std::string& name) {
    Mask& m = masks.at(static_cast<size_t>(row));
    m.fileNameTF->setText(QString::fromStdString(name + "(" + directory + ")"));
    const std::string path = joinPath(directory, name);
    // Rows naming the same path share one image. The entry stays until the window closes, so a
    // file changed on disk meanwhile is not read again.
    auto found = fileNamesToMaskImages.find(path);
    if (found == fileNamesToMaskImages.end()) {
        auto image = std::make_shared<fund::uimg::ZuUniversalImage>();
        // Reading comes before the image is entered in the map. If it throws, no half-read image
        // is cached and m.maskImg still points to the earlier mask.
        image->readVoxels(fund::voxels::Path(path));
        found = fileNamesToMaskImages.emplace(path, std::move(image)).first;
    }
    m.maskImg = found->second;
    redraw();
}

void MaskOverlayer::actionPerformed(QObject* source) {
    reportingFailures([&] { perform(source); });
}

void MaskOverlayer::perform(QObject* source) {
    ZuSimpleFrame::actionPerformed(source);
    // After restore the rows and widgets are no longer tracked and the viewer has its former
    // setter, so a late event must not act.
    if (source == nullptr || closed_) return;
    if (source == overlayMI || source == overlayBtn) {
        // The flag lives in the setter, so both drawing paths see it at the next flush. The
        // overlay starts switched off, and the first press turns it on.
        setter->overlayFlag = !setter->overlayFlag;
        overlayBtn->setText(setter->overlayFlag ? QStringLiteral("overlayOn") : QStringLiteral("overlayOff"));
        redraw();
        return;
    }
    for (size_t r = 0; r < masks.size(); ++r) {
        const Mask& m = masks[r];
        if (source == m.fileOpenBtn) {
            const int32_t index = lmf ? lmf->indexLM() : 0;
            const auto path = obtainPath("LM" + std::to_string(index) + ": open mask", 0);
            // Without a chosen path the row stays as it was.
            if (path) loadMask(static_cast<int32_t>(r), (*path)[0], (*path)[1]);
            return;
        }
        if (source == m.maskTypeCB || source == m.redTF || source == m.greenTF || source == m.blueTF) {
            redraw();
            return;
        }
    }
}

void MaskOverlayer::stateChanged(QObject* source) {
    for (const Mask& m : masks)
        if (source == m.tgtValueSP) redraw();
}

// Detaches the window from the viewer and releases the masks. The flag is set first, so the
// destructor's call after closeFrame finds nothing left to do.
void MaskOverlayer::restore() {
    if (closed_) return;
    closed_ = true;
    // The setter may live on as someone's saved setter: plain grey from now on.
    setter->rows.clear();
    for (Mask& m : masks)
        m.maskImg.reset();
    // The images are emptied and not just released, so their voxels go even if something else
    // still holds a pointer to one. The rows were cleared before this, so the setter no longer
    // reads them.
    for (auto& [path, image] : fileNamesToMaskImages)
        image->clear();
    fileNamesToMaskImages.clear();
    masks.clear();
    // The QPointer is null once the viewer has been destroyed; then there is no display to
    // restore.
    if (!lmf) return;
    if (ZuVoxelArea* area = lmf->getVoxelArea()) area->setValueSetter(savedSetter);
    // The viewer's pointer is cleared only if it still names this window, so a newer overlayer
    // keeps its place.
    if (lmf->masko == this) lmf->masko = nullptr;
}

void MaskOverlayer::closeFrame() {
    restore();
    ZuSimpleFrame::closeFrame();
}

} // namespace zupkg::tk::lumo

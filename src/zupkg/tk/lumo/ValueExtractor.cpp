// The value extractor's list parsing, redraw hook and window.
#include "zupkg/tk/lumo/ValueExtractor.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/tk/lumo/HelpLMF.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

using fund::debug::ZuDebug;

// --- listed values ---

void ListedValues::add(int32_t lo, int32_t hi) {
    // A reversed range lists nothing and leaves the earlier spans and their sorted state
    // untouched.
    if (hi < lo) return;
    spans_.emplace_back(lo, hi);
    // The new span goes in unsorted and the flag table no longer fits, so normalize must run
    // before the list is queried.
    sorted_ = false;
    flags_.clear();
}

void ListedValues::normalize() {
    if (sorted_) return;
    // Ordering by start means each span can only touch or overlap the last merged one, so a single
    // pass is enough.
    std::sort(spans_.begin(), spans_.end());
    std::vector<std::pair<int32_t, int32_t>> merged;
    for (const auto& s : spans_) {
        // Adjacent spans join as well as overlapping ones: 1..3 and 4..6 become 1..6. The sum is
        // taken in 64 bits because adding 1 to the largest int32 would overflow.
        if (!merged.empty() && int64_t{s.first} <= int64_t{merged.back().second} + 1)
            merged.back().second = std::max(merged.back().second, s.second);
        else
            merged.push_back(s);
    }
    spans_ = std::move(merged);
    sorted_ = true;
    flags_.clear();
    // Many short spans: a flag table makes the per-pixel test one load.
    constexpr int64_t kMaxFlags = int64_t{1} << 22;
    if (spans_.size() > 4) {
        // Computed in 64 bits, since the distance between two int32 values can reach 2^32 - 1. The
        // table is built only up to 4194304 flags; wider lists are searched through the spans.
        const int64_t span = int64_t{spans_.back().second} - spans_.front().first + 1;
        if (span <= kMaxFlags) {
            flagsFrom_ = spans_.front().first;
            flags_.assign(static_cast<size_t>(span), 0);
            // Indexes count from the smallest listed value: with that at 10, the span 12..14 sets
            // flags 2 to 4.
            for (const auto& s : spans_)
                std::fill(flags_.begin() + (s.first - flagsFrom_),
                          flags_.begin() + (int64_t{s.second} - flagsFrom_ + 1), 1);
        }
    }
}

bool ListedValues::containsInSpans(int32_t v) const {
    // Spans are normalised when parsing ends.
    auto it = std::upper_bound(spans_.begin(), spans_.end(), v,
                               [](int32_t value, const auto& s) { return value < s.first; });
    if (it == spans_.begin()) return false;
    --it;
    return v <= it->second;
}

std::optional<std::pair<int32_t, int32_t>> ListedValues::bounds() const {
    if (spans_.empty()) return std::nullopt;
    return std::make_pair(spans_.front().first, spans_.back().second);
}

// Collects the cells of all lines into one list and normalises it once at the end. The first bad
// cell throws, so a caller gets the whole list or none of it.
ListedValues ValueExtractor::parseEffectiveValues(const std::string& text) {
    static const auto comment = jsem::Regex::compile(R"((?m)\s*#.*)");
    static const auto rangeSign = jsem::Regex::compile(R"(\s*>\s*)");
    const auto& cellPattern = fund::io::ZuIOMacro::PARSING_PATTERN_COMMA_SEPARATED;
    ListedValues values;
    size_t start = 0;
    // The last line sets start to one past the text size, which ends the loop. Empty text gives
    // one empty line, which is skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        start = end + 1;
        if (line.empty() || comment->matches(line)) continue;
        jsem::Match m;
        size_t pos = 0;
        while (pos <= line.size() && cellPattern->find(line, pos, m)) {
            const std::string_view cell = m.group(line, 1);
            const jsem::CellValue v = fund::io::ZuIOMacro::decodeCell(cell);
            switch (v.kind) {
            case jsem::CellKind::Byte:
            case jsem::CellKind::Short:
            case jsem::CellKind::Integer:
            case jsem::CellKind::Long: {
                // A long keeps its low 32 bits.
                const auto i = static_cast<int32_t>(static_cast<uint32_t>(v.integer));
                // For example, 4294967301 is 2^32 + 5 and lists 5.
                values.add(i, i);
                break;
            }
            case jsem::CellKind::Float:
            case jsem::CellKind::Double: {
                // Rounds toward zero, so 2.9 lists 2 and -2.9 lists -2. Reals beyond the int32
                // range are pinned to its ends before the cast, which is undefined for them.
                const double t = std::trunc(v.real);
                const auto i = t >= 2147483647.0    ? std::numeric_limits<int32_t>::max()
                               : t <= -2147483648.0 ? std::numeric_limits<int32_t>::min()
                                                    : static_cast<int32_t>(t);
                values.add(i, i);
                break;
            }
            case jsem::CellKind::Text: {
                // Text that is not a number must be a range: "3 > 7" splits into "3" and "7" and
                // lists 3..7.
                const auto pieces = rangeSign->split(cell);
                if (pieces.size() < 2)
                    throw jsem::IndexError("The value list cell \"" + std::string(cell) +
                                           "\" is neither a number nor a range a>b");
                values.add(jsem::parseIntOrThrow(pieces[0]), jsem::parseIntOrThrow(pieces[1]));
                break;
            }
            default:
                break;
            }
            const size_t next = m.end(0);
            if (m.group(line, 3).empty()) break; // no comma: the line's last cell
            pos = next;
        }
    }
    // The lookup needs sorted, merged spans, and this is also where the flag table is built.
    values.normalize();
    return values;
}

// Gives both drawing ways the same limits, so they cover the same points. A box wholly outside the
// image comes back with a start above its end, which callers must treat as empty.
std::optional<ValueExtractor::Region> ValueExtractor::region(const fund::winv::ZuVoxelArea& area,
                                                             const fund::bbox::ZuBBox2i& box) const {
    // Extraction on with the text edited since the last parse shows the
    // unfiltered image.
    if (!extractOn || !listed) return std::nullopt;
    const int32_t z = area.currentZ();
    const int32_t x0 = std::max(box.x0, 0), y0 = std::max(box.y0, 0);
    const int32_t x1 = std::min(box.x1, area.xsize() - 1), y1 = std::min(box.y1, area.ysize() - 1);
    if (z < 0 || z >= area.zsize()) return std::nullopt;
    return Region{z, x0, y0, x1, y1};
}

void ValueExtractor::display(fund::winv::ZuVoxelArea& area, const fund::bbox::ZuBBox2i& box) const {
    // False from the storage way means it has drawn nothing, so the slower way can start afresh.
    // True also covers the case where there was nothing to hide.
    if (!displayFromStorage(area, box)) displayPointByPoint(area, box);
}

void ValueExtractor::displayPointByPoint(fund::winv::ZuVoxelArea& area,
                                         const fund::bbox::ZuBBox2i& box) const {
    const auto r = region(area, box);
    if (!r) return;
    // An empty region needs no test here, as the loops do not run when the start is above the end.
    for (int32_t y = r->y0; y <= r->y1; ++y)
        for (int32_t x = r->x0; x <= r->x1; ++x)
            if (!listed->contains(area.getValue(x, y, r->z))) area.setValue(x, y, 0);
}

bool ValueExtractor::displayFromStorage(fund::winv::ZuVoxelArea& area,
                                        const fund::bbox::ZuBBox2i& box) const {
    using fund::voxels::ZuVoxelKernels;
    const auto r = region(area, box);
    if (!r) return true;
    const int32_t xs = area.xsize(), ys = area.ysize();
    const auto mem = area.volume()->directVoxels();
    // Rows are read straight from memory by the area's own coordinates, so the storage must have
    // exactly the area's size. BPU storage is left to the other way.
    if (!mem || mem->depth == fund::voxels::ZuConstVoxels::Depth::BPU || mem->xsize != xs ||
        mem->ysize != ys || mem->zsize != area.zsize())
        return false;
    std::vector<uint32_t>& disp = area.displayBuffer();
    // The rows below are addressed as y * xs + x, which holds only if the buffer has one entry for
    // each pixel of the slice.
    if (disp.size() != static_cast<size_t>(xs) * static_cast<size_t>(ys)) return false;
    // What setValue(x, y, 0) would write at each hidden point.
    const auto colour = area.getValueSetter()->displayColourOf(area, r->z, 0);
    if (!colour) return false;
    // Must come before the point count and the row access, because a reversed region would give a
    // meaningless count.
    if (r->x0 > r->x1 || r->y0 > r->y1) return true;
    const auto c = static_cast<uint32_t>(*colour);
    const auto& spans = listed->spans();
    const int64_t points = (int64_t{r->x1} - r->x0 + 1) * (int64_t{r->y1} - r->y0 + 1);
    // The generic lambda is compiled for each storage rule: E is the stored element and R::get
    // reads one value from a row.
    ZuVoxelKernels::dispatch(mem->depth, [&](auto rule) {
        using R = decltype(rule);
        using E = typename R::Elem;
        const auto rowOut = [&](int32_t y) {
            return disp.data() + static_cast<size_t>(y) * static_cast<size_t>(xs);
        };
        // Bits1 is kept out because this path indexes row[x] directly, where the general loop goes
        // through R::get.
        if constexpr (sizeof(E) <= 2 && !std::is_same_v<R, ZuVoxelKernels::Bits1>) {
            // A flag for every value the depth holds, when the box holds
            // more points than that: one load a point, and no branch.
            constexpr int32_t first = std::numeric_limits<E>::min();
            constexpr int32_t count = 1 << (8 * sizeof(E));
            // Filling the table costs count steps, 256 for one-byte elements and 65536 for
            // two-byte ones, so it pays only when the box has at least that many points.
            if (points >= count) {
                std::vector<uint8_t> keep(count, 0);
                constexpr int32_t last = first + count - 1;
                for (const auto& s : spans) {
                    // Listed spans may reach past what the depth can hold. For unsigned bytes
                    // -5..300 is cut to 0..255, while 300..400 becomes 300..255 and is dropped.
                    const int32_t from = std::max(s.first, first), to = std::min(s.second, last);
                    if (from <= to)
                        std::fill(keep.begin() + (from - first), keep.begin() + (to - first + 1), 1);
                }
                for (int32_t y = r->y0; y <= r->y1; ++y) {
                    const E* row = ZuVoxelKernels::row<R>(*mem, r->z, y);
                    uint32_t* out = rowOut(y);
                    for (int32_t x = r->x0; x <= r->x1; ++x) {
                        // Turns the flag into a full mask: 1 gives 0xffffffff and keeps the pixel
                        // already drawn, 0 gives 0 and takes the hidden colour c.
                        const uint32_t kept = 0u - keep[static_cast<size_t>(int32_t{row[x]} - first)];
                        out[x] = (out[x] & kept) | (c & ~kept);
                    }
                }
                // Leaves only the lambda, skipping the general loop below; the method itself still
                // returns true.
                return;
            }
        }
        for (int32_t y = r->y0; y <= r->y1; ++y) {
            const E* row = ZuVoxelKernels::row<R>(*mem, r->z, y);
            uint32_t* out = rowOut(y);
            for (int32_t x = r->x0; x <= r->x1; ++x) {
                // Listed points are not written at all, so the buffer must already hold the
                // slice's normal colours.
                if (!listed->contains(R::get(row, x))) out[x] = c;
            }
        }
    });
    return true;
}

// --- window ---

ValueExtractor* ValueExtractor::create(ZuLumoFrame* lmf) {
    return newFrame<ValueExtractor>(lmf);
}

ValueExtractor::ValueExtractor(ZuLumoFrame* lmf)
    : ZuSimpleFrame("LM" + std::to_string(lmf->indexLM()) + ": value extraction"), lmf_(lmf) {
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    csvTA = new QPlainTextEdit(body);
    const QFontMetrics fm(csvTA->font());
    csvTA->setMinimumSize(fm.averageCharWidth() * 30, fm.lineSpacing() * 5);
    // Extraction starts off, so the button first reads "extractOff".
    extractBtn = new QPushButton(QString::fromStdString(extractLabel()), body);
    layout->addWidget(csvTA, 1);
    layout->addWidget(extractBtn);
    setCentralWidget(body);

    QMenu* file = createFileMenu(std::string("Fc"));
    auto* clip = new QMenu(QStringLiteral("clipboard"), this);
    selectAllMI = clip->addAction(QStringLiteral("selectAll"));
    copyMI = newMenuItem(clip, "copy", Qt::Key_C);
    pasteMI = newMenuItem(clip, "paste", Qt::Key_V);
    QMenu* help = createHelpMenu(std::string("H"));
    setMenusToMenuBar({file, clip, help});
    setHelpTitleMessage(title() + ", help", HelpVET::message());
    // Must follow the creation of the text area, the button and the menu items, since it connects
    // to each of them.
    addListeners();
    initDropTarget(this);
    setVisibility();
    adjustSize();
}

void ValueExtractor::addListeners() {
    ZuSimpleFrame::addListeners();
    // Any edit drops the parsed list while extractOn stays as it was, so nothing is filtered until
    // extraction is turned off and on again, which parses the new text.
    connect(csvTA, &QPlainTextEdit::textChanged, this, [this] { listed.reset(); });
    csvTA->installEventFilter(this);
    listenTo(extractBtn);
    listenTo(selectAllMI);
    listenTo(copyMI);
    listenTo(pasteMI);
}

bool ValueExtractor::eventFilter(QObject* watched, QEvent* event) {
    // The text area would take Ctrl+C and Ctrl+V for itself; here they belong
    // to the menu's whole-text copy and paste.
    if (watched == csvTA && event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_C || key->key() == Qt::Key_V)) {
            // An accepted override would go to the text area as an ordinary key press; left
            // ignored, the key can trigger the menu shortcut. Returning true keeps the text area
            // from seeing the event and accepting it.
            event->ignore();
            return true;
        }
    }
    return ZuSimpleFrame::eventFilter(watched, event);
}

// Parses the text only when turning on. The viewer is flushed after either change, but not after a
// failed parse.
void ValueExtractor::toggle() {
    extractOn = !extractOn;
    if (extractOn) {
        try {
            // Assigned only when parsing succeeds, so a failure leaves the earlier list as it was.
            listed = parseEffectiveValues(csvTA->toPlainText().toStdString());
        } catch (const std::exception& e) {
            // Nothing was applied: extraction goes back off and says so.
            extractOn = false;
            extractBtn->setText(QString::fromStdString(extractLabel()));
            ZuDebug::treatException(e);
            return;
        }
    }
    extractBtn->setText(QString::fromStdString(extractLabel()));
    if (lmf_) lmf_->flush();
}

void ValueExtractor::actionPerformed(QObject* source) {
    ZuSimpleFrame::actionPerformed(source);
    try {
        if (source == extractBtn) {
            toggle();
        } else if (source == selectAllMI) {
            csvTA->selectAll();
        } else if (source == copyMI) {
            // Takes the whole text, whatever is selected.
            QApplication::clipboard()->setText(csvTA->toPlainText());
        } else if (source == pasteMI) {
            // Replaces the whole text, which fires textChanged and so drops the parsed list.
            csvTA->setPlainText(QApplication::clipboard()->text());
        }
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
    }
}

void ValueExtractor::closeFrame() {
    // Unregisters this window before it closes, but only if the viewer still points to it.
    if (lmf_ && lmf_->vextract == this) lmf_->vextract = nullptr;
    ZuSimpleFrame::closeFrame();
}

} // namespace zupkg::tk::lumo

/*
 * Turns a CSV scene file into a displayer window. The table is read whole, then walked from top to
 * bottom: the first cell of a row is classified by keyword, and the row's other cells are
 * converted and handed to the current window. Rows act in file order, so a window row decides
 * where later rows go, and a default window is made when a scene row comes first. Cells are read
 * through a row view that avoids boxing where it can, and a failing cell is reported with its
 * file, row and column. Keywords and colours repeat often, so their pattern matches are cached.
 */
#include "zupkg/tk/vistra3/ZuCsvIO.hpp"

#include <array>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "jsem/Failure.hpp"
#include "jsem/Object.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/bbox/ZuBBox3d.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/oline3/ZuCellLine.hpp"
#include "zupkg/tk/vistra3/ZuColorNameVector.hpp"
#include "zupkg/tk/vistra3/ZuVSException.hpp"
#include "zupkg/tk/vistra3/ZuVistraArea.hpp"
#include "zupkg/tk/vistra3/ZuVistraFrame.hpp"

namespace zupkg::tk::vistra3 {

using fund::csv2::ZuCsv;
using Text = std::optional<std::string>;

namespace {

// The file being read on this thread, named in the cell failures.
thread_local const std::string* tCurrentPath = nullptr;

// Names the file for error messages while it is in scope. It holds only a pointer, so the string
// must outlive it. The destructor puts the earlier name back, also when a read throws, so nested
// reads report the right file.
struct CurrentPath {
    explicit CurrentPath(const std::string& path) : previous(tCurrentPath) { tCurrentPath = &path; }
    ~CurrentPath() { tCurrentPath = previous; }
    const std::string* previous;
};

// Takes zero-based positions and prints them one-based, so x 2 and y 0 become "row 1, column 3".
// The addition is done in 64 bits so that the largest index does not overflow.
[[noreturn]] void cellFailure(int32_t x, int32_t y, const std::string& wanted, const jsem::ObjectRef& cell,
                              bool missing) {
    std::string where = tCurrentPath ? *tCurrentPath + ": " : std::string();
    where += "row " + std::to_string(static_cast<int64_t>(y) + 1) + ", column " +
             std::to_string(static_cast<int64_t>(x) + 1) + ": " + wanted + " is expected, but ";
    // Must come before the null test, since a missing cell also arrives with a null object and
    // would otherwise be reported as empty.
    if (missing) throw jsem::TypeMismatch(where + "the row ends before it");
    if (!cell) throw jsem::TypeMismatch(where + "the cell is empty");
    // Text is announced as such, so that a text "12" can be told from a number 12 in the message.
    const bool isText = dynamic_cast<const jsem::String*>(cell.get()) != nullptr;
    throw jsem::TypeMismatch(where + "the cell holds " + (isText ? "the text \"" : "\"") + cell->toString() +
                             "\"");
}

// One row's cells, read in place: a row the table keeps compactly gives its
// cells without boxing them; any other row, and a slot holding an object of
// no cell kind, goes through the boxed cell.
class RowCells {
public:
    // Chooses the source once per row: the compact cells if the table has them, otherwise the
    // table itself. size_ is computed from cells_, which therefore has to stay declared before it.
    RowCells(const ZuCsv& table, const fund::csv2::ZuCsvImpl* compact, int32_t y)
        : table_(table), y_(y), cells_(compact != nullptr ? compact->cellRow(y) : nullptr),
          size_(cells_ != nullptr ? cells_->size() : table.xsize(y)) {}

    // Missing means that the row ends before the cell; an empty cell inside the row is a Cell
    // without a value; Object is something that fits no cell kind.
    enum class Slot { Missing, Cell, Object };
    // The text in value may point into keep, so a view of it must not be used after this struct is
    // gone.
    struct Cell {
        Slot slot = Slot::Missing;
        jsem::CellValue value;
        // What a text may point into, or the object of no cell kind.
        jsem::ObjectRef keep;
    };

    // Fills c, a fresh cell, with cell x.
    void at(int32_t x, Cell& c) const {
        // Leaves slot at Missing, which holds only because the caller passes a fresh cell.
        if (x >= size_) return;
        c.slot = Slot::Cell;
        // A false answer from the compact row is not an error; it sends the cell through the boxed
        // path below.
        if (cells_ != nullptr && cells_->cellAt(x, c.value)) return;
        c.keep = table_.get(x, y_);
        // A null object leaves slot at Cell and the value untouched, which is how an empty cell is
        // told from a missing one.
        if (c.keep && !jsem::unboxCell(*c.keep, c.value)) c.slot = Slot::Object;
    }

    // The failure for a cell that does not hold what is wanted.
    [[noreturn]] void fail(int32_t x, const std::string& wanted, const Cell& c) const {
        // An object of no cell kind was never put into value, so the object itself is reported;
        // the other cells are boxed again just for the message.
        if (c.slot == Slot::Object) cellFailure(x, y_, wanted, c.keep, false);
        cellFailure(x, y_, wanted, c.slot == Slot::Cell ? jsem::boxCell(c.value) : nullptr,
                    c.slot == Slot::Missing);
    }

    int32_t y() const { return y_; }
    int32_t size() const { return size_; }

private:
    // A reference: the view must not outlive the table.
    const ZuCsv& table_;
    int32_t y_;
    const fund::oline3::ZuCellLine* cells_;
    int32_t size_;
};

// The table's compact rows when it keeps them.
const fund::csv2::ZuCsvImpl* compactOf(const ZuCsv& table) {
    // Null for another kind of table, which makes RowCells take the boxed path throughout.
    return dynamic_cast<const fund::csv2::ZuCsvImpl*>(&table);
}

// Nothing is returned after fail() because it always throws; an empty, missing or non-numeric cell
// ends there.
double realCell(const RowCells& row, int32_t x) {
    RowCells::Cell c;
    row.at(x, c);
    double value;
    if (c.slot == RowCells::Slot::Cell && c.value.asReal(value)) return value;
    row.fail(x, "a number", c);
}

float floatCell(const RowCells& row, int32_t x) {
    return static_cast<float>(realCell(row, x));
}

// A real cell is truncated toward zero; a 64-bit integer keeps its low 32 bits.
int32_t intCell(const RowCells& row, int32_t x) {
    RowCells::Cell c;
    row.at(x, c);
    int32_t value;
    if (c.slot == RowCells::Slot::Cell && c.value.asInt32(value)) return value;
    row.fail(x, "an integer", c);
}

// A text cell in place, into c, a fresh cell: false for an empty or missing
// cell when allowed. The text points into the table or into the cell's keep.
bool textView(const RowCells& row, int32_t x, bool emptyAllowed, RowCells::Cell& c) {
    row.at(x, c);
    if (c.slot == RowCells::Slot::Cell && c.value.kind == jsem::CellKind::Text) return true;
    const bool empty = c.slot == RowCells::Slot::Missing ||
                       (c.slot == RowCells::Slot::Cell && c.value.kind == jsem::CellKind::None);
    // Only an empty or missing cell is forgiven; a number where a text is wanted fails even when
    // empty cells are allowed.
    if (empty && emptyAllowed) return false;
    row.fail(x, "a text", c);
}

// A text cell; an empty or missing cell is none when allowed.
Text textCell(const RowCells& row, int32_t x, bool emptyAllowed) {
    RowCells::Cell c;
    if (!textView(row, x, emptyAllowed, c)) return std::nullopt;
    // Has to be a copy: the view may point into c, which ends with this call.
    return std::string(c.value.text);
}

// Version, Window and Unknown are dealt with in readVistraFrame; the other kinds go to
// SceneRows::add.
enum class RowKind {
    Version,
    Window,
    Light,
    Background,
    Motion,
    Point,
    PointSet,
    Sphere,
    Cylinder,
    Line,
    Triangle,
    TextureTriangle,
    BoundingBox,
    Box,
    ColorCube,
    Text2D,
    Action,
    Unknown
};

// Tried in this order; the first whole match decides.
const std::vector<std::pair<std::shared_ptr<const jsem::Regex>, RowKind>>& keywordPatterns() {
    // Compiled on first use and then shared by later files and other threads.
    static const std::vector<std::pair<std::shared_ptr<const jsem::Regex>, RowKind>> patterns = [] {
        // The whole keyword has to match, so "points" is not a Point but a PointSet, "t-triangle"
        // is not a Triangle, and "b-box" is a BoundingBox while "box" is a Box.
        const std::pair<const char*, RowKind> table[] = {
            {"[Vv]istra", RowKind::Version},
            {"[Ww]indow.*[Pp]arameter.*", RowKind::Window},
            {"[Ll]ight", RowKind::Light},
            {"[Bb]ackground", RowKind::Background},
            {"[Mm]otion.*[Pp]arameter.*", RowKind::Motion},
            {"[Pp]oint", RowKind::Point},
            {"[Pp]ointSet", RowKind::PointSet},
            {"[Pp]oints", RowKind::PointSet},
            {"[Ss]phere", RowKind::Sphere},
            {"[Cc]ylinder", RowKind::Cylinder},
            {"[Ll]ine", RowKind::Line},
            {"[Tt]riangle", RowKind::Triangle},
            {"[Tt].*[-_][Tt]riangle", RowKind::TextureTriangle},
            {"[Bb].*[-_][Bb]ox", RowKind::BoundingBox},
            {"[Bb]ox", RowKind::Box},
            {"[Cc].*[-_][Cc]ube", RowKind::ColorCube},
            {"[Tt].*2[Dd]", RowKind::Text2D},
            {"[Aa]ction.*", RowKind::Action},
        };
        std::vector<std::pair<std::shared_ptr<const jsem::Regex>, RowKind>> out;
        for (const auto& [pattern, kind] : table)
            out.emplace_back(jsem::Regex::compile(pattern), kind);
        return out;
    }();
    return patterns;
}

// Together with std::equal_to<> this lets the maps be searched with a string_view, so a lookup
// that hits builds no string.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// Scene files repeat a handful of keywords over many rows, so each distinct
// keyword is matched against the patterns once per file; a run of rows of
// one keyword is told by comparing with the last.
class KeywordClassifier {
public:
    // Looks at the last keyword first, then at the known ones, and runs the patterns only for a
    // new one. Unknown keywords are remembered too.
    RowKind kindOf(std::string_view keyword) {
        if (last_ != nullptr && last_->first == keyword) return last_->second;
        auto found = known_.find(keyword);
        if (found != known_.end()) {
            // Elements of an unordered_map keep their address when the map grows, so this pointer
            // survives later insertions.
            last_ = &*found;
            return found->second;
        }
        const std::string text(keyword);
        RowKind kind = RowKind::Unknown;
        for (const auto& [pattern, k] : keywordPatterns())
            if (pattern->matches(text)) {
                kind = k;
                break;
            }
        // Bounds the memory used by a file with very many different first cells. Once 4096 are
        // known, a new keyword is matched afresh each time and last_ stays on an older entry,
        // which is still valid because nothing is erased.
        if (known_.size() < 4096) last_ = &*known_.emplace(text, kind).first;
        return kind;
    }

private:
    std::unordered_map<std::string, RowKind, TextHash, std::equal_to<>> known_;
    const std::pair<const std::string, RowKind>* last_ = nullptr;
};

// Whole-text matches are a function of the text alone, and scene files
// repeat a few colour markers and names over many rows: each distinct text is
// matched once per thread. A value stays in place until a later get.
template <class V> class TextCache {
public:
    // Returns a reference into the map; compute runs only when the text is not known.
    template <class F> const V& get(std::string_view text, F compute) {
        // Runs of rows of one colour are the rule: the last text first.
        if (last_ != nullptr && last_->first == text) return last_->second;
        auto found = known_.find(text);
        if (found == known_.end()) {
            // Computed before the map is touched, so when compute throws the cache is as it was.
            V value = compute();
            // Emptying the map ends the life of values returned earlier, which is why a caller may
            // hold one only until a later get.
            if (known_.size() >= 4096) known_.clear();
            found = known_.emplace(std::string(text), std::move(value)).first;
        }
        // Also needed after a clear, when the old pointer refers to an entry that no longer
        // exists.
        last_ = &*found;
        return found->second;
    }

private:
    std::unordered_map<std::string, V, TextHash, std::equal_to<>> known_;
    const std::pair<const std::string, V>* last_ = nullptr;
};

// "cv" is a vector marker and "cn" is not. Any other text that does not match also counts as a
// name marker, so no marker text is refused here.
bool isVectorMarker(std::string_view marker) {
    static const auto vectorMarker = jsem::Regex::compile("[Cc].*[Vv].*");
    thread_local TextCache<bool> cache;
    return cache.get(marker, [&] { return vectorMarker->matches(std::string(marker)); });
}

// An unknown or absent name fails each time and is never kept.
const std::vector<float>& namedColour(std::string_view name) {
    thread_local TextCache<std::vector<float>> cache;
    return cache.get(name, [&] { return ZuColorNameVector::get(std::string(name)); });
}

// The colour whose marker is at cursor, which moves past the colour's cells.
// A vector is read into scratch; the result lives until the next colour read.
const std::vector<float>& colourAt(const RowCells& row, int32_t& cursor, std::vector<float>& scratch) {
    // Works on a copy of the cursor. From a marker in cell 4, a vector takes cells 5 to 8 and
    // leaves the cursor at 9; a name takes cell 5 and leaves it at 6.
    int32_t x = cursor;
    RowCells::Cell marker;
    textView(row, x, false, marker);
    ++x;
    if (isVectorMarker(marker.value.text)) {
        scratch.resize(4);
        for (int32_t i = 0; i < 4; ++i)
            scratch[static_cast<size_t>(i)] = floatCell(row, x + i);
        cursor = x + 4;
        return scratch;
    }
    cursor = x + 1;
    RowCells::Cell name;
    if (!textView(row, x, true, name)) {
        // get() throws for an absent name, so an empty name cell is reported as an unknown colour
        // and not as a missing text.
        scratch = ZuColorNameVector::get(std::nullopt);
        return scratch;
    }
    // This reference is into the thread's cache, not into scratch, so a caller must not expect
    // scratch to hold the colour.
    return namedColour(name.value.text);
}

// Created at the first call, so it can be used whatever the order in which other files set up
// their statics. One maker serves the whole process.
ZuCsvIO::FrameMaker& frameMaker() {
    static ZuCsvIO::FrameMaker maker;
    return maker;
}

// Every window of this reader is made here, so a maker that has been set replaces both the default
// and the window row's frame; an empty maker means ZuVistraFrame::create.
ZuVistraFrame* makeFrame(const Text& title, int32_t width, int32_t height, bool synchronised) {
    const ZuCsvIO::FrameMaker& maker = frameMaker();
    if (maker) return maker(title, width, height, synchronised);
    return ZuVistraFrame::create(title, width, height, synchronised);
}

// A window size the display cannot hold fails before the window is made:
// making it would exhaust memory or crash in the X server or the renderer.
void checkWindowSize(int32_t width, int32_t height, int32_t y) {
    const auto problem = ZuVistraArea::canvasSizeProblem(width, height);
    if (!problem) return;
    // Tries each side with the other set to 1 to find which column to name. If both pass alone,
    // only their combination is too large and both columns are named; if both fail alone, the
    // width's column is named.
    const bool widthAlone = ZuVistraArea::canvasSizeProblem(width, 1).has_value();
    const bool heightAlone = ZuVistraArea::canvasSizeProblem(1, height).has_value();
    const char* columns = widthAlone ? "column 3" : heightAlone ? "column 4" : "columns 3 and 4";
    throw jsem::InvalidArgument((tCurrentPath ? *tCurrentPath + ": " : std::string()) + "row " +
                                std::to_string(static_cast<int64_t>(y) + 1) + ", " + columns +
                                ": the window cannot be made: " + *problem);
}

// A bare file name has no directory part, so it is completed from the current directory before the
// parent is taken. If that fails, the path is used as given.
std::string absoluteOf(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

} // namespace

// Returns the maker that was in place, so that a caller can put it back afterwards; an empty maker
// restores the normal frames.
ZuCsvIO::FrameMaker ZuCsvIO::setFrameMaker(FrameMaker maker) {
    FrameMaker previous = std::move(frameMaker());
    frameMaker() = std::move(maker);
    return previous;
}

// For callers that do not need to know where the colour ends; the moved cursor stays in the local
// array.
std::vector<float> ZuCsvIO::getColorVector(int32_t x, int32_t y, const ZuCsv& table) {
    int32_t cursor[1] = {x};
    return getColorVector(cursor, y, table);
}

// Advances the caller's cursor past the colour. The result is a copy, since the colour read lives
// in the local scratch or in the cache.
std::vector<float> ZuCsvIO::getColorVector(int32_t cursor[1], int32_t y, const ZuCsv& table) {
    const RowCells row(table, compactOf(table), y);
    std::vector<float> scratch;
    return colourAt(row, cursor[0], scratch);
}

namespace {

void addLightOf(const RowCells& row, int32_t x, ZuVistraFrame* window) {
    // The dereference holds because textCell, when empty cells are not allowed, either returns a
    // text or throws.
    const std::string name = *textCell(row, x, false);
    if (jsem::regexMatches("[Aa]mbient.*", name)) {
        const std::vector<float> colour = {floatCell(row, x + 1), floatCell(row, x + 2),
                                           floatCell(row, x + 3)};
        // The background is the one the window has when this row is reached, so a background row
        // has to stand above the light that should use it.
        auto background = window->getBackgroundVS();
        window->addLight(ZuVistraArea::createAmbientLight(colour, background));
    } else if (jsem::regexMatches("[Dd]irectional.*", name)) {
        // With x at 1 the colour is in cells 2 to 4 and the direction in cells 5 to 7. Braced
        // lists are evaluated from left to right, so the leftmost bad cell is the one reported.
        const std::vector<float> colour = {floatCell(row, x + 1), floatCell(row, x + 2),
                                           floatCell(row, x + 3)};
        const std::array<float, 3> direction = {floatCell(row, x + 4), floatCell(row, x + 5),
                                                floatCell(row, x + 6)};
        auto background = window->getBackgroundVS();
        window->addLight(ZuVistraArea::createDirectionalLight(colour, direction, background));
    } else {
        throw ZuVSException(">>> Unknown Light Name : " + name + " <<<");
    }
}

} // namespace

void ZuCsvIO::addLight(const ZuCsv& table, int32_t x, int32_t y, ZuVistraFrame* window) {
    addLightOf(RowCells(table, compactOf(table), y), x, window);
}

// Passes an existing window through and only makes one when there is none: no title, 400 by 400,
// not synchronised.
ZuVistraFrame* ZuCsvIO::createDefaultVistraFrame(ZuVistraFrame* window) {
    if (window != nullptr) return window;
    return makeFrame(std::string(), 400, 400, false);
}

namespace {

// N reals from column k on, in column order.
template <size_t N> std::array<double, N> realsFrom(const RowCells& row, int32_t k) {
    // A loop, so that the cells are read from left to right and the first bad one is reported.
    std::array<double, N> v{};
    for (size_t i = 0; i < N; ++i)
        v[i] = realCell(row, k + static_cast<int32_t>(i));
    return v;
}

} // namespace

// Each row kind's cells, read in column order, and what it adds to the window.
class SceneRows {
public:
    // Keeps references to the table and the base path, so both must outlive this object. The cast
    // to the compact table is done once here and not for each row.
    SceneRows(const ZuCsv& table, const Text& basePath)
        : table_(table), compact_(compactOf(table)), basePath_(basePath) {}

    RowCells row(int32_t y) const { return RowCells(table_, compact_, y); }

    ZuVistraFrame* window(const RowCells& row) const {
        const Text title = textCell(row, 1, true);
        const int32_t width = intCell(row, 2);
        const int32_t height = intCell(row, 3);
        // Comes before the remaining cells are read, so a size problem is reported ahead of a bad
        // sync or adjust cell.
        checkWindowSize(width, height, row.y());
        const Text syncCell = textCell(row, 4, true);
        // An empty or missing cell counts as yes, and so does "sync" in any case; another text
        // such as "no" turns it off. The default window, by contrast, is not synchronised.
        const bool synchronised = !syncCell || jsem::regexMatches("[Ss][Yy][Nn][Cc].*", *syncCell);
        const Text fitCell = textCell(row, 5, true);
        const bool fit = !fitCell || jsem::regexMatches("[Aa][Dd][Jj].*", *fitCell);
        // Made only after the row's cells have been read and checked, so a bad row throws before a
        // window exists.
        ZuVistraFrame* made = makeFrame(title, width, height, synchronised);
        made->setDisplayAdjustmentFlag(fit);
        made->setBasePath(basePath_);
        return made;
    }

    // The numbers are read into locals first and the colour last, inside the call. C++ does not
    // fix the order in which arguments are evaluated, so reading several cells in the call itself
    // could report a later bad column before an earlier one.
    void add(RowKind kind, const RowCells& row, ZuVistraFrame* w) {
        switch (kind) {
        case RowKind::Light:
            addLightOf(row, 1, w);
            break;
        case RowKind::Background: {
            const auto c = realsFrom<3>(row, 1);
            w->setBackgroundVS(ZuVistraArea::createBackground(
                {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])},
                ZuVistraArea::createDefaultBoundingSphere()));
            break;
        }
        case RowKind::Motion: {
            const auto v = realsFrom<2>(row, 1);
            w->setMotionParameters(v[0], v[1]);
            break;
        }
        case RowKind::Point: {
            const auto v = realsFrom<3>(row, 1);
            w->addPoint(v[0], v[1], v[2], colour(row, 4));
            break;
        }
        case RowKind::PointSet:
            pointSet(row, w);
            break;
        case RowKind::Sphere: {
            const auto v = realsFrom<4>(row, 1);
            w->addSphere(v[0], v[1], v[2], v[3], colour(row, 5));
            break;
        }
        case RowKind::Cylinder: {
            // Cells 1 to 6 are the two end points, cell 7 is the radius, and the colour marker
            // follows in cell 8.
            const auto v = realsFrom<7>(row, 1);
            w->addCylinder(v[0], v[1], v[2], v[3], v[4], v[5], v[6], colour(row, 8));
            break;
        }
        case RowKind::Line: {
            const auto v = realsFrom<6>(row, 1);
            w->addLine(v[0], v[1], v[2], v[3], v[4], v[5], colour(row, 7));
            break;
        }
        case RowKind::Triangle: {
            const auto v = realsFrom<9>(row, 1);
            w->addTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], colour(row, 10));
            break;
        }
        case RowKind::TextureTriangle:
            textureTriangle(row, w);
            break;
        case RowKind::BoundingBox: {
            const auto v = realsFrom<6>(row, 1);
            w->addBoundingBox(fund::bbox::ZuBBox3d(v[0], v[1], v[2], v[3], v[4], v[5]), colour(row, 7));
            break;
        }
        case RowKind::Box: {
            // Cells 1 to 6 are centre and size, 7 is the rotation order, 8 to 10 are the angles,
            // and the colour starts at 11. The order is an integer, which splits the reals into
            // two reads.
            const auto v = realsFrom<6>(row, 1);
            const int32_t order = intCell(row, 7);
            const auto a = realsFrom<3>(row, 8);
            w->addBox(v[0], v[1], v[2], v[3], v[4], v[5], order, a[0], a[1], a[2], colour(row, 11));
            break;
        }
        case RowKind::ColorCube: {
            const auto v = realsFrom<4>(row, 1);
            w->addColorCube(v[0], v[1], v[2], v[3]);
            break;
        }
        case RowKind::Text2D:
            text2D(row, w);
            break;
        case RowKind::Action:
            action(row.y(), w);
            break;
        // Reached by the kinds that readVistraFrame handles before calling add; they change
        // nothing here.
        default:
            break;
        }
    }

private:
    // Takes x by value, so the end of the colour is lost; it suits rows whose colour is the last
    // thing read.
    const std::vector<float>& colour(const RowCells& row, int32_t x) { return colourAt(row, x, scratch_); }

    void pointSet(const RowCells& row, ZuVistraFrame* w) {
        const int32_t y = row.y();
        const int32_t n = intCell(row, 1);
        int32_t cursor = 2;
        // A copy, so the colour no longer depends on scratch_ or the cache. cursor now stands at
        // the first coordinate.
        const std::vector<float> c = colourAt(row, cursor, scratch_);
        if (n < 0)
            throw jsem::NegativeSize((tCurrentPath ? *tCurrentPath + ": " : std::string()) + "row " +
                                     std::to_string(y + 1) + ": a point count of " + std::to_string(n) +
                                     " is negative");
        // The count must be backed by the cells the row holds before the
        // array is sized: one line must not ask for gigabytes.
        const int64_t values = 3 * static_cast<int64_t>(n);
        // For "points, 5, cn, red" with 15 coordinates the row has 19 cells and the cursor is at
        // 4, so 15 values are available and 15 are needed. Surplus cells are ignored, and a count
        // of 0 passes an empty array.
        const int64_t available = static_cast<int64_t>(row.size()) - cursor;
        // Names the first column after the row's end as the one where a number is expected.
        if (values > available) cellFailure(row.size(), y, "a number", nullptr, true);
        std::vector<float> coordinates(static_cast<size_t>(values));
        for (int32_t i = 0; i < static_cast<int32_t>(values); ++i)
            coordinates[static_cast<size_t>(i)] = floatCell(row, cursor + i);
        w->addPoints(coordinates, c);
    }

    void textureTriangle(const RowCells& row, ZuVistraFrame* w) const {
        const auto v = realsFrom<9>(row, 1);
        // May be empty, in which case the absent name is handed on to the window.
        const Text texture = textCell(row, 10, true);
        int32_t t[6];
        for (int32_t i = 0; i < 6; ++i)
            t[i] = intCell(row, 11 + i);
        // A window made by default has not been given the base path, unlike one from a window row,
        // so it is set before the texture path is used.
        w->setBasePath(basePath_);
        w->addTextureTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], texture, t[0], t[1], t[2],
                              t[3], t[4], t[5]);
    }

    void text2D(const RowCells& row, ZuVistraFrame* w) {
        const auto p = realsFrom<3>(row, 1);
        const int32_t order = intCell(row, 4);
        const auto a = realsFrom<3>(row, 5);
        // Must be a text cell; one that the table holds as a number fails.
        const std::string text = *textCell(row, 8, false);
        int32_t cursor = 9;
        const std::vector<float> c = colourAt(row, cursor, scratch_);
        // The font's column depends on the colour's form: after a marker in cell 9 it is cell 11
        // for a name and cell 14 for a vector.
        const std::string font = *textCell(row, cursor, false);
        const int32_t size = intCell(row, cursor + 1);
        const int32_t style = intCell(row, cursor + 2);
        w->addText2D(p[0], p[1], p[2], order, a[0], a[1], a[2], text, c, font, size, style);
    }

    // Joins the row again into one line, keyword included. An empty cell still gives its comma, so
    // later elements keep their position: the cells action, a.mi and SS become "action,a.mi,SS,".
    void action(int32_t y, ZuVistraFrame* w) const {
        std::string line;
        const int32_t cells = table_.xsize(y);
        for (int32_t x = 0; x < cells; ++x) {
            const jsem::ObjectRef c = table_.get(x, y);
            if (c) line += c->toString();
            line += ",";
        }
        w->setBasePath(basePath_);
        w->setAction(line);
    }

    const ZuCsv& table_;
    const fund::csv2::ZuCsvImpl* compact_;
    const Text& basePath_;
    // Reused from row to row, so vector colours need no new array each time; the next colour read
    // may overwrite it.
    std::vector<float> scratch_;
};

// Returns null for an empty table and also when the file has nothing but version and unknown rows,
// so callers have to test the result.
ZuVistraFrame* ZuCsvIO::readVistraFrame(const std::string& path) {
    // Set before the table is read, so that it is in force for all the rows below.
    const CurrentPath current(path);
    fund::csv2::ZuCsvImpl table;
    table.readCommaSeparatedCsv(path);
    const Text basePath = fund::io::ZuIOMacro::extractParentPath(absoluteOf(path));
    if (table.ysize() == 0) return nullptr;

    SceneRows rows(table, basePath);
    KeywordClassifier classifier;
    ZuVistraFrame* window = nullptr;
    const int32_t ysize = table.ysize();
    for (int32_t y = 0; y < ysize; ++y) {
        const RowCells row = rows.row(y);
        RowCells::Cell keyword;
        // The first cell of each row in the table has to be a text; an empty or numeric one ends
        // the whole read with a failure.
        textView(row, 0, false, keyword);
        const RowKind kind = classifier.kindOf(keyword.value.text);
        // An unrecognised keyword is skipped without a message, and its other cells are not
        // checked.
        if (kind == RowKind::Unknown) continue;
        if (kind == RowKind::Version) {
            (void)table.get(1, y);
            continue;
        }
        if (kind == RowKind::Window) {
            // Each window row starts a new window that receives the rows after it; the last one
            // made is the one returned.
            window = rows.window(row);
            continue;
        }
        // Runs only for rows that add something, so version and unknown rows at the top do not
        // cause a default window.
        window = createDefaultVistraFrame(window);
        rows.add(kind, row, window);
    }
    return window;
}

} // namespace zupkg::tk::vistra3

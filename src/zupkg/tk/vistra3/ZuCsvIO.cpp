#include "zupkg/tk/vistra3/ZuCsvIO.hpp"

#include <array>
#include <filesystem>
#include <memory>
#include <unordered_map>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Object.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/bbox/ZuBBox3d.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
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

struct CurrentPath {
    explicit CurrentPath(const std::string& path) : previous(tCurrentPath) { tCurrentPath = &path; }
    ~CurrentPath() { tCurrentPath = previous; }
    const std::string* previous;
};

[[noreturn]] void cellFailure(int32_t x, int32_t y, const std::string& wanted, const jsem::ObjectRef& cell,
                              bool missing) {
    std::string where = tCurrentPath ? *tCurrentPath + ": " : std::string();
    where += "row " + std::to_string(static_cast<int64_t>(y) + 1) + ", column " +
             std::to_string(static_cast<int64_t>(x) + 1) + ": " + wanted + " is expected, but ";
    if (missing) throw jsem::TypeMismatch(where + "the row ends before it");
    if (!cell) throw jsem::TypeMismatch(where + "the cell is empty");
    const bool isText = dynamic_cast<const jsem::String*>(cell.get()) != nullptr;
    throw jsem::TypeMismatch(where + "the cell holds " + (isText ? "the text \"" : "\"") + cell->toString() +
                             "\"");
}

jsem::ObjectRef cellAt(const ZuCsv& table, int32_t x, int32_t y, bool& missing) {
    missing = x >= table.xsize(y);
    return missing ? nullptr : table.get(x, y);
}

double realCell(const ZuCsv& table, int32_t x, int32_t y) {
    // Read in place when the cell holds a number; anything else fails below.
    double v;
    if (x < table.xsize(y) && table.getReal(x, y, v)) return v;
    bool missing;
    const jsem::ObjectRef c = cellAt(table, x, y, missing);
    const jsem::Object* o = c.get();
    if (auto d = dynamic_cast<const jsem::Double*>(o)) return d->value();
    if (auto i = dynamic_cast<const jsem::Integer*>(o)) return i->value();
    if (auto b = dynamic_cast<const jsem::Byte*>(o)) return b->value();
    if (auto s = dynamic_cast<const jsem::Short*>(o)) return s->value();
    if (auto f = dynamic_cast<const jsem::Float*>(o)) return f->value();
    if (auto l = dynamic_cast<const jsem::Long*>(o)) return static_cast<double>(l->value());
    cellFailure(x, y, "a number", c, missing);
}

float floatCell(const ZuCsv& table, int32_t x, int32_t y) {
    return static_cast<float>(realCell(table, x, y));
}

// A real cell is truncated toward zero; a 64-bit integer keeps its low 32 bits.
int32_t intCell(const ZuCsv& table, int32_t x, int32_t y) {
    bool missing;
    const jsem::ObjectRef c = cellAt(table, x, y, missing);
    const jsem::Object* o = c.get();
    if (auto i = dynamic_cast<const jsem::Integer*>(o)) return i->value();
    if (auto b = dynamic_cast<const jsem::Byte*>(o)) return b->value();
    if (auto s = dynamic_cast<const jsem::Short*>(o)) return s->value();
    if (auto d = dynamic_cast<const jsem::Double*>(o)) return jsem::d2i(d->value());
    if (auto f = dynamic_cast<const jsem::Float*>(o)) return jsem::f2i(f->value());
    if (auto l = dynamic_cast<const jsem::Long*>(o)) return jsem::l2i(l->value());
    cellFailure(x, y, "an integer", c, missing);
}

// A text cell; an empty or missing cell is none when allowed.
Text textCell(const ZuCsv& table, int32_t x, int32_t y, bool emptyAllowed) {
    bool missing;
    const jsem::ObjectRef c = cellAt(table, x, y, missing);
    if (auto s = dynamic_cast<const jsem::String*>(c.get())) return s->value();
    if (!c && emptyAllowed) return std::nullopt;
    cellFailure(x, y, "a text", c, missing);
}

std::string keywordCell(const ZuCsv& table, int32_t y) {
    return *textCell(table, 0, y, false);
}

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
    static const std::vector<std::pair<std::shared_ptr<const jsem::Regex>, RowKind>> patterns = [] {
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

// Scene files repeat a handful of keywords over many rows, so each distinct
// keyword is matched against the patterns once per file.
class KeywordClassifier {
public:
    RowKind kindOf(const std::string& keyword) {
        auto found = known_.find(keyword);
        if (found != known_.end()) return found->second;
        RowKind kind = RowKind::Unknown;
        for (const auto& [pattern, k] : keywordPatterns())
            if (pattern->matches(keyword)) {
                kind = k;
                break;
            }
        if (known_.size() < 4096) known_.emplace(keyword, kind);
        return kind;
    }

private:
    std::unordered_map<std::string, RowKind> known_;
};

// Whole-text matches are a function of the text alone, and scene files
// repeat a few colour markers and names over many rows: each distinct text is
// matched once per thread.
template <class V> class TextCache {
public:
    template <class F> const V& get(const std::string& text, F compute) {
        auto found = known_.find(text);
        if (found != known_.end()) return found->second;
        if (known_.size() >= 4096) known_.clear();
        return known_.emplace(text, compute()).first->second;
    }

private:
    std::unordered_map<std::string, V> known_;
};

bool isVectorMarker(const std::string& marker) {
    static const auto vectorMarker = jsem::Regex::compile("[Cc].*[Vv].*");
    thread_local TextCache<bool> cache;
    return cache.get(marker, [&] { return vectorMarker->matches(marker); });
}

std::vector<float> namedColour(const Text& name) {
    // An unknown or absent name fails each time and is never kept.
    if (!name) return ZuColorNameVector::get(name);
    thread_local TextCache<std::vector<float>> cache;
    return cache.get(*name, [&] { return ZuColorNameVector::get(name); });
}

ZuCsvIO::FrameMaker& frameMaker() {
    static ZuCsvIO::FrameMaker maker;
    return maker;
}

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
    const bool widthAlone = ZuVistraArea::canvasSizeProblem(width, 1).has_value();
    const bool heightAlone = ZuVistraArea::canvasSizeProblem(1, height).has_value();
    const char* columns = widthAlone ? "column 3" : heightAlone ? "column 4" : "columns 3 and 4";
    throw jsem::InvalidArgument((tCurrentPath ? *tCurrentPath + ": " : std::string()) + "row " +
                                std::to_string(static_cast<int64_t>(y) + 1) + ", " + columns +
                                ": the window cannot be made: " + *problem);
}

std::string absoluteOf(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.string();
}

} // namespace

ZuCsvIO::FrameMaker ZuCsvIO::setFrameMaker(FrameMaker maker) {
    FrameMaker previous = std::move(frameMaker());
    frameMaker() = std::move(maker);
    return previous;
}

std::vector<float> ZuCsvIO::getColorVector(int32_t x, int32_t y, const ZuCsv& table) {
    int32_t cursor[1] = {x};
    return getColorVector(cursor, y, table);
}

std::vector<float> ZuCsvIO::getColorVector(int32_t cursor[1], int32_t y, const ZuCsv& table) {
    int32_t x = cursor[0];
    const std::string marker = *textCell(table, x, y, false);
    ++x;
    std::vector<float> colour;
    if (isVectorMarker(marker)) {
        colour.reserve(4);
        for (int32_t i = 0; i < 4; ++i)
            colour.push_back(floatCell(table, x + i, y));
        x += 4;
    } else {
        colour = namedColour(textCell(table, x, y, true));
        ++x;
    }
    cursor[0] = x;
    return colour;
}

void ZuCsvIO::addLight(const ZuCsv& table, int32_t x, int32_t y, ZuVistraFrame* window) {
    const std::string name = *textCell(table, x, y, false);
    if (jsem::regexMatches("[Aa]mbient.*", name)) {
        const std::vector<float> colour = {floatCell(table, x + 1, y), floatCell(table, x + 2, y),
                                           floatCell(table, x + 3, y)};
        auto background = window->getBackgroundVS();
        window->addLight(ZuVistraArea::createAmbientLight(colour, background));
    } else if (jsem::regexMatches("[Dd]irectional.*", name)) {
        const std::vector<float> colour = {floatCell(table, x + 1, y), floatCell(table, x + 2, y),
                                           floatCell(table, x + 3, y)};
        const std::array<float, 3> direction = {floatCell(table, x + 4, y), floatCell(table, x + 5, y),
                                                floatCell(table, x + 6, y)};
        auto background = window->getBackgroundVS();
        window->addLight(ZuVistraArea::createDirectionalLight(colour, direction, background));
    } else {
        throw ZuVSException(">>> Unknown Light Name : " + name + " <<<");
    }
}

ZuVistraFrame* ZuCsvIO::createDefaultVistraFrame(ZuVistraFrame* window) {
    if (window != nullptr) return window;
    return makeFrame(std::string(), 400, 400, false);
}

namespace {

// N reals from column k on, in column order.
template <size_t N> std::array<double, N> realsFrom(const ZuCsv& table, int32_t k, int32_t y) {
    std::array<double, N> v{};
    for (size_t i = 0; i < N; ++i)
        v[i] = realCell(table, k + static_cast<int32_t>(i), y);
    return v;
}

} // namespace

// Each row kind's cells, read in column order, and what it adds to the window.
class SceneRows {
public:
    SceneRows(const ZuCsv& table, const Text& basePath) : table_(table), basePath_(basePath) {}

    ZuVistraFrame* window(int32_t y) const {
        const Text title = textCell(table_, 1, y, true);
        const int32_t width = intCell(table_, 2, y);
        const int32_t height = intCell(table_, 3, y);
        checkWindowSize(width, height, y);
        const Text syncCell = textCell(table_, 4, y, true);
        const bool synchronised = !syncCell || jsem::regexMatches("[Ss][Yy][Nn][Cc].*", *syncCell);
        const Text fitCell = textCell(table_, 5, y, true);
        const bool fit = !fitCell || jsem::regexMatches("[Aa][Dd][Jj].*", *fitCell);
        ZuVistraFrame* made = makeFrame(title, width, height, synchronised);
        made->setDisplayAdjustmentFlag(fit);
        made->setBasePath(basePath_);
        return made;
    }

    void add(RowKind kind, int32_t y, ZuVistraFrame* w) const {
        switch (kind) {
        case RowKind::Light:
            ZuCsvIO::addLight(table_, 1, y, w);
            break;
        case RowKind::Background: {
            const auto c = realsFrom<3>(table_, 1, y);
            w->setBackgroundVS(ZuVistraArea::createBackground(
                {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])},
                ZuVistraArea::createDefaultBoundingSphere()));
            break;
        }
        case RowKind::Motion: {
            const auto v = realsFrom<2>(table_, 1, y);
            w->setMotionParameters(v[0], v[1]);
            break;
        }
        case RowKind::Point: {
            const auto v = realsFrom<3>(table_, 1, y);
            w->addPoint(v[0], v[1], v[2], colour(4, y));
            break;
        }
        case RowKind::PointSet:
            pointSet(y, w);
            break;
        case RowKind::Sphere: {
            const auto v = realsFrom<4>(table_, 1, y);
            w->addSphere(v[0], v[1], v[2], v[3], colour(5, y));
            break;
        }
        case RowKind::Cylinder: {
            const auto v = realsFrom<7>(table_, 1, y);
            w->addCylinder(v[0], v[1], v[2], v[3], v[4], v[5], v[6], colour(8, y));
            break;
        }
        case RowKind::Line: {
            const auto v = realsFrom<6>(table_, 1, y);
            w->addLine(v[0], v[1], v[2], v[3], v[4], v[5], colour(7, y));
            break;
        }
        case RowKind::Triangle: {
            const auto v = realsFrom<9>(table_, 1, y);
            w->addTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], colour(10, y));
            break;
        }
        case RowKind::TextureTriangle:
            textureTriangle(y, w);
            break;
        case RowKind::BoundingBox: {
            const auto v = realsFrom<6>(table_, 1, y);
            w->addBoundingBox(fund::bbox::ZuBBox3d(v[0], v[1], v[2], v[3], v[4], v[5]), colour(7, y));
            break;
        }
        case RowKind::Box: {
            const auto v = realsFrom<6>(table_, 1, y);
            const int32_t order = intCell(table_, 7, y);
            const auto a = realsFrom<3>(table_, 8, y);
            w->addBox(v[0], v[1], v[2], v[3], v[4], v[5], order, a[0], a[1], a[2], colour(11, y));
            break;
        }
        case RowKind::ColorCube: {
            const auto v = realsFrom<4>(table_, 1, y);
            w->addColorCube(v[0], v[1], v[2], v[3]);
            break;
        }
        case RowKind::Text2D:
            text2D(y, w);
            break;
        case RowKind::Action:
            action(y, w);
            break;
        default:
            break;
        }
    }

private:
    std::vector<float> colour(int32_t x, int32_t y) const { return ZuCsvIO::getColorVector(x, y, table_); }

    void pointSet(int32_t y, ZuVistraFrame* w) const {
        const int32_t n = intCell(table_, 1, y);
        int32_t cursor[1] = {2};
        const std::vector<float> c = ZuCsvIO::getColorVector(cursor, y, table_);
        if (n < 0)
            throw jsem::NegativeSize((tCurrentPath ? *tCurrentPath + ": " : std::string()) + "row " +
                                     std::to_string(y + 1) + ": a point count of " + std::to_string(n) +
                                     " is negative");
        // The count must be backed by the cells the row holds before the
        // array is sized: one line must not ask for gigabytes.
        const int64_t values = 3 * static_cast<int64_t>(n);
        const int64_t available = static_cast<int64_t>(table_.xsize(y)) - cursor[0];
        if (values > available) cellFailure(table_.xsize(y), y, "a number", nullptr, true);
        std::vector<float> coordinates(static_cast<size_t>(values));
        for (int32_t i = 0; i < static_cast<int32_t>(values); ++i)
            coordinates[static_cast<size_t>(i)] = floatCell(table_, cursor[0] + i, y);
        w->addPoints(coordinates, c);
    }

    void textureTriangle(int32_t y, ZuVistraFrame* w) const {
        const auto v = realsFrom<9>(table_, 1, y);
        const Text texture = textCell(table_, 10, y, true);
        int32_t t[6];
        for (int32_t i = 0; i < 6; ++i)
            t[i] = intCell(table_, 11 + i, y);
        w->setBasePath(basePath_);
        w->addTextureTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], texture, t[0], t[1], t[2],
                              t[3], t[4], t[5]);
    }

    void text2D(int32_t y, ZuVistraFrame* w) const {
        const auto p = realsFrom<3>(table_, 1, y);
        const int32_t order = intCell(table_, 4, y);
        const auto a = realsFrom<3>(table_, 5, y);
        const std::string text = *textCell(table_, 8, y, false);
        int32_t cursor[1] = {9};
        const std::vector<float> c = ZuCsvIO::getColorVector(cursor, y, table_);
        const std::string font = *textCell(table_, cursor[0], y, false);
        const int32_t size = intCell(table_, cursor[0] + 1, y);
        const int32_t style = intCell(table_, cursor[0] + 2, y);
        w->addText2D(p[0], p[1], p[2], order, a[0], a[1], a[2], text, c, font, size, style);
    }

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
    const Text& basePath_;
};

ZuVistraFrame* ZuCsvIO::readVistraFrame(const std::string& path) {
    const CurrentPath current(path);
    fund::csv2::ZuCsvImpl table;
    table.readCommaSeparatedCsv(path);
    const Text basePath = fund::io::ZuIOMacro::extractParentPath(absoluteOf(path));
    if (table.ysize() == 0) return nullptr;

    const SceneRows rows(table, basePath);
    KeywordClassifier classifier;
    ZuVistraFrame* window = nullptr;
    for (int32_t y = 0; y < table.ysize(); ++y) {
        const RowKind kind = classifier.kindOf(keywordCell(table, y));
        if (kind == RowKind::Unknown) continue;
        if (kind == RowKind::Version) {
            (void)table.get(1, y);
            continue;
        }
        if (kind == RowKind::Window) {
            window = rows.window(y);
            continue;
        }
        window = createDefaultVistraFrame(window);
        rows.add(kind, y, window);
    }
    return window;
}

} // namespace zupkg::tk::vistra3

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

ZuVistraFrame* ZuCsvIO::readVistraFrame(const std::string& path) {
    const CurrentPath current(path);
    fund::csv2::ZuCsvImpl table;
    table.readCommaSeparatedCsv(path);
    const Text basePath = fund::io::ZuIOMacro::extractParentPath(absoluteOf(path));
    if (table.ysize() == 0) return nullptr;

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
            const Text title = textCell(table, 1, y, true);
            const int32_t width = intCell(table, 2, y);
            const int32_t height = intCell(table, 3, y);
            const Text syncCell = textCell(table, 4, y, true);
            const bool synchronised = !syncCell || jsem::regexMatches("[Ss][Yy][Nn][Cc].*", *syncCell);
            const Text fitCell = textCell(table, 5, y, true);
            const bool fit = !fitCell || jsem::regexMatches("[Aa][Dd][Jj].*", *fitCell);
            window = makeFrame(title, width, height, synchronised);
            window->setDisplayAdjustmentFlag(fit);
            window->setBasePath(basePath);
            continue;
        }
        window = createDefaultVistraFrame(window);
        auto real = [&](int32_t x) { return realCell(table, x, y); };
        switch (kind) {
        case RowKind::Light:
            addLight(table, 1, y, window);
            break;
        case RowKind::Background: {
            const std::vector<float> colour = {floatCell(table, 1, y), floatCell(table, 2, y),
                                               floatCell(table, 3, y)};
            window->setBackgroundVS(
                ZuVistraArea::createBackground(colour, ZuVistraArea::createDefaultBoundingSphere()));
            break;
        }
        case RowKind::Motion: {
            const double rot = real(1);
            window->setMotionParameters(rot, real(2));
            break;
        }
        case RowKind::Point: {
            const double px = real(1), py = real(2), pz = real(3);
            window->addPoint(px, py, pz, getColorVector(4, y, table));
            break;
        }
        case RowKind::PointSet: {
            const int32_t n = intCell(table, 1, y);
            int32_t cursor[1] = {2};
            const std::vector<float> colour = getColorVector(cursor, y, table);
            if (n < 0)
                throw jsem::NegativeSize((tCurrentPath ? *tCurrentPath + ": " : std::string()) + "row " +
                                         std::to_string(y + 1) + ": a point count of " + std::to_string(n) +
                                         " is negative");
            // The count must be backed by the cells the row holds before the
            // array is sized: one line must not ask for gigabytes.
            const int64_t values = 3 * static_cast<int64_t>(n);
            const int64_t available = static_cast<int64_t>(table.xsize(y)) - cursor[0];
            if (values > available) cellFailure(table.xsize(y), y, "a number", nullptr, true);
            std::vector<float> coordinates(static_cast<size_t>(values));
            for (int32_t i = 0; i < static_cast<int32_t>(values); ++i)
                coordinates[static_cast<size_t>(i)] = floatCell(table, cursor[0] + i, y);
            window->addPoints(coordinates, colour);
            break;
        }
        case RowKind::Sphere: {
            const double sx = real(1), sy = real(2), sz = real(3), r = real(4);
            window->addSphere(sx, sy, sz, r, getColorVector(5, y, table));
            break;
        }
        case RowKind::Cylinder: {
            double v[7];
            for (int32_t i = 0; i < 7; ++i)
                v[i] = real(1 + i);
            window->addCylinder(v[0], v[1], v[2], v[3], v[4], v[5], v[6], getColorVector(8, y, table));
            break;
        }
        case RowKind::Line: {
            double v[6];
            for (int32_t i = 0; i < 6; ++i)
                v[i] = real(1 + i);
            window->addLine(v[0], v[1], v[2], v[3], v[4], v[5], getColorVector(7, y, table));
            break;
        }
        case RowKind::Triangle: {
            double v[9];
            for (int32_t i = 0; i < 9; ++i)
                v[i] = real(1 + i);
            window->addTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                                getColorVector(10, y, table));
            break;
        }
        case RowKind::TextureTriangle: {
            double v[9];
            for (int32_t i = 0; i < 9; ++i)
                v[i] = real(1 + i);
            const Text texture = textCell(table, 10, y, true);
            int32_t t[6];
            for (int32_t i = 0; i < 6; ++i)
                t[i] = intCell(table, 11 + i, y);
            window->setBasePath(basePath);
            window->addTextureTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], texture, t[0],
                                       t[1], t[2], t[3], t[4], t[5]);
            break;
        }
        case RowKind::BoundingBox: {
            double v[6];
            for (int32_t i = 0; i < 6; ++i)
                v[i] = real(1 + i);
            const fund::bbox::ZuBBox3d box(v[0], v[1], v[2], v[3], v[4], v[5]);
            window->addBoundingBox(box, getColorVector(7, y, table));
            break;
        }
        case RowKind::Box: {
            double v[6];
            for (int32_t i = 0; i < 6; ++i)
                v[i] = real(1 + i);
            const int32_t order = intCell(table, 7, y);
            const double ax = real(8), ay = real(9), az = real(10);
            window->addBox(v[0], v[1], v[2], v[3], v[4], v[5], order, ax, ay, az,
                           getColorVector(11, y, table));
            break;
        }
        case RowKind::ColorCube: {
            const double cx = real(1), cy = real(2), cz = real(3), s = real(4);
            window->addColorCube(cx, cy, cz, s);
            break;
        }
        case RowKind::Text2D: {
            const double tx = real(1), ty = real(2), tz = real(3);
            const int32_t order = intCell(table, 4, y);
            const double ax = real(5), ay = real(6), az = real(7);
            const std::string text = *textCell(table, 8, y, false);
            int32_t cursor[1] = {9};
            const std::vector<float> colour = getColorVector(cursor, y, table);
            const std::string font = *textCell(table, cursor[0], y, false);
            const int32_t size = intCell(table, cursor[0] + 1, y);
            const int32_t style = intCell(table, cursor[0] + 2, y);
            window->addText2D(tx, ty, tz, order, ax, ay, az, text, colour, font, size, style);
            break;
        }
        case RowKind::Action: {
            std::string line;
            const int32_t cells = table.xsize(y);
            for (int32_t x = 0; x < cells; ++x) {
                const jsem::ObjectRef c = table.get(x, y);
                if (c) line += c->toString();
                line += ",";
            }
            window->setBasePath(basePath);
            window->setAction(line);
            break;
        }
        default:
            break;
        }
    }
    return window;
}

} // namespace zupkg::tk::vistra3

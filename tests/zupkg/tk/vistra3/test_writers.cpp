// The scene record writers: the rows byte for byte, the box edges and their
// colours, the failures, and every row read back by the scene reader into
// the element it was written from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/bbox/ZuBBox3d.hpp"
#include "zupkg/tk/vistra3/ZuCsvIO.hpp"
#include "zupkg/tk/vistra3/ZuVSException.hpp"
#include "zupkg/tk/vistra3/ZuVistraFrame.hpp"
#include "zupkg/tk/vistra3/ZuVistraMacro.hpp"

namespace {

using zupkg::fund::bbox::ZuBBox3d;
using zupkg::tk::vistra3::ZuCsvIO;
using zupkg::tk::vistra3::ZuVistraFrame;
using zupkg::tk::vistra3::ZuVistraMacro;
using zupkg::tk::vistra3::ZuVSException;
using Color = std::vector<float>;
using Text = std::optional<std::string>;

// The vector form of the name "red"; a box written with either one gives the same text. The fourth
// component is 0 in the named colours used here.
const Color kRed = {1, 0, 0, 0};

// One writer call and the exact text it must give. The call is wrapped in a function so that it
// runs in the checking loop, where the name identifies it if it fails.
struct RowCase {
    const char* name;
    std::function<std::string()> row;
    const char* expected;
};

TEST(RecordWriters, RowsAreWrittenByteForByte) {
    // The two writers differ on purpose in these rows. ZuCsvIO marks colours CN or CV.
    // ZuVistraMacro writes cn or cv for a sphere but cvec for the other shapes, and it puts the
    // colour text of a line or cylinder in as given, without a mark. Reals have at least one
    // decimal, and the exponent form appears for 0.0001 (1.0E-4) and 2.5e7 but not for 0.001.
    const RowCase cases[] = {
        {"csv line by name", [] { return ZuCsvIO::toLineString(0, 0, 0, 1, 1, 1, "red"); },
         "line, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, CN, red"},
        {"csv box by name",
         [] { return ZuCsvIO::toBoundingBoxString(ZuBBox3d(0, 0, 0, 10, 10, 10), "yellow"); },
         "b-box, 0.0, 0.0, 0.0, 10.0, 10.0, 10.0, CN, yellow"},
        {"csv box by vector",
         [] {
             return ZuCsvIO::toBoundingBoxString(ZuBBox3d(-1, -2, -3, 1, 2, 3), Color{0, 1, 0, 0.5f});
         },
         "b-box, -1.0, -2.0, -3.0, 1.0, 2.0, 3.0, CV, 0.0, 1.0, 0.0, 0.5"},
        {"csv sphere by name", [] { return ZuCsvIO::toSphereString(0, 0, 10, 0.5, "blue"); },
         "sphere, 0.0, 0.0, 10.0, 0.5, CN, blue"},
        {"csv sphere by vector", [] { return ZuCsvIO::toSphereString(0, 0, 10, 0.5, kRed); },
         "sphere, 0.0, 0.0, 10.0, 0.5, CV, 1.0, 0.0, 0.0, 0.0"},
        {"small and large reals", [] { return ZuCsvIO::toSphereString(0.0001, 2.5e7, -0.8, 1e-3, "red"); },
         "sphere, 1.0E-4, 2.5E7, -0.8, 0.001, CN, red"},
        {"single-precision components",
         [] {
             // Components are written with the digits a float needs, not those of the widened
             // double: 0.1f gives 0.1, where the double would give 0.10000000149011612. The same
             // goes for 239/255, written as 0.9372549.
             return ZuCsvIO::toSphereString(0, 0, 0, 1, Color{239.0f / 255, 129.0f / 255, 15.0f / 255, 0.1f});
         },
         "sphere, 0.0, 0.0, 0.0, 1.0, CV, 0.9372549, 0.5058824, 0.05882353, 0.1"},
        {"a component text is marked CV",
         [] { return ZuCsvIO::toSphereString(0, 0, 0, 1, "0.5, 0.5, 0.5, 0"); },
         "sphere, 0.0, 0.0, 0.0, 1.0, CV, 0.5, 0.5, 0.5, 0"},
        {"a vector starting with NaN is still marked CV",
         [] {
             // NaN is the one number here whose text starts with a letter, so it could be mistaken
             // for a colour name if the mark were chosen from the first character.
             return ZuCsvIO::toLineString(0, 0, 0, 1, 1, 1, Color{NAN, 0, 0, 0});
         },
         "line, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, CV, NaN, 0.0, 0.0, 0.0"},
        {"csv cylinder", [] { return ZuCsvIO::toCylinderString(0, 0, 0, 0, 0, 2, 0.25, "Green"); },
         "cylinder, 0.0, 0.0, 0.0, 0.0, 0.0, 2.0, 0.25, CN, Green"},
        {"csv triangle by vector", [] { return ZuCsvIO::toTriangleString(0, 0, 0, 1, 0, 0, 0, 1, 0, kRed); },
         "triangle, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, CV, 1.0, 0.0, 0.0, 0.0"},
        {"csv textured triangle",
         [] {
             // The six texture coordinates are integers and are written without a decimal point,
             // unlike the corners before them.
             return ZuCsvIO::toTextureTriangleString(0, 0, 0, 1, 0, 0, 0, 1, 0, "tex.png", 0, 0, 300, 0, 0,
                                                     200);
         },
         "t-triangle, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, tex.png, 0, 0, 300, 0, 0, 200"},
        {"macro sphere by vector",
         [] {
             return ZuVistraMacro::toSphereString(0, 0, 0, 1, Color{0.5, 0.5, 0.5, 0});
         },
         "sphere, 0.0, 0.0, 0.0, 1.0, cv, 0.5, 0.5, 0.5, 0.0"},
        {"macro sphere by name", [] { return ZuVistraMacro::toSphereString(1, 2, 3, 4, "pink"); },
         "sphere, 1.0, 2.0, 3.0, 4.0, cn, pink"},
        {"macro line by vector", [] { return ZuVistraMacro::toLineString(0, 0, 0, 1, 1, 1, kRed); },
         "line, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, cvec, 1.0, 0.0, 0.0, 0.0"},
        {"macro line by text, unmarked",
         [] { return ZuVistraMacro::toLineString(0, 0, 0, 1, 1, 1, "cn, red"); },
         "line, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, cn, red"},
        {"macro cylinder by vector",
         [] { return ZuVistraMacro::toCylinderString(0, 0, 0, 1, 1, 1, 0.5, kRed); },
         "cylinder, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.5, cvec, 1.0, 0.0, 0.0, 0.0"},
        {"macro cylinder by text",
         [] { return ZuVistraMacro::toCylinderString(0, 0, 0, 1, 1, 1, 0.5, "red"); },
         "cylinder, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.5, red"},
        {"macro triangle by vector",
         [] {
             return ZuVistraMacro::toTriangleString(0, 0, 0, 1, 0, 0, 0, 1, 0, Color{0, 0, 1, 0});
         },
         "triangle, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, cvec, 0.0, 0.0, 1.0, 0.0"},
        {"macro textured triangle",
         [] {
             return ZuVistraMacro::toTextureTriangleString(0, 0, 0, 1, 0, 0, 0, 1, 0, "a.png", 1, 2, 3, 4, 5,
                                                           6);
         },
         "t-triangle, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 0.0, a.png, 1, 2, 3, 4, 5, 6"},
    };
    for (const RowCase& c : cases)
        EXPECT_EQ(c.row(), c.expected) << c.name;
}

TEST(RecordWriters, BoxEdgesTakeTheirColoursInOrder) {
    // The three edges from the first corner (z, y, x in that order) take the
    // fourth, third and second colour; the other nine the first.
    const std::string expected = "line, 0.0, 0.0, 0.0, 0.0, 0.0, 3.0, cvec, 0.0, 0.0, 1.0, 0.0\n"
                                 "line, 0.0, 0.0, 0.0, 0.0, 2.0, 0.0, cvec, 0.0, 1.0, 0.0, 0.0\n"
                                 "line, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, cvec, 1.0, 0.0, 0.0, 0.0\n"
                                 "line, 0.0, 0.0, 3.0, 0.0, 2.0, 3.0, cvec, 1.0, 1.0, 1.0, 0.0\n"
                                 "line, 0.0, 0.0, 3.0, 1.0, 0.0, 3.0, cvec, 1.0, 1.0, 1.0, 0.0\n"
                                 "line, 0.0, 2.0, 0.0, 0.0, 2.0, 3.0, cvec, 1.0, 1.0, 1.0, 0.0\n"
                                 "line, 0.0, 2.0, 0.0, 1.0, 2.0, 0.0, cvec, 1.0, 1.0, 1.0, 0.0\n"
                                 "line, 0.0, 2.0, 3.0, 1.0, 2.0, 3.0, cvec, 1.0, 1.0, 1.0, 0.0\n"
                                 "line, 1.0, 0.0, 0.0, 1.0, 0.0, 3.0, cvec, 1.0, 1.0, 1.0, 0.0\n"
                                 "line, 1.0, 0.0, 0.0, 1.0, 2.0, 0.0, cvec, 1.0, 1.0, 1.0, 0.0\n"
                                 "line, 1.0, 0.0, 3.0, 1.0, 2.0, 3.0, cvec, 1.0, 1.0, 1.0, 0.0\n"
                                 "line, 1.0, 2.0, 0.0, 1.0, 2.0, 3.0, cvec, 1.0, 1.0, 1.0, 0.0";
    // The sides 1, 2 and 3 differ, so each row shows which axis its edge runs along and a swapped
    // pair of axes cannot go unnoticed.
    const ZuBBox3d box(0, 0, 0, 1, 2, 3);
    EXPECT_EQ(ZuVistraMacro::toBBoxString(box, "white", "red", "green", "blue"), expected);
    // The same colours as vectors must give the same text, so names are turned into components
    // before the rows are written. There is no line break after the twelfth row.
    EXPECT_EQ(ZuVistraMacro::toBBoxString(box, Color{1, 1, 1, 0}, kRed, Color{0, 1, 0, 0}, Color{0, 0, 1, 0}),
              expected);

    // One colour for all twelve, by name or by vector.
    const std::string byName = ZuVistraMacro::toBBoxString(box, "red");
    EXPECT_EQ(byName, ZuVistraMacro::toBBoxString(box, kRed));
    size_t rows = 0, from = 0;
    // The limit includes the size itself, so a line break at the end would produce one more, empty
    // row and fail the checks. For "a\nb" the rows end at 1 and 3, and the next start, 4, stops
    // the loop.
    while (from <= byName.size()) {
        // find() returns npos for the last row, and the minimum turns that into the end of the
        // text.
        const size_t end = std::min(byName.find('\n', from), byName.size());
        const std::string row = byName.substr(from, end - from);
        EXPECT_TRUE(row.starts_with("line, ")) << row;
        EXPECT_TRUE(row.ends_with(", cvec, 1.0, 0.0, 0.0, 0.0")) << row;
        ++rows;
        from = end + 1;
    }
    EXPECT_EQ(rows, 12u);
}

TEST(RecordWriters, BadColoursFail) {
    const ZuBBox3d box(0, 0, 0, 1, 1, 1);
    try {
        // Both "mauve" and "teal" are unknown, so the message tells which of the two was looked up
        // first.
        ZuVistraMacro::toBBoxString(box, "white", "red", "mauve", "teal");
        FAIL() << "an unknown name was accepted";
    } catch (const ZuVSException& e) {
        // The names are looked up in order: the first unknown one is named.
        EXPECT_EQ(e.message().value_or(""), ">>> Unknown Color Name : mauve <<<");
    }
    EXPECT_THROW(ZuVistraMacro::toBBoxString(box, "Mauve"), ZuVSException);

    // A colour needs four components; with three, reading the fourth is out of range, and the
    // writers must report that as an IndexError instead of writing a short row.
    const Color three = {1, 0, 0};
    // In the box call the short vector is the third of four colours, so a check of the first one
    // alone would not be enough.
    const std::function<void()> vectorWriters[] = {
        [&] { ZuCsvIO::toBoundingBoxString(box, three); },
        [&] { ZuCsvIO::toCylinderString(0, 0, 0, 1, 1, 1, 1, three); },
        [&] { ZuCsvIO::toLineString(0, 0, 0, 1, 1, 1, three); },
        [&] { ZuCsvIO::toSphereString(0, 0, 0, 1, three); },
        [&] { ZuCsvIO::toTriangleString(0, 0, 0, 1, 0, 0, 0, 1, 0, three); },
        [&] { ZuVistraMacro::toCylinderString(0, 0, 0, 1, 1, 1, 1, three); },
        [&] { ZuVistraMacro::toLineString(0, 0, 0, 1, 1, 1, three); },
        [&] { ZuVistraMacro::toSphereString(0, 0, 0, 1, three); },
        [&] { ZuVistraMacro::toTriangleString(0, 0, 0, 1, 0, 0, 0, 1, 0, three); },
        [&] { ZuVistraMacro::toBBoxString(box, kRed, kRed, three, kRed); },
    };
    // The functions carry no names, so the index in the message is what points to the writer that
    // failed.
    for (size_t i = 0; i < std::size(vectorWriters); ++i)
        EXPECT_THROW(vectorWriters[i](), jsem::IndexError) << "writer " << i;
}

// A window that keeps what the reader hands it, as text of the exact values.
class KeepingFrame : public ZuVistraFrame {
public:
    // The vector belongs to the caller and must outlive the window. Several windows could write to
    // the same one, each adding at its end.
    explicit KeepingFrame(std::vector<std::string>& kept)
        : ZuVistraFrame(std::string(), 50, 50, false), kept_(kept) {}

    // Like the other overrides, this records the call and does not pass it to the base class, so
    // the window gains no shapes.
    void addBoundingBox(const ZuBBox3d& b, const Color& c) override {
        keep("b-box", {b.xs(), b.ys(), b.zs(), b.xe(), b.ye(), b.ze()}, c);
    }
    void addCylinder(double x0, double y0, double z0, double x1, double y1, double z1, double r,
                     const Color& c) override {
        keep("cylinder", {x0, y0, z0, x1, y1, z1, r}, c);
    }
    void addLine(double x0, double y0, double z0, double x1, double y1, double z1, const Color& c) override {
        keep("line", {x0, y0, z0, x1, y1, z1}, c);
    }
    void addSphere(double x, double y, double z, double r, const Color& c) override {
        keep("sphere", {x, y, z, r}, c);
    }
    void addTriangle(double x0, double y0, double z0, double x1, double y1, double z1, double x2, double y2,
                     double z2, const Color& c) override {
        keep("triangle", {x0, y0, z0, x1, y1, z1, x2, y2, z2}, c);
    }
    void addTextureTriangle(double x0, double y0, double z0, double x1, double y1, double z1, double x2,
                            double y2, double z2, const Text& path, int32_t a, int32_t b, int32_t c,
                            int32_t d, int32_t e, int32_t f) override {
        // A textured triangle has no colour, so an empty one is passed. The path and the six
        // integers are then added to the entry that keep() has just pushed.
        keep("t-triangle", {x0, y0, z0, x1, y1, z1, x2, y2, z2}, {});
        kept_.back() += " " + path.value_or("(none)");
        for (int32_t v : {a, b, c, d, e, f})
            kept_.back() += " " + std::to_string(v);
    }

private:
    void keep(const char* kind, std::initializer_list<double> values, const Color& c) {
        // Each element becomes one string, so comparing two elements is a comparison of text, and
        // a mismatch prints readably.
        std::string s = kind;
        char buf[64];
        for (double v : values) {
            // %a writes the bits of the double in hexadecimal, so two texts are equal only if the
            // values are: 0.5 and its nearest neighbour differ. Decimal output with a fixed number
            // of digits could hide a small loss.
            std::snprintf(buf, sizeof buf, " %a", v);
            s += buf;
        }
        for (float v : c) {
            // Widening a float to double is exact, so nothing is lost here. The f keeps colour
            // components apart from coordinates: a radius cannot pass for a red component.
            std::snprintf(buf, sizeof buf, " f%a", static_cast<double>(v));
            s += buf;
        }
        kept_.push_back(s);
    }
    std::vector<std::string>& kept_;
};

// One element, made directly on a window, and the rows that each writer
// makes of it: every one of them must read back as that element.
struct RoundTrip {
    // Makes the element by direct calls, without any text in between; what these calls record is
    // the expected result.
    std::function<void(ZuVistraFrame&)> add;
    // One entry may hold several lines, as the box does with its twelve edges.
    std::vector<std::string> rows;
};

// What the reader hands a window for the scene text.
std::vector<std::string> readBack(const std::string& scene) {
    testsupport::TempDir dir;
    const std::string path = dir.file("written.csv");
    testsupport::writeAll(path, scene);
    // Declared before the windows that refer to it, so it is destroyed after them.
    std::vector<std::string> kept;
    std::vector<std::unique_ptr<ZuVistraFrame>> made;
    // The maker is a setting shared by the whole reader, so the previous one is kept. This one
    // owns the windows through `made` and gives the reader a plain pointer, which stays valid
    // until this function returns.
    const ZuCsvIO::FrameMaker previous = ZuCsvIO::setFrameMaker([&](const Text&, int32_t, int32_t, bool) {
        made.push_back(std::make_unique<KeepingFrame>(kept));
        return made.back().get();
    });
    try {
        ZuCsvIO::readVistraFrame(path);
    } catch (...) {
        // The maker refers to local variables of this function, so it must be replaced before they
        // go, on the failure path as well.
        ZuCsvIO::setFrameMaker(previous);
        throw;
    }
    ZuCsvIO::setFrameMaker(previous);
    // The whole scene text must go to a single window, however many rows it has.
    EXPECT_EQ(made.size(), 1u);
    return kept;
}

TEST(RecordWriters, RowsReadBackAsTheSameElement) {
    // Awkward numbers: a third, a negative, tiny and huge magnitudes, and
    // single-precision components that are no short decimals.
    const double t = 1.0 / 3, n = -0.8, s = 1e-4, h = 2.5e7, p = 123456789.125;
    const Color odd = {239.0f / 255, 0.1f, 1.0f / 3, 0.75f};
    const Color red = {1, 0, 0, 0}, blue = {0, 0, 1, 0}, white = {1, 1, 1, 0}, green = {0, 1, 0, 0};
    // The components of `odd` as text, with the mark included because the macro line writer adds
    // none. The digits must read back as exactly the same floats.
    const std::string oddText = "cv, 0.9372549, 0.1, 0.33333334, 0.75";
    const ZuBBox3d box(t, n, s, h, p, 2);
    // Every lower corner value is below its upper one (0 to 1/3, -1 to 1, 1e-4 to 2), so which
    // corner each edge starts from is not in doubt.
    const ZuBBox3d edges(0, -1, s, t, 1, 2);
    // Where a macro writer is given a colour name for a cylinder or triangle, the text includes
    // "cn, " since that writer puts it in unmarked. The macro sphere writer adds its own mark and
    // gets the bare name.
    const RoundTrip cases[] = {
        {[&](ZuVistraFrame& f) { f.addBoundingBox(box, red); }, {ZuCsvIO::toBoundingBoxString(box, "Red")}},
        {[&](ZuVistraFrame& f) { f.addBoundingBox(box, odd); }, {ZuCsvIO::toBoundingBoxString(box, odd)}},
        {[&](ZuVistraFrame& f) { f.addCylinder(t, n, s, h, p, 0, 0.5, blue); },
         {ZuCsvIO::toCylinderString(t, n, s, h, p, 0, 0.5, "blue"),
          ZuVistraMacro::toCylinderString(t, n, s, h, p, 0, 0.5, "cn, blue")}},
        {[&](ZuVistraFrame& f) { f.addCylinder(t, n, s, h, p, 0, 0.5, odd); },
         {ZuCsvIO::toCylinderString(t, n, s, h, p, 0, 0.5, odd),
          ZuVistraMacro::toCylinderString(t, n, s, h, p, 0, 0.5, odd)}},
        {[&](ZuVistraFrame& f) { f.addLine(t, n, s, h, p, 0, white); },
         {ZuCsvIO::toLineString(t, n, s, h, p, 0, "white")}},
        {[&](ZuVistraFrame& f) { f.addLine(t, n, s, h, p, 0, odd); },
         {ZuCsvIO::toLineString(t, n, s, h, p, 0, odd), ZuVistraMacro::toLineString(t, n, s, h, p, 0, odd),
          ZuVistraMacro::toLineString(t, n, s, h, p, 0, oddText)}},
        {[&](ZuVistraFrame& f) { f.addSphere(t, n, s, h, green); },
         {ZuCsvIO::toSphereString(t, n, s, h, "green"), ZuVistraMacro::toSphereString(t, n, s, h, "green")}},
        {[&](ZuVistraFrame& f) { f.addSphere(t, n, s, h, odd); },
         {ZuCsvIO::toSphereString(t, n, s, h, odd), ZuVistraMacro::toSphereString(t, n, s, h, odd)}},
        {[&](ZuVistraFrame& f) { f.addTriangle(t, n, s, h, p, 0, 1, 2, 3, red); },
         {ZuCsvIO::toTriangleString(t, n, s, h, p, 0, 1, 2, 3, "red"),
          ZuVistraMacro::toTriangleString(t, n, s, h, p, 0, 1, 2, 3, "cn, red")}},
        {[&](ZuVistraFrame& f) { f.addTriangle(t, n, s, h, p, 0, 1, 2, 3, odd); },
         {ZuCsvIO::toTriangleString(t, n, s, h, p, 0, 1, 2, 3, odd),
          ZuVistraMacro::toTriangleString(t, n, s, h, p, 0, 1, 2, 3, odd)}},
        {[&](ZuVistraFrame& f) {
             // The -1 checks that a negative texture coordinate also survives writing and reading.
             f.addTextureTriangle(t, n, s, h, p, 0, 1, 2, 3, std::string("tex.png"), 0, 0, 300, 0, -1, 200);
         },
         {ZuCsvIO::toTextureTriangleString(t, n, s, h, p, 0, 1, 2, 3, "tex.png", 0, 0, 300, 0, -1, 200),
          ZuVistraMacro::toTextureTriangleString(t, n, s, h, p, 0, 1, 2, 3, "tex.png", 0, 0, 300, 0, -1,
                                                 200)}},
        // The box as its twelve edges, in the order of the rows.
        {[&](ZuVistraFrame& f) {
             const double x0 = edges.xs(), y0 = edges.ys(), z0 = edges.zs();
             const double x1 = edges.xe(), y1 = edges.ye(), z1 = edges.ze();
             // The three edges from the first corner carry blue along z, green along y and red
             // along x. An edge in the wrong place or with the wrong colour changes the recorded
             // sequence.
             f.addLine(x0, y0, z0, x0, y0, z1, blue);
             f.addLine(x0, y0, z0, x0, y1, z0, green);
             f.addLine(x0, y0, z0, x1, y0, z0, red);
             f.addLine(x0, y0, z1, x0, y1, z1, white);
             f.addLine(x0, y0, z1, x1, y0, z1, white);
             f.addLine(x0, y1, z0, x0, y1, z1, white);
             f.addLine(x0, y1, z0, x1, y1, z0, white);
             f.addLine(x0, y1, z1, x1, y1, z1, white);
             f.addLine(x1, y0, z0, x1, y0, z1, white);
             f.addLine(x1, y0, z0, x1, y1, z0, white);
             f.addLine(x1, y0, z1, x1, y1, z1, white);
             f.addLine(x1, y1, z0, x1, y1, z1, white);
         },
         {ZuVistraMacro::toBBoxString(edges, "white", "red", "green", "blue"),
          ZuVistraMacro::toBBoxString(edges, white, red, green, blue)}},
    };

    std::vector<std::string> wanted;
    std::string scene;
    for (const RoundTrip& c : cases) {
        std::vector<std::string> element;
        // A new window and list for each case, so the list holds this element's entries and no
        // others.
        KeepingFrame oracle(element);
        c.add(oracle);
        for (const std::string& row : c.rows) {
            scene += row + "\n";
            // The element is expected once for each text made from it. The line with the odd
            // colour has three rows and so is expected three times; each box text stands for
            // twelve lines, so its two texts give 24 entries.
            wanted.insert(wanted.end(), element.begin(), element.end());
        }
    }
    // All rows are read as one scene, so the comparison covers their order and number as well as
    // their values.
    EXPECT_EQ(readBack(scene), wanted);
}

} // namespace

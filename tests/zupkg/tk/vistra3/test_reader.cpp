// The scene file reader: what each scene text makes the windows receive, and
// how bad rows fail. The windows are the real ones, with every scene call
// written to a log on its way to the area.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "scene/SceneGraph.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/bbox/ZuBBox3d.hpp"
#include "zupkg/tk/vistra3/ZuColorNameVector.hpp"
#include "zupkg/tk/vistra3/ZuCsvIO.hpp"
#include "zupkg/tk/vistra3/ZuVSException.hpp"
#include "zupkg/tk/vistra3/ZuVistraFrame.hpp"

namespace {

using zupkg::tk::vistra3::ZuColorNameVector;
using zupkg::tk::vistra3::ZuCsvIO;
using zupkg::tk::vistra3::ZuVistraFrame;
using zupkg::tk::vistra3::ZuVSException;
using Text = std::optional<std::string>;
using Color = std::vector<float>;

// Gives the toolkit's own number text, so whole values keep a fraction: 1 reads "1.0" and
// 12345678901 reads "1.2345678901E10".
std::string num(double v) {
    return jsem::numberText(v);
}
// Joins the numbers with commas and no brackets, which tells coordinates from the bracketed arrays
// of floats(). The test for an empty string finds the first number, because a number's text has at
// least one character.
std::string nums(std::initializer_list<double> vs) {
    std::string s;
    for (double v : vs)
        s += (s.empty() ? "" : ",") + num(v);
    return s;
}
// The values go to numberText() as floats, not widened to double, so the orange red part reads
// 0.9372549 and not the longer text of its double value. With n = 0 the result is "[]".
std::string floats(const float* v, size_t n) {
    std::string s = "[";
    for (size_t i = 0; i < n; ++i)
        s += (i ? "," : "") + jsem::numberText(v[i]);
    return s + "]";
}
std::string col(const Color& c) {
    return floats(c.data(), c.size());
}
// A missing text reads "null" while an empty one reads as nothing, so the log keeps the two apart.
std::string text(const Text& t) {
    return t.value_or("null");
}

// A window that logs each scene call before passing it on.
class RecordingFrame : public ZuVistraFrame {
public:
    // The log is held by reference and must outlive the window. The base constructor runs first,
    // and virtual calls made inside it would not reach the overrides below, so logging begins with
    // this "window" line. The id is the number of the window in order of making and starts each of
    // its lines, as in "2:fit(true)".
    RecordingFrame(std::vector<std::string>& log, int id, const Text& title, int32_t w, int32_t h, bool sync)
        : ZuVistraFrame(title, w, h, sync), log_(log), id_(std::to_string(id) + ":") {
        note("window(" + text(title) + "," + std::to_string(w) + "," + std::to_string(h) + "," +
             (sync ? "sync" : "nosync") + ")");
    }

    // The call is noted before it is passed on, here and in the overrides below, so a call that
    // throws in the real window still leaves its line in the log.
    void addBoundingBox(const zupkg::fund::bbox::ZuBBox3d& b, const Color& c) override {
        note("bbox(" + nums({b.x0, b.y0, b.z0, b.x1, b.y1, b.z1}) + "," + col(c) + ")");
        ZuVistraFrame::addBoundingBox(b, c);
    }
    // The whole number o is printed without a fraction, between the six numbers before it and the
    // three after it: "box(1.0,2.0,3.0,0.5,1.0,2.0,102,0.1,...".
    void addBox(double x, double y, double z, double sx, double sy, double sz, int32_t o, double ax,
                double ay, double az, const Color& c) override {
        note("box(" + nums({x, y, z, sx, sy, sz}) + "," + std::to_string(o) + "," + nums({ax, ay, az}) + "," +
             col(c) + ")");
        ZuVistraFrame::addBox(x, y, z, sx, sy, sz, o, ax, ay, az, c);
    }
    void addColorCube(double x, double y, double z, double s) override {
        note("ccube(" + nums({x, y, z, s}) + ")");
        ZuVistraFrame::addColorCube(x, y, z, s);
    }
    void addCylinder(double x0, double y0, double z0, double x1, double y1, double z1, double r,
                     const Color& c) override {
        note("cylinder(" + nums({x0, y0, z0, x1, y1, z1, r}) + "," + col(c) + ")");
        ZuVistraFrame::addCylinder(x0, y0, z0, x1, y1, z1, r, c);
    }
    // The kind decides the form of the line: an ambient light logs its colour alone, and any other
    // kind is logged as directional, with its direction after the colour.
    void addLight(const std::shared_ptr<scene::Light>& l) override {
        if (l->getKind() == scene::Light::AMBIENT)
            note("light(ambient," + floats(l->getColor().data(), 3) + ")");
        else
            note("light(directional," + floats(l->getColor().data(), 3) + "," +
                 floats(l->getDirection().data(), 3) + ")");
        ZuVistraFrame::addLight(l);
    }
    void addLine(double x0, double y0, double z0, double x1, double y1, double z1, const Color& c) override {
        note("line(" + nums({x0, y0, z0, x1, y1, z1}) + "," + col(c) + ")");
        ZuVistraFrame::addLine(x0, y0, z0, x1, y1, z1, c);
    }
    void addPoint(double x, double y, double z, const Color& c) override {
        note("point(" + nums({x, y, z}) + "," + col(c) + ")");
        ZuVistraFrame::addPoint(x, y, z, c);
    }
    // The coordinates arrive as one flat array, three floats to a point, so two points log six
    // numbers in one pair of brackets. A wrong count or start column therefore shows directly in
    // the line.
    void addPoints(const std::vector<float>& xyz, const Color& c) override {
        note("points(" + floats(xyz.data(), xyz.size()) + "," + col(c) + ")");
        ZuVistraFrame::addPoints(xyz, c);
    }
    void addSphere(double x, double y, double z, double r, const Color& c) override {
        note("sphere(" + nums({x, y, z, r}) + "," + col(c) + ")");
        ZuVistraFrame::addSphere(x, y, z, r, c);
    }
    // The text and the font are written without quotes, so a comma inside either could not be told
    // from a separator; the scenes use none.
    void addText2D(double x, double y, double z, int32_t o, double ax, double ay, double az,
                   const std::string& t, const Color& c, const std::string& font, int32_t size,
                   int32_t style) override {
        note("text2d(" + nums({x, y, z}) + "," + std::to_string(o) + "," + nums({ax, ay, az}) + "," + t +
             "," + col(c) + "," + font + "," + std::to_string(size) + "," + std::to_string(style) + ")");
        ZuVistraFrame::addText2D(x, y, z, o, ax, ay, az, t, c, font, size, style);
    }
    // Logged only: the texture itself is the area's business.
    void addTextureTriangle(double x0, double y0, double z0, double x1, double y1, double z1, double x2,
                            double y2, double z2, const Text& path, int32_t a, int32_t b, int32_t c,
                            int32_t d, int32_t e, int32_t f) override {
        // The path is logged as the row gave it, not joined to the base folder, and an empty cell
        // shows as "null". As nothing is passed on, the scenes can name textures such as tex.png
        // that are never written to the folder.
        note("ttriangle(" + nums({x0, y0, z0, x1, y1, z1, x2, y2, z2}) + "," + text(path) + "," +
             std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(d) +
             "," + std::to_string(e) + "," + std::to_string(f) + ")");
    }
    void addTriangle(double x0, double y0, double z0, double x1, double y1, double z1, double x2, double y2,
                     double z2, const Color& c) override {
        note("triangle(" + nums({x0, y0, z0, x1, y1, z1, x2, y2, z2}) + "," + col(c) + ")");
        ZuVistraFrame::addTriangle(x0, y0, z0, x1, y1, z1, x2, y2, z2, c);
    }
    // Although it only reads, this call is logged too, because the scenes check that each light
    // row asks for the background, and does so after a background row has set it.
    std::shared_ptr<scene::Background> getBackgroundVS() override {
        note("getBackground");
        return ZuVistraFrame::getBackgroundVS();
    }
    // Only the three colour parts are logged. A second background, or one after a light, is
    // refused with a ZuVSException, which the failing cases check.
    void setBackgroundVS(const std::shared_ptr<scene::Background>& bg) override {
        note("background(" + floats(bg->getColor().data(), 3) + ")");
        ZuVistraFrame::setBackgroundVS(bg);
    }
    // Window, texture and action rows each lead to this call, so one window may log the same
    // folder several times.
    void setBasePath(const Text& p) override {
        note("base(" + text(p) + ")");
        ZuVistraFrame::setBasePath(p);
    }
    void setDisplayAdjustmentFlag(bool f) override {
        note(std::string("fit(") + (f ? "true" : "false") + ")");
        ZuVistraFrame::setDisplayAdjustmentFlag(f);
    }
    void setMotionParameters(double r, double t) override {
        note("motion(" + nums({r, t}) + ")");
        ZuVistraFrame::setMotionParameters(r, t);
    }
    // Logs the line as the reader rebuilt it from the cells, not as it stood in the scene file,
    // and then lets the real window keep it for actionLine().
    void setAction(const Text& line) override {
        note("action(" + text(line) + ")");
        ZuVistraFrame::setAction(line);
    }

private:
    void note(const std::string& s) { log_.push_back(id_ + s); }
    // A reference to the fixture's log, shared by all windows of a test, so that the order of
    // calls across windows is kept.
    std::vector<std::string>& log_;
    std::string id_;
};

// Reads scene texts through recording windows, in a folder whose name holds
// a blank, and closes the windows afterwards.
class SceneReaderTest : public ::testing::Test {
protected:
    // Puts a frame maker in place of the reader's own, so that each window the reader asks for is
    // a recording one. The maker captures this fixture and must be taken out again before the
    // fixture goes.
    void SetUp() override {
        folder = dir.path() / "my scenes";
        std::filesystem::create_directories(folder);
        previous = ZuCsvIO::setFrameMaker([this](const Text& t, int32_t w, int32_t h, bool s) {
            // The number is taken before the window is added to the list, so the first window is
            // 1. It is the same number that read() reports for the returned window.
            auto* f = new RecordingFrame(log, static_cast<int>(windows.size()) + 1, t, w, h, s);
            windows.push_back(f);
            return f;
        });
    }
    void TearDown() override {
        // The earlier maker is restored first, as the one installed in SetUp() refers to this
        // fixture, which is about to end. Then the windows are deleted, while the log they refer
        // to still exists.
        ZuCsvIO::setFrameMaker(previous);
        for (ZuVistraFrame* w : windows)
            delete w;
    }

    // Each call writes to the same path, so a second scene in one test replaces the first.
    std::string write(const std::string& scene) {
        const std::string path = (folder / "scene.csv").string();
        testsupport::writeAll(path, scene);
        return path;
    }

    // The log, then which window the reader returned.
    std::vector<std::string> read(const std::string& scene) {
        // The log is copied after the reader has finished and is not cleared, so a second read in
        // one test would also give the lines of the first.
        ZuVistraFrame* returned = ZuCsvIO::readVistraFrame(write(scene));
        std::vector<std::string> out = log;
        std::string which = "none";
        // The returned pointer is looked up among the windows made. A null result matches none of
        // them and stays "none", which is what a scene without any drawing or window row gives.
        for (size_t i = 0; i < windows.size(); ++i)
            if (windows[i] == returned) which = std::to_string(i + 1);
        out.push_back("returned " + which);
        return out;
    }

    // Declared before the other members, so it is destroyed after them.
    testsupport::TempDir dir;
    std::filesystem::path folder;
    std::vector<std::string> log;
    // The windows in order of making. The fixture owns them and deletes them in TearDown(), so a
    // test must not delete one itself.
    std::vector<ZuVistraFrame*> windows;
    // The maker that was in use before SetUp(), kept so that tests which run later find the reader
    // unchanged.
    ZuCsvIO::FrameMaker previous;
};

// One scene text and the complete log it must lead to, closed by the line that names the returned
// window.
struct SceneCase {
    const char* name;
    const char* scene;
    std::vector<std::string> expected; // "$DIR" stands for the scene's folder
};
// Test listings name a case, not its bytes.
void PrintTo(const SceneCase& c, std::ostream* os) {
    *os << c.name;
}

// The window made when a row needs one and no window row has come yet. Its title is an empty text,
// not a missing one, so nothing stands before the comma; an empty title cell in a window row logs
// "null" instead.
const std::string kDefault = "1:window(,400,400,nosync)";
// Colours have four parts, and the named ones end in 0. The form "cv" takes its fourth part from
// the row, as in [0.25,0.5,1.0,0.75].
const std::string kWhite = "[1.0,1.0,1.0,0.0]";
const std::string kRed = "[1.0,0.0,0.0,0.0]";

const SceneCase kScenes[] = {
    {"EmptyFile", "", {"returned none"}},
    {"OnlyComments", "# a comment\n\n#,sphere\n  # indented\n", {"returned none"}},
    {"OnlyVersionRow", "vistra, 1.0\n", {"returned none"}},
    {"HelpVersionAndUnknownRowsAreSkipped",
     "vistra3, 1.0\npointset, 1, cn, red, 0, 0, 0\nbbox, 0,0,0,1,1,1, "
     "cn, red\nspheres, 0, 0, 0, 1, cn, red\n",
     {"returned none"}},
    {"ShapeAloneMakesTheDefaultWindow",
     "sphere, 0, 0, 0, 0.5, cn, white\n",
     {kDefault, "1:sphere(0.0,0.0,0.0,0.5," + kWhite + ")", "returned 1"}},
    {"WindowRowWithoutOptionsIsSynchronisedAndFitted",
     "window-parameters, Sample, 300, 300\n",
     {"1:window(Sample,300,300,sync)", "1:fit(true)", "1:base($DIR)", "returned 1"}},
    {"WindowRowNoNo",
     "window-parameters, Sample, 300, 300, no, no\n",
     {"1:window(Sample,300,300,nosync)", "1:fit(false)", "1:base($DIR)", "returned 1"}},
    {"WindowRowWordsAndEmptyTitle",
     "Window_Parameters, , 300.9, 20, SYNCHRONISED, Adjusted\n",
     {"1:window(null,300,20,sync)", "1:fit(true)", "1:base($DIR)", "returned 1"}},
    {"WindowRowOffAndEmptyCells",
     "windowparameter, T, 64, 48, off, \n",
     {"1:window(T,64,48,nosync)", "1:fit(true)", "1:base($DIR)", "returned 1"}},
    {"QuotedTitleKeepsItsQuotes",
     "window-parameters, \"My scene\", 10, 10\n",
     {"1:window(\"My scene\",10,10,sync)", "1:fit(true)", "1:base($DIR)", "returned 1"}},
    {"RowsBeforeAWindowRowStayInTheDefaultWindow",
     "sphere, 0, 0, 0, 1, cn, red\nwindow-parameters, W, 100, 100\nsphere, 1, 1, 1, 2, cn, white\n",
     {kDefault, "1:sphere(0.0,0.0,0.0,1.0," + kRed + ")", "2:window(W,100,100,sync)", "2:fit(true)",
      "2:base($DIR)", "2:sphere(1.0,1.0,1.0,2.0," + kWhite + ")", "returned 2"}},
    {"ColourInBothForms",
     "point, 1, 1, 1, cv, 1, 0, 0, 0\nPoint, 1, 1, 1, cn, red\npoint, 0,0,0, CVEC, 0.25, "
     "0.5, 1, 0.75\n",
     {kDefault, "1:point(1.0,1.0,1.0," + kRed + ")", "1:point(1.0,1.0,1.0," + kRed + ")",
      "1:point(0.0,0.0,0.0,[0.25,0.5,1.0,0.75])", "returned 1"}},
    {"PointSetsStartAfterEitherColourForm",
     "points, 2, cn, red, 1, 1, 1, 2, 2, 2\npointSet, 1, cv, 0, 0, 1, 0, 9.5, 9, 9, 99\nPoints, 1, CN, "
     "Violet, -1, -2, -3\n",
     {kDefault, "1:points([1.0,1.0,1.0,2.0,2.0,2.0]," + kRed + ")",
      "1:points([9.5,9.0,9.0],[0.0,0.0,1.0,0.0])", "1:points([-1.0,-2.0,-3.0],[1.0,0.0,1.0,0.0])",
      "returned 1"}},
    {"EveryPrimitiveRow",
     "cylinder, 0, 0, 0, 0, 0, 2, 0.1, cn, green\n"
     "Line, 0, 0, 0, 1, 2, 3, cn, blue\n"
     "triangle, 0, 0, 0, 1, 0, 0, 0, 1, 0, cn, yellow\n"
     "t-triangle, 0, 0, 0, 10, 0, 0, 0, 10, 0, tex.png, 50, 1000, 850, 1000, 50, 50.7\n"
     "T_Triangle, 0, 0, 0, 1, 0, 0, 0, 1, 0, , 0, 0, 1, 0, 0, 1\n"
     "b-box, 0, 0, 0, 10, 10, 10, cn, yellow\n"
     "Box, 1, 2, 3, 0.5, 1, 2, 102, 0.1, 0.2, 0.3, cn, orange\n"
     "c-cube, 5, 5, 5, 0.5\n"
     "text2D, 0, 0, 10, 12, -0.5, 0, 0, Vistra, cn, white, Dialog, 300, 1\n"
     "t2d, 1, 2, 3, 0, 0, 0, 0, hi, cv, 1, 1, 0, 0, Serif, 20.9, 0\n"
     "sphere, 0, 0, 0, 1, cn, pink\n",
     {kDefault, "1:cylinder(0.0,0.0,0.0,0.0,0.0,2.0,0.1,[0.0,1.0,0.0,0.0])",
      "1:line(0.0,0.0,0.0,1.0,2.0,3.0,[0.0,0.0,1.0,0.0])",
      "1:triangle(0.0,0.0,0.0,1.0,0.0,0.0,0.0,1.0,0.0,[1.0,1.0,0.0,0.0])", "1:base($DIR)",
      "1:ttriangle(0.0,0.0,0.0,10.0,0.0,0.0,0.0,10.0,0.0,tex.png,50,1000,850,1000,50,50)", "1:base($DIR)",
      "1:ttriangle(0.0,0.0,0.0,1.0,0.0,0.0,0.0,1.0,0.0,null,0,0,1,0,0,1)",
      "1:bbox(0.0,0.0,0.0,10.0,10.0,10.0,[1.0,1.0,0.0,0.0])",
      "1:box(1.0,2.0,3.0,0.5,1.0,2.0,102,0.1,0.2,0.3,[0.9372549,0.5058824,0.05882353,0.0])",
      "1:ccube(5.0,5.0,5.0,0.5)", "1:text2d(0.0,0.0,10.0,12,-0.5,0.0,0.0,Vistra," + kWhite + ",Dialog,300,1)",
      "1:text2d(1.0,2.0,3.0,0,0.0,0.0,0.0,hi,[1.0,1.0,0.0,0.0],Serif,20,0)",
      "1:sphere(0.0,0.0,0.0,1.0,[0.9372549,0.56078434,0.05882353,0.0])", "returned 1"}},
    // Cells of every number kind, texts kept in the row and in its own
    // storage, and colours of both forms read in turn, so that one row's
    // colour never shows in the next.
    {"CellsOfEveryKindAndLength",
     "window_parameters_of_this_scene, a title longer than a few letters, 4294967696, 300.9f, "
     "synchronised-with-others, adjust-to-the-window\n"
     "point, 1, 12345678901, 1.5f, cn, red\n"
     "point, #10, -0.0, 1e3, ColourVector, 0.5, 1, 2f, 3\n"
     "point, 0, 0, 0, cn, red\n"
     "sphere, 0, 0, 0, 1, cv, 0, 0, 1, 0\n"
     "sphere, 0, 0, 0, 2, cn, Red\n"
     "Sphere, 0, 0, 0, 3, CN, white\n",
     {"1:window(a title longer than a few letters,400,300,sync)", "1:fit(true)", "1:base($DIR)",
      "1:point(1.0,1.2345678901E10,1.5," + kRed + ")", "1:point(16.0,-0.0,1000.0,[0.5,1.0,2.0,3.0])",
      "1:point(0.0,0.0,0.0," + kRed + ")", "1:sphere(0.0,0.0,0.0,1.0,[0.0,0.0,1.0,0.0])",
      "1:sphere(0.0,0.0,0.0,2.0," + kRed + ")", "1:sphere(0.0,0.0,0.0,3.0," + kWhite + ")", "returned 1"}},
    {"LightsFetchTheBackgroundAfterItIsSet",
     "background, 0.1, 0, 0\nlight, ambient, 1.0, 0.8, 0.6\nLight, Directional, 0.6, 0.8, 1.0, 1, -1, -1\n",
     {kDefault, "1:background([0.1,0.0,0.0])", "1:getBackground", "1:light(ambient,[1.0,0.8,0.6])",
      "1:getBackground", "1:light(directional,[0.6,0.8,1.0],[1.0,-1.0,-1.0])", "returned 1"}},
    {"MotionParameters",
     "motion-parameters, 0.17444, 0.1\n",
     {kDefault, "1:motion(0.17444,0.1)", "returned 1"}},
    {"ActionLineIsRebuiltFromTypedCells",
     "action, shot.mi, TOX, 0.10, W, 010, SS\n",
     {kDefault, "1:base($DIR)", "1:action(action,shot.mi,TOX,0.1,W,8,SS,)", "returned 1"}},
    {"ActionLineKeepsEmptyCellsQuotesAndNumberForms",
     "Actions, , \"q\", 08, 1e3, #10, true, -0.0\n",
     {kDefault, "1:base($DIR)", "1:action(Actions,,\"q\",8.0,1000.0,16,true,-0.0,)", "returned 1"}},
    {"LaterActionRowReplacesTheLine",
     "action, a.mi, SS\nwindow-parameters, W, 10, 10\naction, b.mi, SS\n",
     {kDefault, "1:base($DIR)", "1:action(action,a.mi,SS,)", "2:window(W,10,10,sync)", "2:fit(true)",
      "2:base($DIR)", "2:base($DIR)", "2:action(action,b.mi,SS,)", "returned 2"}},
};

// Joins the fixture to the table, so each scene runs with its own folder, log and windows, and
// window numbers start at 1 again.
class SceneTable : public SceneReaderTest, public ::testing::WithParamInterface<SceneCase> {};

TEST_P(SceneTable, WindowsReceive) {
    const SceneCase& c = GetParam();
    std::vector<std::string> expected;
    // Taken by value because the placeholder is replaced in the copy. The folder is a temporary
    // one, so its name is known only at run time. Just the first "$DIR" of a line is replaced,
    // which is enough as no line has two.
    for (std::string e : c.expected) {
        const auto at = e.find("$DIR");
        if (at != std::string::npos) e.replace(at, 4, folder.string());
        expected.push_back(e);
    }
    // Whole lists are compared, so a missing, additional or misplaced call fails as surely as a
    // wrong number.
    EXPECT_EQ(read(c.scene), expected);
}

// The names become parts of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, SceneTable, ::testing::ValuesIn(kScenes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneReaderTest, ActionLineReachesTheReturnedWindow) {
    ZuVistraFrame* w = ZuCsvIO::readVistraFrame(write("action, shot.mi, TOX, 0.10, W, 010, SS\n"));
    ASSERT_NE(w, nullptr);
    // Reads the line back from the real window, past the log. 0.10 and 010 have become 0.1 and 8,
    // and the closing comma belongs to the line.
    EXPECT_EQ(w->actionLine(), Text("action,shot.mi,TOX,0.1,W,8,SS,"));
}

TEST_F(SceneReaderTest, RelativePathGetsTheAbsoluteFolder) {
    const std::string path = write("window-parameters, R, 10, 10\n");
    const std::string relative = std::filesystem::relative(path).string();
    // Makes sure the path is really relative; with an absolute one the test would prove nothing.
    ASSERT_NE(relative.front(), '/');
    ZuCsvIO::readVistraFrame(relative);
    // A window row logs the window, then the fit flag, then the folder, so the folder is entry 2
    // when counting from 0.
    const std::string base = log.at(2);
    ASSERT_EQ(base.rfind("1:base(/", 0), 0u) << base;
    // "1:base(" has 7 characters and the closing bracket 1, so size - 8 characters from position 7
    // are the path itself. The folders are compared on disk and not as text, since a path made
    // from a relative one may still hold parts such as "..".
    EXPECT_TRUE(std::filesystem::equivalent(base.substr(7, base.size() - 8), folder)) << base;
}

// --- failures ---

struct FailingCase {
    const char* name;
    const char* scene;
    // Chooses the failure type to expect. "any" asks for no special type beyond jsem::Failure.
    const char* kind;    // "type", "vs", "negative", "size", "any"
    // An empty text is found in each message, so such a case checks only that the reading fails.
    std::string message; // a part of the message; "$FILE" stands for the path
};
void PrintTo(const FailingCase& c, std::ostream* os) {
    *os << c.name;
}

// Rows and columns in the messages count from 1, and skipped rows count as well. For "points, 2,
// cn, red, 1, 1, 1, 2, 2" the coordinates begin at column 5 and six are needed, so column 10 is
// the first one missing. The count 1431655766 times 3 is 2^32 + 2, which would shrink to 2 in 32
// bits and pass as backed by the row. A window of 16384 x 16384 keeps to both side limits, yet its
// 268435456 pixels exceed the limit of 67108864.
const FailingCase kFailures[] = {
    {"RowOfBlanks", "   \n", "type", "row 1, column 1: a text is expected, but the row ends before it"},
    {"KeywordCellEmpty", ", 1, 2\n", "type",
     "$FILE: row 1, column 1: a text is expected, but the cell is empty"},
    {"KeywordIsANumber", "12, 1\n", "type", "row 1, column 1: a text is expected, but the cell holds \"12\""},
    {"RealHoldsText", "sphere, 0, 0, x, 0.5, cn, white\n", "type",
     "row 1, column 4: a number is expected, but the cell holds the text \"x\""},
    {"RealIsEmpty", "sphere, 0, 0, 0, , cn, white\n", "type",
     "row 1, column 5: a number is expected, but the cell is empty"},
    {"RealIsATruthValue", "sphere, true, 0, 0, 1, cn, white\n", "type", "column 2: a number is expected"},
    {"RowEndsBeforeTheColour", "vistra, 1\nsphere, 0, 0, 0\n", "type",
     "row 2, column 5: a number is expected, but the row ends before it"},
    {"ColourMarkerIsANumber", "sphere, 0, 0, 0, 1, 5, white\n", "type", "column 6: a text is expected"},
    {"ColourVectorTooShort", "point, 1, 1, 1, cv, 1, 0, 0\n", "type",
     "column 9: a number is expected, but the row ends before it"},
    {"ColourNameIsANumber", "point, 1, 1, 1, cn, 5\n", "type",
     "row 1, column 6: a text is expected, but the cell holds \"5\""},
    {"RealHoldsALongText", "point, 1, a-long-text-cell, 1, cn, red\n", "type",
     "row 1, column 3: a number is expected, but the cell holds the text \"a-long-text-cell\""},
    {"KeywordIsAReal", "vistra, 1\n1.5, 2\n", "type",
     "row 2, column 1: a text is expected, but the cell holds \"1.5\""},
    {"UnknownLongColourName", "point, 1, 1, 1, cn, whiteness-of-snow\n", "vs",
     ">>> Unknown Color Name : whiteness-of-snow <<<"},
    {"ColourNameMissing", "point, 1, 1, 1, cn\n", "vs", ">>> Unknown Color Name : null <<<"},
    {"UnknownColourName", "sphere, 0, 0, 0, 1, cn, purple\n", "vs", ">>> Unknown Color Name : purple <<<"},
    {"UnknownLightName", "light, spot, 1, 1, 1\n", "vs", ">>> Unknown Light Name : spot <<<"},
    {"LightKindIsANumber", "light, 3, 1, 1, 1\n", "type", "column 2: a text is expected"},
    {"BackgroundAfterALight", "light, ambient, 1, 1, 1\nbackground, 0, 0, 0\n", "vs",
     "ZuVistraArea.setBackgroundVS() を実行されましたが"},
    {"SecondBackground", "background, 0, 0, 0\nbackground, 1, 1, 1\n", "vs", "setBackgroundVS()"},
    {"WindowTitleIsANumber", "window-parameters, 12, 300, 300\n", "type", "column 2: a text is expected"},
    {"WindowHeightMissing", "window-parameters, T, 300\n", "type", "column 4: an integer is expected"},
    {"WindowSyncIsANumber", "window-parameters, T, 3, 3, 1\n", "type", "column 5: a text is expected"},
    // A size the display cannot hold, or no size at all, fails before the
    // window is made.
    {"WindowSizeBeyondTheDisplay", "window-parameters, W, 100000, 100000\n", "size",
     "$FILE: row 1, column 3: the window cannot be made: a width of 100000 pixels is above the largest the "
     "display can hold (16384)"},
    {"WindowHeightBeyondTheDisplay", "vistra, 1\nwindow-parameters, W, 300, 16385\n", "size",
     "row 2, column 4: the window cannot be made: a height of 16385 pixels is above the largest"},
    {"WindowFrameBeyondMemory", "window-parameters, W, 16384, 16384\n", "size",
     "row 1, columns 3 and 4: the window cannot be made: a size of 16384 x 16384 pixels (268435456) is "
     "above the largest frame the display can hold (67108864 pixels)"},
    {"WindowWidthZero", "window-parameters, W, 0, 300\n", "size",
     "row 1, column 3: the window cannot be made: a width of 0 pixels is below 1"},
    {"WindowHeightNegative", "window-parameters, W, 300, -5\n", "size",
     "row 1, column 4: the window cannot be made: a height of -5 pixels is below 1"},
    {"TextIsEmpty", "text2D, 0, 0, 0, 0, 0, 0, 0, , cn, white, Dialog, 200, 0\n", "type", "column 9: a text"},
    {"FontStyleMissingAfterAVectorColour", "text2D, 0, 0, 0, 0, 0, 0, 0, hi, cv, 1, 1, 1, 0, Dialog, 200\n",
     "type", "column 17: an integer is expected, but the row ends before it"},
    {"TextureCornerIsText", "t-triangle, 0, 0, 0, 1, 0, 0, 0, 1, 0, t.png, 0, 0, a, 0, 0, 0\n", "type",
     "column 14: an integer is expected"},
    {"PointCountNegative", "points, -1, cn, red, 1, 1, 1\n", "negative", "a point count of -1 is negative"},
    // The count must be backed by cells before the array is made.
    {"PointCountFarBeyondTheRow", "points, 700000000, cn, red, 1, 2, 3\n", "type",
     "row 1, column 8: a number is expected, but the row ends before it"},
    {"PointCountWhoseTripleOverflows32Bits", "points, 1431655766, cn, red, 1, 2, 3\n", "type",
     "column 8: a number is expected, but the row ends before it"},
    {"PointCountOneShort", "points, 2, cn, red, 1, 1, 1, 2, 2\n", "type",
     "column 10: a number is expected, but the row ends before it"},
    {"PointSetWithoutPoints", "points, 0, cn, red\n", "any", ""},
};

class FailingTable : public SceneReaderTest, public ::testing::WithParamInterface<FailingCase> {};

// Checks the type, then the text. An exception that is not a jsem::Failure is not caught here and
// fails the test by itself.
TEST_P(FailingTable, FailsWithItsMessage) {
    const FailingCase& c = GetParam();
    const std::string path = write(c.scene);
    std::string message = c.message;
    // The message names the file by its full path, which differs between runs, so the placeholder
    // is filled in here.
    if (const auto at = message.find("$FILE"); at != std::string::npos) message.replace(at, 5, path);
    const std::string kind = c.kind;
    try {
        ZuCsvIO::readVistraFrame(path);
        // Reached only when the reader returns normally. It records a failure without throwing, so
        // the handler below does not run.
        ADD_FAILURE() << "no failure";
    } catch (const jsem::Failure& f) {
        if (kind == "type") {
            // The cast goes through the pointer, so a wrong type gives null and a readable test
            // failure, not a second exception. Types derived from the expected one pass too.
            EXPECT_NE(dynamic_cast<const jsem::TypeMismatch*>(&f), nullptr) << f.what();
        }
        if (kind == "vs") {
            EXPECT_NE(dynamic_cast<const ZuVSException*>(&f), nullptr) << f.what();
        }
        if (kind == "size") {
            EXPECT_NE(dynamic_cast<const jsem::InvalidArgument*>(&f), nullptr) << f.what();
            // The size has to be checked before the frame maker is called; a check after it would
            // leave an entry in this list.
            EXPECT_TRUE(windows.empty()) << "no window is made";
        }
        if (kind == "negative") {
            EXPECT_NE(dynamic_cast<const jsem::NegativeSize*>(&f), nullptr) << f.what();
        }
        // A failure may carry no message at all. It then counts as empty and fails every case that
        // expects some text.
        EXPECT_NE(f.message().value_or("").find(message), std::string::npos) << f.what();
        // Messages of this form are compared whole, which shows that no file name or position is
        // put before or after them. The other "vs" cases give only a part of a longer message and
        // stop at the search above.
        if (kind == "vs" && message.rfind(">>>", 0) == 0) {
            EXPECT_EQ(f.message(), Text(message));
        }
    }
}

// As in the table of scenes, the case names must be unique and fit for a test name.
INSTANTIATE_TEST_SUITE_P(Rows, FailingTable, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The first row makes the default window, the second makes W, and the third fails at its text cell
// "x". The reader closes neither window when it throws.
TEST_F(SceneReaderTest, WindowsMadeBeforeAFailureStayOpen) {
    const std::string path = write("sphere, 0, 0, 0, 1, cn, red\nwindow-parameters, W, 50, 50\nsphere, x\n");
    EXPECT_THROW(ZuCsvIO::readVistraFrame(path), jsem::TypeMismatch);
    ASSERT_EQ(windows.size(), 2u);
    for (ZuVistraFrame* w : windows)
        EXPECT_TRUE(w->isVisible());
}

// 5000 x 4000 makes 20000000 pixels, below the limit of 67108864, and both sides are below 16384.
// 1 x 1 is the smallest size accepted.
TEST_F(SceneReaderTest, LargeWindowSizesThatTheDisplayHoldsAreKept) {
    for (const char* row : {"window-parameters, W, 5000, 4000\n", "window-parameters, W, 1, 1\n"}) {
        SCOPED_TRACE(row);
        log.clear();
        EXPECT_NE(ZuCsvIO::readVistraFrame(write(row)), nullptr);
    }
    // The list is not cleared between the two reads, so it holds one window from each.
    EXPECT_EQ(windows.size(), 2u);
}

// The failure comes before a window is asked for, so a wrong path does not leave an empty default
// window open.
TEST_F(SceneReaderTest, MissingFileIsAnIOFailure) {
    EXPECT_THROW(ZuCsvIO::readVistraFrame((folder / "absent.csv").string()), jsem::IOError);
    EXPECT_TRUE(windows.empty());
}

// --- colour names ---

TEST(ColorNames, EachNameAndItsCapitalIsItsVector) {
    // The names are given partly in lower case and partly with a capital, and both spellings must
    // lead to the same vector.
    const struct {
        const char* name;
        std::vector<float> rgba;
    } names[] = {
        {"white", {1, 1, 1, 0}},
        {"Black", {0, 0, 0, 0}},
        {"gray050", {0.5f, 0.5f, 0.5f, 0}},
        {"Red", {1, 0, 0, 0}},
        {"green", {0, 1, 0, 0}},
        {"Blue", {0, 0, 1, 0}},
        {"yellow", {1, 1, 0, 0}},
        {"Violet", {1, 0, 1, 0}},
        {"orange", {0.9372549f, 0.5058824f, 0.05882353f, 0}},
        // The nearest single-precision value to 143/255 prints as 0.56078434.
        {"Pink", {0.9372549f, 0.56078434f, 0.05882353f, 0}},
    };
    // The vectors are compared part by part without a tolerance, so the table must hold the very
    // float values that the lookup gives.
    for (const auto& n : names)
        EXPECT_EQ(ZuColorNameVector::get(std::string(n.name)), n.rgba) << n.name;
}

// Near misses must fail: all capitals, "gray50" for "gray050", and "reddish", which merely begins
// with a known name.
TEST(ColorNames, WholeNamesOnly) {
    for (const char* bad : {"WHITE", "gray50", "reddish", "", "dark red"}) {
        try {
            ZuColorNameVector::get(std::string(bad));
            ADD_FAILURE() << bad;
        } catch (const ZuVSException& e) {
            // The name is repeated as it was given, so the empty one leaves two blanks in a row
            // between the colon and "<<<".
            EXPECT_EQ(e.message(), Text(std::string(">>> Unknown Color Name : ") + bad + " <<<"));
        }
    }
    // A missing name fails like an unknown one. It is what a row ending right after "cn" leads to,
    // and its message then says "null".
    EXPECT_THROW(ZuColorNameVector::get(std::nullopt), ZuVSException);
}

TEST(ColorNames, EveryCallGivesANewVector) {
    std::vector<float> a = ZuColorNameVector::get(std::string("red"));
    // Changes the caller's copy only. If lookups handed out shared storage, the next "red" would
    // begin with 0 and a colour changed for one shape would show in later ones.
    a[0] = 0;
    EXPECT_EQ(ZuColorNameVector::get(std::string("red"))[0], 1.0f);
}

} // namespace

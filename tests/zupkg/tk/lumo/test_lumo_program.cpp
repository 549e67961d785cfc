// The lumo command run as a user runs it: the built program as a child on
// the test's X display, each command-line form's windows seen from outside
// (titles, places, the pixels of the display area against the picture as
// Pillow reads it), its standard error and its exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProgram.hpp"
#include "support/PillowSupport.hpp"
#include "support/TestSupport.hpp"
#include "support/X11Windows.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::joined;

// The toolkit's runtime folder, which a desktop session gives its programs
// (the toolkit warns without one).
std::vector<std::string> withRuntimeFolder(std::vector<std::string> env) {
    static const testsupport::TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    env.push_back("XDG_RUNTIME_DIR=" + runtime.path().string());
    return env;
}

class Lumo : public testsupport::ChildProgram {
public:
    explicit Lumo(const std::vector<std::string>& args, bool display = true,
                  const std::vector<std::string>& env = {})
        : ChildProgram(LUMO_EXECUTABLE, args, display, withRuntimeFolder(env)) {}
};

// The picture as Pillow reads it, 0xRRGGBB a pixel.
struct Expected {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int x, int y) const { return rgb[static_cast<size_t>(y) * width + x]; }
};

Expected expected(const std::string& path) {
    const testsupport::PillowPicture p = testsupport::pillowPicture(path, "RGB");
    Expected e{p.width, p.height, {}};
    for (size_t i = 0; i < p.pixels(); ++i)
        e.rgb.push_back(static_cast<uint32_t>(p.samples[3 * i]) << 16 |
                        static_cast<uint32_t>(p.samples[3 * i + 1]) << 8 |
                        static_cast<uint32_t>(p.samples[3 * i + 2]));
    return e;
}

std::string hex(uint32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", c);
    return text;
}

// Where the picture's top-left voxel shows in the window: the first pixel,
// row by row, that starts a square of side pixels of its colour (a side
// above 1 for a colour the window's letters have too).
std::optional<std::pair<int, int>> originOf(const x11windows::Picture& shot, uint32_t colour, int side = 1) {
    auto square = [&](int x0, int y0) {
        for (int y = y0; y < y0 + side; ++y)
            for (int x = x0; x < x0 + side; ++x)
                if (shot.at(x, y) != colour) return false;
        return true;
    };
    for (int y = 0; y + side <= shot.height; ++y)
        for (int x = 0; x + side <= shot.width; ++x)
            if (shot.at(x, y) == colour && square(x, y)) return std::make_pair(x, y);
    return std::nullopt;
}

// "" when the window shows the picture scaled to an area of width x height
// (one block of equal pixels a voxel, nothing of it past the area), else
// what differs.
std::string showsPicture(const x11windows::Picture& shot, const Expected& picture, int width, int height) {
    const auto origin = originOf(shot, picture.at(0, 0));
    if (!origin) return "the picture's first colour " + hex(picture.at(0, 0)) + " is nowhere in the window";
    const auto [ox, oy] = *origin;
    if (ox + width > shot.width || oy + height > shot.height)
        return "an area of " + std::to_string(width) + " x " + std::to_string(height) + " at (" +
               std::to_string(ox) + ", " + std::to_string(oy) + ") does not fit the window of " +
               std::to_string(shot.width) + " x " + std::to_string(shot.height);
    for (int j = 0; j < picture.height; ++j)
        for (int i = 0; i < picture.width; ++i) {
            const int x = ox + (2 * i + 1) * width / (2 * picture.width);
            const int y = oy + (2 * j + 1) * height / (2 * picture.height);
            if (shot.at(x, y) != picture.at(i, j))
                return "voxel (" + std::to_string(i) + ", " + std::to_string(j) + ") shows " +
                       hex(shot.at(x, y)) + ", not " + hex(picture.at(i, j));
        }
    // The area's edges: its last column and row show the last voxels, the
    // pixels just past them belong to something else.
    const uint32_t last = picture.at(picture.width - 1, picture.height - 1);
    if (shot.at(ox + width - 1, oy + height - 1) != last) return "the area is smaller than asked";
    if (ox + width < shot.width && shot.at(ox + width, oy + height - 1) == last) return "the area is wider";
    if (oy + height < shot.height && shot.at(ox + width - 1, oy + height) == last)
        return "the area is taller";
    return "";
}

// Grabs the window until it shows what check accepts ("" from it), for up
// to 10 s: the first paint may come after the window is mapped.
std::string waitForPicture(Lumo& p, const std::string& title,
                           const std::function<std::string(const x11windows::Picture&)>& check) {
    std::string last = "the window is not there";
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end) {
        if (auto shot = x11windows::grab(p.pid(), title)) {
            last = check(*shot);
            if (last.empty()) return last;
        }
        std::this_thread::sleep_for(100ms);
    }
    return last;
}

class LumoProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // A 120 x 90 colour picture whose pixels all differ, a damaged PNG,
        // and two 8-bit grey pictures of two halves.
        const auto made = testsupport::runPython(R"(
import sys
from PIL import Image
d = sys.argv[1]
im = Image.new("RGB", (120, 90))
im.putdata([(2 * x, 2 * y, 255 - x) for y in range(90) for x in range(120)])
im.save(d + "/photo.png")
for name, left, right in (("grey", 50, 200), ("halves", 0, 200)):
    g = Image.new("L", (64, 64))
    g.putdata([left if x < 32 else right for y in range(64) for x in range(64)])
    g.save(d + "/" + name + ".pgm")
open(d + "/bad.png", "wb").write(b"not a picture at all")
)",
                                                 {dir.path().string()});
        ASSERT_EQ(made.status, 0) << made.err;
        photo = dir.file("photo.png");
        picture = expected(photo);
        ASSERT_EQ(picture.width, 120);
    }
    // The program's standard error never carries the toolkit's warning of a
    // widget made off the GUI thread, which would show nothing.
    static void noThreadWarning(const Lumo& p) {
        EXPECT_EQ(p.err().find("different thread"), std::string::npos) << p.err();
        EXPECT_EQ(p.err().find("Cannot"), std::string::npos) << p.err();
    }
    testsupport::TempDir dir;
    std::string photo;
    Expected picture;
};

TEST_F(LumoProgram, AnImageShowsInItsWindowAtOneScreenPixelAVoxel) {
    Lumo p({photo});
    const std::string title = "LM0: " + photo;
    ASSERT_TRUE(p.showsWindows({title})) << joined(p.windows()) << p.err();
    EXPECT_EQ(
        waitForPicture(p, title, [&](const auto& shot) { return showsPicture(shot, picture, 120, 90); }), "");
    EXPECT_TRUE(p.close(title));
    EXPECT_EQ(p.wait(20s), 0);
    noThreadWarning(p);
}

TEST_F(LumoProgram, WindowSizeAppliesToEveryWindow) {
    Lumo p({"-ws", "300", "200", photo, photo});
    const std::string first = "LM0: " + photo, second = "LM1: " + photo;
    ASSERT_TRUE(p.showsWindows({first, second})) << joined(p.windows()) << p.err();
    for (const std::string& title : {first, second})
        EXPECT_EQ(
            waitForPicture(p, title, [&](const auto& shot) { return showsPicture(shot, picture, 300, 200); }),
            "")
            << title;
    // Closing one of two only closes it.
    EXPECT_TRUE(p.close(first));
    EXPECT_TRUE(p.showsWindows({second})) << joined(p.windows());
    EXPECT_EQ(p.wait(0ms), -1);
    EXPECT_TRUE(p.close(second));
    EXPECT_EQ(p.wait(20s), 0);
    noThreadWarning(p);
}

TEST_F(LumoProgram, NoArgumentShowsTheBlackDefaultImage) {
    Lumo p({});
    ASSERT_TRUE(p.showsWindows({"LM0: Lumo"})) << joined(p.windows()) << p.err();
    // The 100 x 100 black area: 100 rows holding a run of exactly 100 black
    // pixels (the menu's black letters make no such run).
    const auto check = [](const x11windows::Picture& shot) -> std::string {
        int rows = 0;
        for (int y = 0; y < shot.height; ++y) {
            int run = 0, longest = 0;
            for (int x = 0; x < shot.width; ++x) {
                run = shot.at(x, y) == 0 ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            if (longest == 100) ++rows;
            if (longest > 100) return "a black run of " + std::to_string(longest) + " pixels";
        }
        return rows == 100 ? "" : std::to_string(rows) + " rows of 100 black pixels";
    };
    EXPECT_EQ(waitForPicture(p, "LM0: Lumo", check), "");
    EXPECT_TRUE(p.close("LM0: Lumo"));
    EXPECT_EQ(p.wait(20s), 0);
    noThreadWarning(p);
}

TEST_F(LumoProgram, RangeSignedTypeAndSuffixChangeWhatIsShown) {
    struct Case {
        std::vector<std::string> args;
        std::string title;
        uint32_t left, right; // the two halves as shown
        int side = 64;        // of the display area
    };
    const std::string grey = dir.file("grey.pgm"), halves = dir.file("halves.pgm");
    // A 16-bit volume of 10 MiB, read on several threads: its first slice
    // is halves of 0 and 1000, its very last voxel -1000, and the rest 500.
    // The window shows the first slice over the range of all of them.
    const std::string volume = dir.file("volume.mi"), packed = dir.file("volume.mi.gz");
    {
        using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
        ZuMemoryVoxelBufferm v(1024, 1024, 5, ZuMemoryVoxelBufferm::Depth::BP16);
        for (int32_t z = 0; z < 5; ++z)
            for (int32_t y = 0; y < 1024; ++y)
                for (int32_t x = 0; x < 1024; ++x)
                    v.setValue(x, y, z, z > 0 ? 500 : x < 512 ? 0 : 1000);
        v.setValue(1023, 1023, 4, -1000);
        zupkg::fund::mi::ZuMappedImage::write(zupkg::fund::voxels::Path(volume), v);
        zupkg::fund::mi::ZuMappedImage::write(zupkg::fund::voxels::Path(packed), v);
    }
    const Case cases[] = {
        // Normalised over the image's own range (50, 200), then over (0, 100).
        {{grey}, "LM0: " + grey, 0x000000, 0xffffff},
        {{"-r", "0", "100", grey}, "LM0: " + grey, 0x808080, 0xffffff},
        // The README's form.
        {{"-r", "0", "100", "-ws", "128", "128", grey}, "LM0: " + grey, 0x808080, 0xffffff, 128},
        // 0 and 200 read unsigned, then signed as stored (200 is -56).
        {{"-u", halves}, "LM0: " + halves, 0x000000, 0xffffff},
        {{"-signedType", "-1", halves}, "LM0: " + halves, 0xffffff, 0x000000},
        {{"-signedType", "1", halves}, "LM0: " + halves, 0x000000, 0xffffff},
        // The suffix is put behind the name read; the title keeps the name.
        {{"-suffix", "pgm", dir.file("halves")}, "LM0: " + dir.file("halves"), 0x000000, 0xffffff},
        // 0 and 1000 over (-1000, 1000); read unsigned, over (0, 64536).
        {{"-ws", "256", "256", volume}, "LM0: " + volume, 0x808080, 0xffffff, 256},
        {{"-ws", "256", "256", packed}, "LM0: " + packed, 0x808080, 0xffffff, 256},
        {{"-u", "-ws", "256", "256", volume}, "LM0: " + volume, 0x000000, 0x040404, 256},
        {{"-u", "-ws", "256", "256", packed}, "LM0: " + packed, 0x000000, 0x040404, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        Lumo p(c.args);
        ASSERT_TRUE(p.showsWindows({c.title})) << joined(p.windows()) << p.err();
        const auto check = [&](const x11windows::Picture& shot) -> std::string {
            // The square area: the first pixel of the left half's grey, then
            // the middles of both halves, and the right half's end.
            const auto origin = originOf(shot, c.left, 6);
            if (!origin) return "no pixel of " + hex(c.left);
            const auto [ox, oy] = *origin;
            const int n = c.side;
            if (ox + n > shot.width || oy + n > shot.height) return "the area does not fit";
            const uint32_t l = shot.at(ox + n / 4, oy + n / 2), r = shot.at(ox + 3 * n / 4, oy + n / 2);
            if (shot.at(ox + n - 1, oy + n - 1) != r ||
                (ox + n < shot.width && shot.at(ox + n, oy + n - 1) == r))
                return "the area is not " + std::to_string(n) + " pixels wide";
            // One step of rounding either way in the normalised grey.
            auto near = [](uint32_t a, uint32_t b) {
                for (int shift : {0, 8, 16})
                    if (std::abs(static_cast<int>(a >> shift & 0xff) - static_cast<int>(b >> shift & 0xff)) >
                        1)
                        return false;
                return true;
            };
            if (!near(l, c.left) || !near(r, c.right)) return "the halves show " + hex(l) + " and " + hex(r);
            return "";
        };
        EXPECT_EQ(waitForPicture(p, c.title, check), "");
        EXPECT_TRUE(p.close(c.title));
        EXPECT_EQ(p.wait(20s), 0);
        noThreadWarning(p);
    }
}

TEST_F(LumoProgram, WindowPositionPlacesTheWindow) {
    Lumo p({"-wp", "20", "30", photo});
    const std::string title = "LM0: " + photo;
    ASSERT_TRUE(p.showsWindows({title})) << joined(p.windows()) << p.err();
    const auto g = x11windows::geometry(p.pid(), title);
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->x, 20);
    EXPECT_EQ(g->y, 30);
    EXPECT_EQ(
        waitForPicture(p, title, [&](const auto& shot) { return showsPicture(shot, picture, 120, 90); }), "");
    EXPECT_TRUE(p.close(title));
    EXPECT_EQ(p.wait(20s), 0);
    noThreadWarning(p);
}

// Edit mode gives the "edit" menu, whose "image process" item (Ctrl+A)
// opens the script window; without it the key does nothing.
TEST_F(LumoProgram, EditModeFromTheOptionOrTheEnvironment) {
    const std::string title = "LM0: " + photo;
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        bool edit;
    };
    const Case cases[] = {
        {{"-editON", photo}, {}, true},
        {{photo}, {"ZULUMO_EDIT_ON="}, true},
        {{photo}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args) + joined(c.env));
        Lumo p(c.args, true, c.env);
        ASSERT_TRUE(p.showsWindows({title})) << joined(p.windows()) << p.err();
        ASSERT_EQ(
            waitForPicture(p, title, [&](const auto& shot) { return showsPicture(shot, picture, 120, 90); }),
            "");
        bool opened = false;
        for (int attempt = 0; attempt < 5 && !opened; ++attempt) {
            ASSERT_TRUE(p.ctrl(title, "a"));
            opened = p.showsWindows({title, "LM0: image process"}, 2s);
        }
        EXPECT_EQ(opened, c.edit) << joined(p.windows());
        EXPECT_TRUE(p.close(title));
        EXPECT_EQ(p.wait(20s), 0);
        noThreadWarning(p);
    }
}

// A failing argument: the windows of the arguments before it stay and work,
// the failure is told in a line a person reads, and the program ends failed
// once they are closed.
TEST_F(LumoProgram, AFailingLaterArgumentKeepsEarlierWindowsAndEndsFailed) {
    const std::string bad = dir.file("bad.png");
    Lumo p({photo, bad, photo});
    const std::string title = "LM0: " + photo;
    ASSERT_TRUE(p.showsWindows({title})) << joined(p.windows()) << p.err();
    EXPECT_EQ(
        waitForPicture(p, title, [&](const auto& shot) { return showsPicture(shot, picture, 120, 90); }), "");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (p.err().find("cause") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(p.err(), "lumo: Appropriate image classes are not found. (適切な画像クラスが見付かりません．)\n"
                       "  cause: " +
                           bad + ": PNG: invalid signature\n");
    // The later argument is never opened.
    EXPECT_EQ(p.windows(), std::vector<std::string>{title});
    EXPECT_EQ(p.wait(0ms), -1) << "the window keeps the program alive";
    EXPECT_TRUE(p.close(title));
    EXPECT_EQ(p.wait(20s), 1);
}

TEST_F(LumoProgram, FailuresWithoutAWindowEndAtOnceAndSayWhy) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string missing = dir.file("missing.png");
    const Case cases[] = {
        {{"-r", "a", "b", photo}, "lumo: -r: 'a' is not an integer\n"},
        {{"-ws", "300", photo}, "lumo: -ws: '" + photo + "' is not an integer\n"},
        {{"-r", "5"}, "lumo: -r: 2 integers are needed, 1 given\n"},
        {{"-signedType", "x", photo}, "lumo: -signedType: 'x' is not an integer\n"},
        {{photo, "-suffix"}, "lumo: -suffix: a suffix is needed\n"},
        {{"-h", "-wp", "1", "y"}, "lumo: -wp: 'y' is not an integer\n"},
        {{dir.file("bad.png")},
         "lumo: Appropriate image classes are not found. (適切な画像クラスが見付かりません．)\n"
         "  cause: " +
             dir.file("bad.png") + ": PNG: invalid signature\n"},
        {{missing},
         "lumo: Appropriate image classes are not found. (適切な画像クラスが見付かりません．)\n"
         "  cause: " +
             missing + " (No such file or directory)\n"},
        // No camera 1 here: nothing opens, and the image after it is never read.
        {{"zuvideo_pixels_device_1", photo}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(joined(c.args));
        Lumo p(c.args);
        EXPECT_EQ(p.wait(20s), 1);
        if (!c.err.empty()) {
            EXPECT_EQ(p.err(), c.err);
        } else {
            EXPECT_NE(p.err().find("ZUVIDEO_PIXELS: OPENCV mode\n"), std::string::npos) << p.err();
            EXPECT_NE(p.err().find("lumo: zuvideo_pixels_device_1: no picture comes from it\n"),
                      std::string::npos)
                << p.err();
            EXPECT_EQ(p.err().find(photo), std::string::npos) << p.err();
        }
    }
}

TEST_F(LumoProgram, HelpNeedsNoDisplay) {
    for (const bool display : {false, true})
        for (const char* option : {"-h", "-help", "-v", "-version"}) {
            SCOPED_TRACE(std::string(option) + (display ? "" : " without a display"));
            Lumo p({option, photo}, display);
            EXPECT_EQ(p.wait(20s), 0);
            const std::string err = p.err();
            EXPECT_EQ(err.rfind("● 名前\n", 0), 0u) << err.substr(0, 200);
            EXPECT_NE(err.find(" Version"), std::string::npos);
            EXPECT_EQ(p.out(), "");
            EXPECT_TRUE(p.windows().empty());
        }
    // A window without a display is refused in words.
    Lumo p({photo}, false);
    EXPECT_EQ(p.wait(20s), 1);
    EXPECT_EQ(p.err(), "lumo: No display to open a window on (DISPLAY is not set)\n");
}

} // namespace

// Raster drawing beside Pillow's ImageDraw, on the same figures in the same
// run: 100,000 segments of length up to 200 (ImageDraw.line, width 1) and
// 10,000 filled circles of radius up to 20 (ImageDraw.ellipse with a fill),
// drawn into a 1024 x 1024 image of 32-bit values (Pillow's mode "I").
// Pillow is timed inside Python around the drawing loop alone; both sides
// take the median of 5 runs after one untimed warm-up. Rates are figures per
// second; the ratio is ours over Pillow's.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/tk/Stdlib/ZuDrawer.hpp"

namespace {

using zupkg::fund::pixels::ZuMemoryPixelBufferm;
using zupkg::tk::Stdlib::ZuDrawer;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

// Also passed to the Python script as its third argument, so both images have the same side.
constexpr int32_t kSize = 1024;

// The start lies inside the image but the end may not: x0 = 1000 with length 100 at angle 0 gives
// x1 = 1100, so both sides also have to deal with figures that cross the border.
struct Segment {
    int32_t x0, y0, x1, y1, value;
};
// The centre lies inside the image; the rim may pass the border by up to r pixels.
struct Disc {
    int32_t x, y, r, value;
};

// The image is created inside run(), as on our side, while parsing the rows stays outside it. The
// ellipse box includes both corners, so r = 3 spans x - 3 to x + 3, 7 pixels. Looking up the draw
// method once keeps attribute lookups out of the loop.
const std::string kPillow = R"(
import sys, time
from PIL import Image, ImageDraw
kind, path, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
rows = [tuple(int(v) for v in line.split()) for line in open(path)]
def run():
    image = Image.new("I", (size, size), 0)
    draw = ImageDraw.Draw(image)
    if kind == "line":
        line = draw.line
        for x0, y0, x1, y1, v in rows:
            line([(x0, y0), (x1, y1)], fill=v, width=1)
    else:
        ellipse = draw.ellipse
        for x, y, r, v in rows:
            ellipse([x - r, y - r, x + r, y + r], fill=v)
    return image
)" + std::string(benchsupport::kPythonMedianOfRun);

// The kind selects the figure in the script and also names the data file, so the two sets do not
// overwrite each other. Any kind other than "line" draws ellipses.
double pillowSeconds(const std::string& kind, const std::string& rows) {
    const std::string dir = "/tmp/zu_bench_drawer";
    std::system(("mkdir -p " + dir).c_str());
    const std::string script = dir + "/draw.py", data = dir + "/" + kind + ".txt";
    benchsupport::writeFile(script, kPillow);
    benchsupport::writeFile(data, rows);
    const std::string out = benchsupport::commandOutput("/usr/bin/python3 " + script + " " + kind + " " +
                                                        data + " " + std::to_string(kSize));
    return std::atof(out.c_str());
}

} // namespace

int main() {
    // The fixed seed repeats the same figures on every run with the same standard library. Adding
    // or reordering draws below changes all the figures that follow.
    std::mt19937 random(17);
    // Both ends are included, so coordinates run 0..1023. Values start at 1 to differ from the 0
    // background, and 1 << 30 still fits a signed 32-bit pixel.
    std::uniform_int_distribution<int32_t> coordinate(0, kSize - 1), value(1, 1 << 30), radius(0, 20);
    std::uniform_real_distribution<double> length(0, 200), angle(0, 2 * M_PI);

    std::vector<Segment> segments;
    std::string segmentRows;
    for (int n = 0; n < 100000; ++n) {
        const int32_t x0 = coordinate(random), y0 = coordinate(random);
        const double l = length(random), a = angle(random);
        // Ends are rounded to whole pixels here, once, so both sides get identical integers:
        // length 100 at 30 degrees gives offsets 87 and 50.
        const Segment s{x0, y0, x0 + static_cast<int32_t>(std::lround(l * std::cos(a))),
                        y0 + static_cast<int32_t>(std::lround(l * std::sin(a))), value(random)};
        segments.push_back(s);
        // One figure a line, fields separated by spaces, in the order in which the script unpacks
        // them.
        segmentRows += std::to_string(s.x0) + " " + std::to_string(s.y0) + " " + std::to_string(s.x1) + " " +
                       std::to_string(s.y1) + " " + std::to_string(s.value) + "\n";
    }
    std::vector<Disc> discs;
    std::string discRows;
    for (int n = 0; n < 10000; ++n) {
        // A braced list is evaluated left to right, so x, y, r and value are drawn from the
        // generator in that order.
        const Disc d{coordinate(random), coordinate(random), radius(random), value(random)};
        discs.push_back(d);
        discRows += std::to_string(d.x) + " " + std::to_string(d.y) + " " + std::to_string(d.r) + " " +
                    std::to_string(d.value) + "\n";
    }

    const double oursSegments = benchsupport::medianSeconds([&] {
        // A new image for each run puts its allocation in the time, matching Image.new in the
        // script.
        ZuMemoryPixelBufferm image(kSize, kSize, Depth::BP32);
        for (const Segment& s : segments)
            ZuDrawer::drawSegment(s.x0, s.y0, s.x1, s.y1, s.value, image);
    });
    const double oursDiscs = benchsupport::medianSeconds([&] {
        ZuMemoryPixelBufferm image(kSize, kSize, Depth::BP32);
        for (const Disc& d : discs)
            ZuDrawer::drawFilledCircle(d.x, d.y, d.r, d.value, image);
    });
    // Pillow starts only after both of our timings are done, so the two never compete for the
    // processor.
    const double pillowSegments = pillowSeconds("line", segmentRows);
    const double pillowDiscs = pillowSeconds("ellipse", discRows);
    std::printf("100,000 segments: ours %.4f s, Pillow ImageDraw.line %.4f s\n", oursSegments,
                pillowSegments);
    std::printf("10,000 filled circles: ours %.4f s, Pillow ImageDraw.ellipse %.4f s\n", oursDiscs,
                pillowDiscs);
    // 1e5 and 1e4 are the loop counts above and must change with them. 0.02 s for 100,000 segments
    // is 5,000,000 figures/s.
    benchsupport::report("segments (length up to 200)", 1e5 / oursSegments, 1e5 / pillowSegments,
                         "figures/s");
    benchsupport::report("filled circles (radius up to 20)", 1e4 / oursDiscs, 1e4 / pillowDiscs, "figures/s");
    return 0;
}

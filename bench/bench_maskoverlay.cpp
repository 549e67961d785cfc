// The mask overlayer's refresh of one 2048 x 2048 16-bit slice with all
// eight rows on (eight 8-bit masks; set, or and and mixed), beside numpy
// computing the same grey and tints with boolean masks on the same arrays,
// in the same run. Each side times itself: one untimed warm-up, median of
// 5; rates are refreshes/s, the ratio ours over numpy. Run it under an X
// display.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchSupport.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"
#include "zupkg/tk/lumo/MaskOverlayer.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace {

using zupkg::fund::mi::ZuMappedImage;
using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
using zupkg::tk::lumo::MaskOverlayer;
using zupkg::tk::lumo::ZuLumoFrame;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

// The mask files, the numpy reshape and the label formula all depend on this edge: one slice has
// 2048 * 2048 = 4194304 pixels.
constexpr int32_t kXY = 2048;
// The Python script carries the same eight names as its own literal list, so a change here has to
// be made there too, or the two colour sums part.
const char* const kTypes[] = {"set", "or", "and", "set", "or", "and", "or", "set"};
// (red, green, blue) of the rows, the overlayer's own defaults.
constexpr int kColors[8][3] = {{0, 0, 255},   {0, 255, 0},   {255, 0, 0}, {0, 255, 255},
                               {255, 0, 255}, {255, 255, 0}, {0, 0, 0},   {255, 255, 255}};

// Writes a Python script into dir, runs it and reads back two numbers: the median seconds, which
// it returns, and a colour sum, which decides same. The files slice.raw and m0.raw to m7.raw must
// already be in dir, and mx must differ from mn, since the script divides by their difference.
// Returns -1 if the script gave no usable answer; same then means nothing.
double numpySeconds(const std::string& dir, int32_t mn, int32_t mx, uint32_t check, bool& same) {
    const std::string script = dir + "/overlay.py";
    std::ofstream out(script);
    out << "import sys, time\nimport numpy as np\nd = sys.argv[1]\nn = " << kXY
        << "\na = np.fromfile(d + '/slice.raw', dtype=np.int16).reshape(n, n)\n"
           "masks = [np.fromfile(d + '/m%d.raw' % r, dtype=np.int8).reshape(n, n) for r in range(8)]\n"
           "types = "
        << "['set', 'or', 'and', 'set', 'or', 'and', 'or', 'set']\n"
        << "colors = [";
    // Each triple is packed with its first number in the low byte, so {0, 0, 255} becomes
    // 0xff0000, printed as 16711680.
    for (const auto& c : kColors)
        out << (c[0] | c[1] << 8 | c[2] << 16) << ", ";
    // Grey 500 in a range of 0 to 1000 gives 127.5, which rint takes to the even 128, and the
    // multiplication spreads it to 0x808080. The rows must run from 0 to 7, because each one
    // changes the colours its predecessors left. The first run() is the warm-up and also supplies
    // the colours for the sum; the middle of the five sorted times is the median.
    out << "]\nmn, mx = " << mn << ", " << mx
        << "\n"
           "def run():\n"
           "    g = np.clip(np.rint((a.astype(np.float64) - mn) * 255.0 / (mx - mn)), 0, "
           "255).astype(np.uint32)\n"
           "    c = g * np.uint32(0x010101)\n"
           "    for r in range(8):\n"
           "        sel = masks[r] == (1 + r % 4)\n"
           "        m = np.uint32(colors[r])\n"
           "        if types[r] == 'and': c[sel] &= m\n"
           "        elif types[r] == 'or': c[sel] |= m\n"
           "        else: c[sel] = m\n"
           "    return c\n"
           "c = run()\n"
           "times = []\n"
           "for _ in range(5):\n"
           "    t = time.perf_counter()\n"
           "    run()\n"
           "    times.append(time.perf_counter() - t)\n"
           "print(sorted(times)[2], int(c.sum(dtype=np.uint64)) & 0xffffffff)\n";
    // Closing flushes the script to disk before Python opens it.
    out.close();
    FILE* pipe = popen(("env OPENBLAS_NUM_THREADS=1 /usr/bin/python3 " + script + " " + dir).c_str(), "r");
    double seconds = -1;
    unsigned long sum = 0;
    // Both numbers have to parse; a Python that fails before its print leaves the pipe empty and
    // seconds at -1.
    if (pipe == nullptr || std::fscanf(pipe, "%lf %lu", &seconds, &sum) != 2) seconds = -1;
    if (pipe != nullptr) pclose(pipe);
    same = static_cast<uint32_t>(sum) == check;
    return seconds;
}

} // namespace

// Exits with 2 without a display, 1 when a step fails or the colours differ, and 0 only when both
// sides agree.
int main(int argc, char** argv) {
    if (!benchsupport::hasXDisplay()) return 2;
    QApplication app(argc, argv);
    const std::vector<int16_t> values = benchsupport::realisticVolume(kXY, kXY, 1);
    auto v = std::make_shared<ZuMemoryVoxelBufferm>(kXY, kXY, 1, Depth::BP16);
    std::memcpy(v->directVoxels()->data, values.data(), values.size() * sizeof(int16_t));
    ZuLumoFrame* w = ZuLumoFrame::create(v, std::string("big.mi"));
    MaskOverlayer* ov = w->openMaskOverlayer();

    // mkdtemp writes the real name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char dir[] = "/tmp/bench_maskoverlay_XXXXXX";
    if (::mkdtemp(dir) == nullptr) return 1;
    // Raw samples in the machine's byte order with no header, which is what np.fromfile expects.
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Python runs.
    std::ofstream(std::string(dir) + "/slice.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 2));
    for (int r = 0; r < 8; ++r) {
        // Blobs of labels 0..4 varying by row, so every row tints a share of the slice.
        auto m = std::make_shared<ZuMappedImage>(kXY, kXY, 1, Depth::BP8);
        auto* data = static_cast<int8_t*>(m->directVoxels()->data);
        // In row 1 the pixel x = 0, y = 16 gets (0 + 1 * 2) % 5 = 2, which is that row's target,
        // so it is tinted. Label 0 is no row's target.
        for (int32_t y = 0; y < kXY; ++y)
            for (int32_t x = 0; x < kXY; ++x)
                data[static_cast<size_t>(y) * kXY + x] =
                    static_cast<int8_t>(((x >> (3 + r % 3)) + (y >> 4) * (r + 1)) % 5);
        std::ofstream(std::string(dir) + "/m" + std::to_string(r) + ".raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(kXY) * kXY);
        MaskOverlayer::Mask& row = ov->masks[static_cast<size_t>(r)];
        row.maskImg = m;
        // The targets run 1, 2, 3, 4, 1, 2, 3, 4, the same expression as in the script's
        // selection.
        row.tgtValueSP->setValue(1 + r % 4);
        row.maskTypeCB->setCurrentText(kTypes[r]);
    }
    ov->actionPerformed(ov->overlayBtn);
    ov->syncRows();
    zupkg::fund::winv::ZuVoxelArea& area = w->displayArea("bench");
    const double ours = benchsupport::medianSeconds(
        [&] { area.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr); });
    // The mask drops the top byte, which numpy's colours lack. The sum wraps at 2^32, and the
    // script's 64-bit sum cut to its low 32 bits gives the same remainder.
    uint32_t check = 0;
    for (uint32_t p : area.displayBuffer())
        check += p & 0xffffff;
    // Numpy gets the range the overlayer really used, so both sides map the greys alike.
    const auto range = ov->setter->vnormalizer.getMinMaxValues();
    bool same = false;
    const double reference = numpySeconds(dir, (*range)[0], (*range)[1], check, same);
    std::system((std::string("rm -rf ") + dir).c_str());
    // Tested before same is used, because a failed run also leaves a meaningless sum.
    if (reference <= 0) {
        std::fprintf(stderr, "numpy did not run\n");
        return 1;
    }
    std::printf("%d x %d BP16, range (%d, %d), eight rows, colours %s numpy's\n", kXY, kXY, (*range)[0],
                (*range)[1], same ? "equal to" : "DIFFERENT FROM");
    benchsupport::report("mask overlay refresh", 1 / ours, 1 / reference, "refreshes/s");
    delete w;
    return same ? 0 : 1;
}

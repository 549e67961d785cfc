// The script's fft and ifft rows, run through ImageProcessor::process,
// against numpy: the centred power-of-two window the window is left with,
// the three spectrum slots, and what ifft writes back at the image's depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "jsem/LineScanner.hpp"
#include "support/TestSupport.hpp"
#include "support/VoxelSupport.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/tk/lumo/ImageProcessor.hpp"
#include "zupkg/tk/lumo/ImageProcessorCaller.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::csv2::ZuCsv;
using zupkg::fund::csv2::ZuCsvImpl;
using zupkg::tk::lumo::ImageProcessor;
using zupkg::tk::lumo::ZuDuplicatingSetterScope;
using zupkg::tk::lumo::ZuLumoTextSink;

struct NullSink : ZuLumoTextSink {
    void append(const std::string&) override {}
};

// Runs a script on the window with the duplicating setter, as the script window does.
void runScript(ZuLumoFrame& w, const std::string& text) {
    ZuCsvImpl t;
    jsem::LineScanner scanner(text);
    t.parse(scanner, ZuCsv::PATTERN_COMMA_SEPARATED, nullptr);
    NullSink out;
    ZuDuplicatingSetterScope scope(w.displayArea("test"));
    ImageProcessor ip;
    ip.process(w, t, out);
}

// Written straight from numpy, not from our routines: the window is the
// centred crop of the current slice to the largest powers of two; the rows'
// forward transform has the + sign and no scale, which for a real image is
// the conjugate of numpy's fft2; the parts are kept as float32; ifft of the
// parts the rows stored is the unnormalised - sign transform (numpy's fft2)
// over the pixel count, rounded half up, low 32 bits, then the image depth's
// bits as a signed value.
const char* const kOracle = R"(
import sys
import numpy as np
d, z, bits = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
src = np.load(d + '/source.npy')[z].astype(np.float64)
ys, xs = src.shape
wy, wx = 1 << (ys.bit_length() - 1), 1 << (xs.bit_length() - 1)
oy, ox = (ys - wy) // 2, (xs - wx) // 2
def save(name, v):
    np.save(d + '/want_' + name + '.npy', np.ascontiguousarray(v))
crop = src[oy:oy + wy, ox:ox + wx]
f = np.fft.fft2(crop)
re, im = f.real, -f.imag
parts = {'re': re, 'im': im, 'energy': np.sqrt((re * re + im * im) / 2)}
for name, v in parts.items():
    save(name, v.astype(np.float32).astype(np.float64))
save('crop', crop.astype(np.int64))
def f32(name):
    return np.load(d + '/got_' + name + '.npy')[0].astype(np.int32).view(np.float32).astype(np.float64)
h = f32('re') + 1j * f32('im')
back = np.fft.fft2(h).real / (wx * wy)
v = np.floor(back + 0.5).astype(np.int64)
v = ((v + (1 << 31)) % (1 << 32)) - (1 << 31)
m = 1 << bits
v = ((v + m // 2) % m) - m // 2
save('back', v)
)";

std::vector<int32_t> asInts(const std::vector<double>& v) {
    std::vector<int32_t> out;
    for (double d : v)
        out.push_back(static_cast<int32_t>(d));
    return out;
}

// The stack is the process's own: emptied after the test.
class ImageProcessorFft : public LumoTest {
protected:
    void TearDown() override {
        ImageProcessor::cleanStack();
        LumoTest::TearDown();
    }
};

struct Case {
    const char* name;
    int32_t xs, ys, zs, z;
    Depth depth;
    int bits;
    int32_t lo, hi;
    const char* script;
    int32_t re, im, energy; // the slots the script's fft row fills
};

TEST_F(ImageProcessorFft, FftThenIfftGiveBackTheCentredPowerOfTwoWindowAsNumpy) {
    // calValue,0 empties the window between the two rows, so that what the
    // window holds at the end is ifft's own work.
    const Case cases[] = {
        {"odd sizes, defaults", 100, 37, 1, 0, Depth::BP16, 16, -32768, 32767, "fft\ncalValue,0\nifft", 0, 1,
         2},
        {"powers of two, defaults", 32, 16, 1, 0, Depth::BP8, 8, -128, 127, "fft\ncalValue,0\nifft", 0, 1, 2},
        {"third slice of three", 45, 70, 3, 2, Depth::BP16, 16, 0, 4095, "fixz,2\nfft\ncalValue,0\nifft", 0,
         1, 2},
        // The two rows alone, as a user types them.
        {"nothing between", 64, 48, 1, 0, Depth::BP16, 16, -32768, 32767, "fft\nifft", 0, 1, 2},
        {"explicit cells", 20, 12, 1, 0, Depth::BP32, 32, -100000, 100000, "fft,4,7,5\ncalValue,0\nifft,4,7",
         4, 7, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageProcessor::cleanStack();
        auto source = testsupport::randomVolume(c.xs, c.ys, c.zs, c.depth, c.lo, c.hi,
                                                static_cast<unsigned>(c.xs * 131 + c.ys));
        testsupport::TempDir dir;
        testsupport::saveNpy(*source, dir.file("source.npy"));
        ZuLumoFrame* w = ZuLumoFrame::create(source, std::string("t"));
        runScript(*w, c.script);

        const struct {
            const char* name;
            int32_t slot;
        } parts[] = {{"re", c.re}, {"im", c.im}, {"energy", c.energy}};
        for (const auto& p : parts) {
            auto image = ImageProcessor::pop(p.slot);
            ASSERT_TRUE(image) << p.name << " in slot " << p.slot;
            testsupport::saveNpy(*image, dir.file(std::string("got_") + p.name + ".npy"));
        }
        const auto py = testsupport::runPython(
            kOracle, {dir.path().string(), std::to_string(c.z), std::to_string(c.bits)});
        ASSERT_EQ(py.status, 0) << py.err;

        const auto crop = testsupport::loadNpy(dir.file("want_crop.npy"));
        ASSERT_EQ(crop.shape.size(), 2u);
        EXPECT_EQ(w->xsize(), crop.shape[1]);
        EXPECT_EQ(w->ysize(), crop.shape[0]);
        EXPECT_EQ(w->zsize(), 1);

        // The stored parts are float32: two FFTs may round a value to
        // neighbouring floats, a step of 2^-23 of the largest value at most.
        for (const auto& p : parts) {
            SCOPED_TRACE(p.name);
            const auto want = testsupport::loadNpy(dir.file(std::string("want_") + p.name + ".npy"));
            auto image = ImageProcessor::pop(p.slot);
            ASSERT_EQ(want.size(), static_cast<size_t>(image->xsize()) * image->ysize() * image->zsize());
            double largest = 0;
            for (double v : want.values)
                largest = std::max(largest, std::fabs(v));
            const double tolerance = 2.5e-7 * largest;
            size_t k = 0;
            for (int32_t y = 0; y < image->ysize(); ++y)
                for (int32_t x = 0; x < image->xsize(); ++x, ++k)
                    ASSERT_NEAR(image->getDoubleValue(x, y, 0), want.values[k], tolerance) << x << ", " << y;
        }

        const auto back = asInts(testsupport::loadNpy(dir.file("want_back.npy")).values);
        EXPECT_EQ(testsupport::valuesOf(*w), back) << "ifft of the stored parts";
        EXPECT_EQ(back, asInts(crop.values)) << "the round trip gives back the window";
    }
}

} // namespace

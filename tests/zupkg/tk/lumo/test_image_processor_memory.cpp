// The script's rows on in-memory copies of the window's image against the
// same rows writing voxel by voxel through the window: with the duplicating
// setter installed, every row leaves the same volume, the same display and
// the same output lines, on every depth, on one slice and on the current
// slice of a volume; with another setter nothing reaches memory.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/LineScanner.hpp"
#include "zupkg/fund/csv2/ZuCsvImpl.hpp"
#include "zupkg/fund/voxels/ZuUnsignedVoxels.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"
#include "zupkg/tk/lumo/ImageProcessor.hpp"
#include "zupkg/tk/lumo/ImageProcessorCaller.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::csv2::ZuCsv;
using zupkg::fund::csv2::ZuCsvImpl;
using zupkg::fund::winv::ZuDisplayValueSetter;
using zupkg::fund::winv::ZuMemoryValueDuplicationValueSetter;
using zupkg::tk::lumo::ImageProcessor;
using zupkg::tk::lumo::ZuDuplicatingSetterScope;
using zupkg::tk::lumo::ZuLumoTextSink;

struct Sink : ZuLumoTextSink {
    std::string text;
    void append(const std::string& t) override { text += t; }
};

// The duplicating setter under a class of its own: the rows cannot tell it
// for the one they copy for, so they write through the window voxel by voxel.
class VoxelByVoxel : public ZuMemoryValueDuplicationValueSetter {
public:
    using ZuMemoryValueDuplicationValueSetter::ZuMemoryValueDuplicationValueSetter;
};

std::shared_ptr<ZuCsvImpl> csv(const std::string& text) {
    auto t = std::make_shared<ZuCsvImpl>();
    jsem::LineScanner scanner(text);
    t->parse(scanner, ZuCsv::PATTERN_COMMA_SEPARATED, nullptr);
    return t;
}

std::vector<int32_t> valuesOf(const ZuLumoFrame& w) {
    std::vector<int32_t> out;
    for (int32_t z = 0; z < w.zsize(); ++z)
        for (int32_t y = 0; y < w.ysize(); ++y)
            for (int32_t x = 0; x < w.xsize(); ++x)
                out.push_back(w.getValue(x, y, z));
    return out;
}

// A smooth body with a hole and a bar on a dark ground, with a little
// texture, in 0..100 so that every depth holds every result of the table.
std::vector<double> picture(int32_t xs, int32_t ys, int32_t zs) {
    std::vector<double> v;
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                const double dx = x - xs / 2.0, dy = y - ys / 2.0;
                const double r2 = (dx * dx + dy * dy) / (xs * ys / 6.0);
                double value = 5 + (x * 7 + y * 3 + z * 11) % 4;
                if (r2 < 1 && r2 > 0.1) value += 60 * (1 - r2);
                if (x > xs - 6 && x < xs - 3 && y > 2) value = 90;
                v.push_back(value);
            }
    return v;
}

struct Outcome {
    std::vector<int32_t> values;
    std::vector<uint32_t> display;
    std::string text;
    std::string failure;
};

struct Kind {
    const char* name;
    Depth depth;
    bool unsignedView; // no storage to copy: every row works on the window
};

// The script on a new window; bulk: with the duplicating setter itself;
// refreshed: the display then drawn again from memory, as the script window
// does after a run.
Outcome run(const std::string& script, int32_t xs, int32_t ys, int32_t zs, int32_t z, const Kind& kind,
            bool bulk, bool refreshed = false) {
    ImageProcessor::cleanStack();
    std::shared_ptr<zupkg::fund::voxels::ZuVoxels> v = volume(xs, ys, zs, kind.depth, picture(xs, ys, zs));
    if (kind.unsignedView) v = std::make_shared<zupkg::fund::voxels::ZuUnsignedVoxels>(v);
    ZuLumoFrame* w = ZuLumoFrame::create(v, std::string("t"));
    auto& area = w->displayArea("test");
    area.fixZ(z);
    area.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
    Sink sink;
    ImageProcessor ip;
    std::string failure;
    const auto saved = area.getValueSetter();
    try {
        if (bulk) {
            ZuDuplicatingSetterScope scope(area);
            ip.process(*w, *csv(script), sink);
        } else {
            area.setValueSetter(
                std::make_shared<VoxelByVoxel>(std::dynamic_pointer_cast<ZuDisplayValueSetter>(saved)));
            ip.process(*w, *csv(script), sink);
        }
    } catch (const std::exception& e) {
        // Failures are compared too; their frames differ.
        failure = e.what();
        failure = failure.substr(0, failure.find('\n'));
    }
    area.setValueSetter(saved);
    if (refreshed) area.setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
    return {valuesOf(*w), area.displayBuffer(), sink.text, failure};
}

class ImageProcessorMemoryTest : public LumoTest {
protected:
    void TearDown() override {
        ImageProcessor::cleanStack();
        LumoTest::TearDown();
    }
};

TEST_F(ImageProcessorMemoryTest, RowsOnCopiesEqualRowsThroughTheWindow) {
    const char* scripts[] = {
        "gaussian2d,1.5",
        "gaussian2d,1,2",
        "bin,ohtsu",
        "bin,ohtsu\nlabel2d\nregionSizes",
        "bin,40,3,1\nthinning2d,Hilditch",
        "invertValue",
        "calValue,0.5,3",
        "extract,3>40,77",
        "dilation,disk,1",
        "erosion,ring,2,1",
        "opening,disk,1",
        "push,0\ngaussian2d,1\nsub,0",
        "push,2\ncalValue,0.5,1\npop,2",
        "sobel,1,2",
        "sobelFilter,1,2,3,4\npop,3",
        "prewittFilter,1,2,3,4\npop,4",
        "median2d,1",
        "median3d,1",
        "gaussian3d,1",
        "bin,ohtsu\nlabel3d",
        "equalizeHistogram,0,50",
        "bin,ohtsu\ndistanceTransform2d,1",
        "bin,ohtsu\ndistanceTransform3d,3",
        "affineTransform2d,0,0,1,0,10,0,11,0,0,10,1,10",
        "fft\nifft",
        "crossShifting",
        "toY",
    };
    struct Shape {
        const char* name;
        int32_t zs, z;
    };
    const Shape shapes[] = {{"one slice", 1, 0}, {"first of three", 3, 0}, {"middle of three", 3, 1}};
    const Kind kinds[] = {{"BP1", Depth::BP1, false},
                          {"BP8", Depth::BP8, false},
                          {"BP16", Depth::BP16, false},
                          {"BP32", Depth::BP32, false},
                          {"BP8 unsigned", Depth::BP8, true}};
    for (const Kind& kind : kinds)
        for (const Shape& shape : shapes)
            for (const char* script : scripts) {
                SCOPED_TRACE(std::string(kind.name) + ", " + shape.name + ": " + script);
                // Two displays show what was written, not what is stored, and
                // are compared as the refresh after the run shows them: a
                // packed-colour window draws a value written on any slice, so
                // voxel by voxel it ends with the last voxel a row happened
                // to write at each point, from a copy with the last slice;
                // and a 1-bit image stores a written 1 as its bit (x % 8),
                // which the copy hands on as it reads back.
                const bool refreshed =
                    kind.depth == Depth::BP1 || (kind.depth == Depth::BP32 && shape.zs > 1);
                const Outcome bulk = run(script, 23, 17, shape.zs, shape.z, kind, true, refreshed);
                const Outcome byVoxel = run(script, 23, 17, shape.zs, shape.z, kind, false, refreshed);
                EXPECT_EQ(bulk.values, byVoxel.values);
                EXPECT_EQ(bulk.display, byVoxel.display);
                EXPECT_EQ(bulk.text, byVoxel.text);
                EXPECT_EQ(bulk.failure, byVoxel.failure);
            }
}

TEST_F(ImageProcessorMemoryTest, ResultsTheDepthCannotHoldShowAsStored) {
    // Voxel by voxel the display is given the value before it is stored;
    // from a copy it shows the stored value, as the window's next refresh does.
    const char* scripts[] = {"calValue,300,7", "bin,20,1000,-1000"};
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        const Outcome bulk = run(script, 19, 13, 1, 0, Kind{"BP8", Depth::BP8, false}, true);
        ASSERT_EQ(bulk.failure, "");
        ImageProcessor::cleanStack();
        ZuLumoFrame* w = window(19, 13, 1, Depth::BP8, picture(19, 13, 1));
        {
            ZuDuplicatingSetterScope scope(w->displayArea("test"));
            Sink sink;
            ImageProcessor ip;
            ip.process(*w, *csv(script), sink);
        }
        EXPECT_EQ(bulk.values, valuesOf(*w));
        w->displayArea("test").setMemValuesAtCurrZToMemDispBuffersUsingValueSetter(nullptr);
        EXPECT_EQ(bulk.display, w->displayArea("test").displayBuffer());
    }
}

TEST_F(ImageProcessorMemoryTest, WithoutTheDuplicatingSetterNothingReachesMemory) {
    for (const char* script : {"gaussian2d,1.5", "calValue,2,1", "bin,ohtsu\nlabel2d", "dilation,disk,1"}) {
        SCOPED_TRACE(script);
        ZuLumoFrame* w = window(15, 11, 1, Depth::BP16, picture(15, 11, 1));
        const auto before = valuesOf(*w);
        const auto shown = w->displayArea("test").displayBuffer();
        Sink sink;
        ImageProcessor ip;
        ip.process(*w, *csv(script), sink);
        EXPECT_EQ(valuesOf(*w), before);
        EXPECT_NE(w->displayArea("test").displayBuffer(), shown);
    }
}

TEST_F(ImageProcessorMemoryTest, AFilterFailingHalfWayLeavesTheWindowAsTheEarlierRowsLeftIt) {
    // The row works on a copy: what its filter wrote before failing never
    // reaches the window, while the earlier rows keep their effect.
    const auto saved = ImageProcessor::pixelOps();
    ImageProcessor::pixelOps().gaussian = [](zupkg::fund::pixels::ZuPixels& p, double, double, double) {
        p.setValue(0, 0, 99);
        p.setValue(1, 0, 98);
        throw jsem::Failure(std::string("smoothing failed"));
    };
    ZuLumoFrame* w = window(4, 3, 1, Depth::BP16, {1, 2, 3});
    Sink sink;
    ImageProcessor ip;
    {
        ZuDuplicatingSetterScope scope(w->displayArea("test"));
        EXPECT_THROW(ip.process(*w, *csv("calValue,1,5\ngaussian2d,1\ncalValue,0,0"), sink), jsem::Failure);
    }
    ImageProcessor::pixelOps() = saved;
    const auto got = valuesOf(*w);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], static_cast<int32_t>(i % 3) + 6) << i;
}

} // namespace

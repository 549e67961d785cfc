// The viewer window's list, titles, closing, value range, rotated copies and
// image interfaces.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "jsem/Failure.hpp"
#include "support/NumpyOracle.hpp"
#include "zupkg/fund/voxels/ZuUnsignedVoxels.hpp"
#include "zupkg/tk/lumo/LumoTestSupport.hpp"

namespace {

using namespace lumotest;
using zupkg::fund::winv::ZuRange;
using zupkg::fund::winv::ZuVoxelArea;

std::string titleOf(const ZuLumoFrame* w) {
    return w->windowTitle().toStdString();
}

// The child prints the titles while a, c and d are open and slot 1 is null. The list then has size
// 4 with three windows open, and d is numbered 3 rather than taking over the 1 that b gave up. The
// patterns expect numbers from 0, so this has to run in a child with no earlier windows.
TEST_F(LumoTest, NumbersComeFromTheNeverShrinkingList) {
    windowtest::useFreshChildren();
    // The bars in the pattern are escaped because a plain bar means "or" in a regular expression,
    // and a single matching piece would then pass. Closing d, the last open window, has to end the
    // child with status 0; if closeFrame returned there, exit(3) would fail the test.
    EXPECT_EXIT(
        {
            auto v = volume(4, 4, 1, Depth::BP8, {1});
            ZuLumoFrame* a = ZuLumoFrame::create(v, std::string("a"));
            ZuLumoFrame* b = ZuLumoFrame::create(v, std::string("b"));
            ZuLumoFrame* c = ZuLumoFrame::create(v, std::string("c"));
            b->closeFrame();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            ZuLumoFrame* d = ZuLumoFrame::create(v, std::string("d"));
            std::fprintf(stderr, "%s|%s|%s|%d|%d\n", titleOf(a).c_str(), titleOf(c).c_str(),
                         titleOf(d).c_str(), ZuLumoFrame::lumoFrames()->size(),
                         ZuLumoFrame::lumoFrameAt(1) == nullptr);
            a->closeFrame();
            c->closeFrame();
            d->closeFrame();
            std::fprintf(stderr, "still running\n");
            std::exit(3);
        },
        testing::ExitedWithCode(0), "LM0: a\\|LM2: c\\|LM3: d\\|4\\|1");
}

// Status 3 is reached only if closeFrame returns, so an exit with 0 shows that the process ended
// inside the call. The empty pattern accepts whatever was written to standard error.
TEST_F(LumoTest, ClosingTheOnlyWindowEndsTheProcess) {
    windowtest::useFreshChildren();
    EXPECT_EXIT(
        {
            ZuLumoFrame* a = window(4, 4, 1, Depth::BP8, {1});
            a->closeFrame();
            std::fprintf(stderr, "still running\n");
            std::exit(3);
        },
        testing::ExitedWithCode(0), "");
}

// The state of a is read right after closeFrame and before the posted DeferredDelete events are
// sent, while the pointer can still be used. No event loop runs in the child, so those events have
// to be sent by hand. Closing b afterwards leaves no window open and gives the status 0.
TEST_F(LumoTest, ClosingOneOfTwoOnlyDisposesIt) {
    windowtest::useFreshChildren();
    EXPECT_EXIT(
        {
            ZuLumoFrame* a = window(4, 4, 1, Depth::BP8, {1});
            ZuLumoFrame* b = window(4, 4, 1, Depth::BP8, {2});
            a->closeFrame();
            std::fprintf(stderr, "first closed: %d %d\n", a->isDisplayable(), b->isVisible());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            b->closeFrame();
            std::exit(3);
        },
        testing::ExitedWithCode(0), "first closed: 0 1");
}

TEST_F(LumoTest, TitlesFollowTheGivenTitle) {
    auto v = volume(4, 4, 1, Depth::BP8, {1});
    // suffix is what follows "LM" and the number in the title bar; imageName is what the window
    // stores.
    struct Case {
        ZuLumoFrame::Title title;
        std::string suffix, imageName;
    };
    // An empty title and a missing one differ only in the title bar: the empty one still adds ":
    // ", the missing one adds nothing. Both leave imageName empty.
    const Case cases[] = {
        {std::string("ct.mi"), ": ct.mi", "ct.mi"}, {std::string(), ": ", ""}, {std::nullopt, "", ""}};
    for (const Case& c : cases) {
        ZuLumoFrame* w = ZuLumoFrame::create(v, c.title);
        EXPECT_EQ(titleOf(w), "LM" + std::to_string(w->indexLM()) + c.suffix);
        EXPECT_EQ(w->imageName, c.imageName);
        // A new window takes the last slot, so its number is the list size less one. It is
        // compared with the size and not with a fixed number because windows made earlier in this
        // process also count.
        EXPECT_EQ(w->indexLM(), ZuLumoFrame::lumoFrames()->size() - 1);
        EXPECT_EQ(ZuLumoFrame::lumoFrameAt(w->indexLM()), w);
    }
}

// The smallest and largest voxel become the window's range and the positions of its two contrast
// bars.
TEST_F(LumoTest, ValueRangeStartsAtTheDepthsLimits) {
    auto eight = volume(2, 1, 1, Depth::BP8, {-56, -6}); // unsigned 200 and 250
    struct Case {
        const char* what;
        std::shared_ptr<zupkg::fund::voxels::ZuVoxels> v;
        int32_t min, max;
    };
    // The first volume has 12 voxels but lists four values. Its expected minimum of 10 holds only
    // if the other voxels are not left at 0.
    const Case cases[] = {
        {"16-bit 10..200", volume(3, 2, 2, Depth::BP16, {10, 50, 200, 70}), 10, 200},
        {"constant", volume(3, 2, 2, Depth::BP16, {-7}), -7, -7},
        // The minimum starts at 127 and no value is below it.
        {"unsigned 8-bit of 200 and up", std::make_shared<zupkg::fund::voxels::ZuUnsignedVoxels>(eight), 127,
         250},
        {"32-bit", volume(2, 1, 1, Depth::BP32, {5, 9}), 5, 9},
    };
    for (const Case& c : cases) {
        ZuLumoFrame* w = ZuLumoFrame::create(c.v, std::string(c.what));
        // The range is a pointer that the next line dereferences, so a null one has to stop the
        // test here.
        ASSERT_TRUE(w->valueRange) << c.what;
        EXPECT_EQ(*w->valueRange, (std::vector<int32_t>{c.min, c.max})) << c.what;
        EXPECT_EQ(w->contrl->grgb[0]->contBar1->value(), c.min) << c.what;
        EXPECT_EQ(w->contrl->grgb[0]->contBar2->value(), c.max) << c.what;
    }
    // A given range is kept, not copied.
    auto range = std::make_shared<std::vector<int32_t>>(std::vector<int32_t>{-3, 3, 99});
    // Three entries are given to show that just the first two count: the upper bar must stand at
    // 3, not at 99. The voxels are all 0, so a range computed from them could not give 3 either.
    ZuLumoFrame* w = ZuLumoFrame::create(std::make_unique<ZuVoxelArea>(volume(2, 2, 1, Depth::BP16, {0})),
                                         std::string("r"), range, std::nullopt, std::nullopt, false, true);
    // Comparing shared pointers compares addresses, so a copy with equal contents would fail.
    EXPECT_EQ(w->valueRange, range);
    EXPECT_EQ(w->contrl->grgb[0]->contBar2->value(), 3);
}

// Each call passes one array that is too short: a size without a height, an empty position, then a
// value range without a maximum.
TEST_F(LumoTest, ShortArraysFailBeforeAnyWindow) {
    auto v = volume(2, 2, 1, Depth::BP16, {0});
    // The list keeps the slots of closed windows, so an unchanged size also rules out a window
    // that was registered and then withdrawn.
    const int32_t before = ZuLumoFrame::lumoFrames()->size();
    const std::vector<int32_t> one{300};
    EXPECT_THROW(ZuLumoFrame::create(v, std::string("s"), one, std::nullopt, false), jsem::IndexError);
    EXPECT_THROW(ZuLumoFrame::create(v, std::string("s"), std::nullopt, std::vector<int32_t>{}, false),
                 jsem::IndexError);
    // The parentheses in vector(1, 5) make one element of value 5, not the two elements 1 and 5.
    EXPECT_THROW(ZuLumoFrame::create(std::make_unique<ZuVoxelArea>(v), std::string("s"),
                                     std::make_shared<std::vector<int32_t>>(1, 5), std::nullopt, std::nullopt,
                                     false, true),
                 jsem::IndexError);
    EXPECT_EQ(ZuLumoFrame::lumoFrames()->size(), before);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget* x) { return x->isVisible(); }));
}

// The size given wins over the 20 x 10 image, and the third entry, 9, is ignored.
TEST_F(LumoTest, SizeAndPositionArraysAreUsed) {
    ZuLumoFrame* w =
        ZuLumoFrame::create(volume(20, 10, 1, Depth::BP16, {0}), std::string("p"),
                            std::vector<int32_t>{300, 200, 9}, std::vector<int32_t>{40, 30}, false);
    EXPECT_EQ(w->getBodySize(), QSize(300, 200));
    EXPECT_EQ(w->pos(), QPoint(40, 30));
}

// numpy's rearrangement of a (z, y, x) array by each mode, from the table of
// where each source voxel goes.
const char* kTransformScript = R"(
import sys, numpy as np
d = [int(round(float(t))) for t in open(sys.argv[1]).read().split()]
X, Y, Z = d[0], d[1], d[2]
a = np.array(d[3:]).reshape(Z, Y, X)
modes = {0: a, 11: a.transpose(1, 0, 2), 12: a.transpose(2, 0, 1), 13: a.transpose(2, 0, 1)[:, :, ::-1],
         14: a[:, :, ::-1], 16: a[:, ::-1, :], 27: a.transpose(0, 2, 1)[:, :, ::-1],
         28: a.transpose(0, 2, 1)[:, ::-1, :], 29: a[:, ::-1, ::-1]}
for m in [0, 11, 12, 13, 14, 16, 27, 28, 29]:
    b = modes[m]
    print(b.shape[2], b.shape[1], b.shape[0], ' '.join(str(v) for v in b.ravel()))
)";

// One source window serves all nine modes, so a transform that changed its source would upset the
// modes after it.
TEST_F(LumoTest, TransformedWindowsMatchNumpy) {
    // The edges differ in length, so a swapped axis shows in the size as well as in the values.
    // The second size covers an image of a single slice.
    for (const auto& size : std::vector<std::array<int32_t, 3>>{{4, 3, 2}, {4, 2, 1}}) {
        const auto [X, Y, Z] = size;
        // The values are all different and start below zero (-20, -13, -6 and so on up to 141 for
        // 24 voxels), so a misplaced voxel or a lost sign is noticed.
        std::vector<double> values;
        for (int32_t i = 0; i < X * Y * Z; ++i)
            values.push_back(i * 7 - 20);
        ZuLumoFrame* src = window(X, Y, Z, Depth::BP16, values);
        // The script reads the three sizes first and then the voxels with x running fastest, which
        // is what its reshape(Z, Y, X) expects.
        std::vector<double> input{double(X), double(Y), double(Z)};
        input.insert(input.end(), values.begin(), values.end());
        const std::vector<double> want = testsupport::runOracle(kTransformScript, input);
        // k is the reading position in the script's flat output, where each mode gives nx, ny, nz
        // and then its voxels.
        size_t k = 0;
        // The modes must be listed in the same order as in the script's loop, since the output
        // does not say which mode a block belongs to.
        for (int32_t mode : {0, 11, 12, 13, 14, 16, 27, 28, 29}) {
            ZuLumoFrame* w = src->transformLMWindow(mode, std::string("m") + std::to_string(mode));
            // This is k + 3 <= want.size() in other words: three sizes must be left to read.
            ASSERT_LT(k + 3, want.size() + 1);
            const int32_t nx = int32_t(want[k]), ny = int32_t(want[k + 1]), nz = int32_t(want[k + 2]);
            k += 3;
            // The sizes are asserted before the voxel loop so that it cannot read outside the
            // window's image. For 4 x 3 x 2, mode 11 gives 4 x 2 x 3 and mode 27 gives 3 x 4 x 2.
            ASSERT_EQ(w->xsize(), nx) << "mode " << mode;
            ASSERT_EQ(w->ysize(), ny) << "mode " << mode;
            ASSERT_EQ(w->zsize(), nz) << "mode " << mode;
            EXPECT_EQ(w->depth(), Depth::BP16);
            for (int32_t z = 0; z < nz; ++z)
                for (int32_t y = 0; y < ny; ++y)
                    for (int32_t x = 0; x < nx; ++x, ++k)
                        ASSERT_EQ(w->getValue(x, y, z), int32_t(want[k]))
                            << "mode " << mode << " at " << x << "," << y << "," << z;
            // Sized to the new image without the screen's bounds.
            EXPECT_EQ(w->getBodySize(), QSize(nx, ny)) << "mode " << mode;
        }
    }
    // Rotating +90 moves (0, 0, 0) to (1, 0, 0) on a 4 x 2 x 1 image.
    ZuLumoFrame* small = window(4, 2, 1, Depth::BP16, {5, 0, 0, 0, 0, 0, 0, 0});
    // In mode 27 the new x is Y - 1 - y = 2 - 1 - 0 = 1 and the new y is the old x, 0. Every other
    // voxel is 0, so the 5 can be found at no other place.
    EXPECT_EQ(small->transformLMWindow(27, std::nullopt)->getValue(1, 0, 0), 5);
}

TEST_F(LumoTest, AnEightBitCopyIsShownUnsignedAndABadModeFails) {
    ZuLumoFrame* src = window(2, 1, 1, Depth::BP8, {-56, 3});
    EXPECT_EQ(src->getValue(0, 0, 0), -56);
    // Mode 14 reverses x, so on a width of 2 the voxel at 0 moves to 1. Its stored byte -56 reads
    // as -56 + 256 = 200 in the copy, while 3 is the same either way.
    ZuLumoFrame* w = src->transformLMWindow(14, std::string("flipped"));
    EXPECT_EQ(w->getValue(1, 0, 0), 200);
    EXPECT_EQ(w->getValue(0, 0, 0), 3);
    const int32_t before = ZuLumoFrame::lumoFrames()->size();
    // Mode 15 is not among the modes compared with numpy above. The kind of failure is left open;
    // what counts is that no slot is taken.
    EXPECT_ANY_THROW(src->transformLMWindow(15, std::string("bad")));
    EXPECT_EQ(ZuLumoFrame::lumoFrames()->size(), before);
}

TEST_F(LumoTest, ImageInterfacesForwardToTheArea) {
    // Each voxel holds its own index, x + 3y + 6z, so a value read back tells which voxel it came
    // from.
    std::vector<double> values;
    for (int i = 0; i < 3 * 2 * 4; ++i)
        values.push_back(i);
    ZuLumoFrame* w = window(3, 2, 4, Depth::BP16, values);
    w->fixZ(3);
    EXPECT_EQ(w->currentZ(), 3);
    // Two coordinates read the current slice but test slice 0.
    EXPECT_EQ(w->getValue(1, 1), 3 * 6 + 4);
    // On a 3 x 2 x 4 image the last valid x is 2 and the last valid z is 3; each refused index is
    // one past its limit.
    EXPECT_TRUE(w->checkIndex(2, 1));
    EXPECT_FALSE(w->checkIndex(3, 1));
    EXPECT_TRUE(w->checkIndex(2, 1, 3));
    EXPECT_FALSE(w->checkIndex(2, 1, 4));
    // A slice outside the image leaves the slice as it was.
    w->fixZ(9);
    EXPECT_EQ(w->currentZ(), 3);
    const auto buffer = w->getBuffer();
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<zupkg::fund::voxels::ZuVoxels>>(buffer));
    // The buffer is the area itself and not a copy. The cast gives both pointers the same base
    // type before their addresses are compared.
    EXPECT_EQ(std::get<std::shared_ptr<zupkg::fund::voxels::ZuVoxels>>(buffer).get(),
              static_cast<zupkg::fund::voxels::ZuVoxels*>(w->varea));
    EXPECT_EQ(w->maxLimitValue(), w->varea->maxLimitValue());
    EXPECT_THROW(w->makeVoxels(2, 2, 2, Depth::BP8), jsem::UnsupportedOperation);
    EXPECT_THROW(w->clone(), jsem::UnsupportedOperation);
    // The refused calls must leave the image and the current slice as they were, so the same voxel
    // still reads 22.
    EXPECT_EQ(w->xsize(), 3);
    EXPECT_EQ(w->getValue(1, 1), 3 * 6 + 4);
}

// The maker thread creates windows while this thread processes events, and the windows must belong
// to this thread even though create was called on the other.
TEST_F(LumoTest, WindowsMadeOnAnotherThreadLiveOnTheGuiThread) {
    // done is set after made and failure have been written. Being atomic, it lets this thread read
    // both once it has seen true.
    std::atomic<bool> done{false};
    ZuLumoFrame* made = nullptr;
    std::string failure;
    std::thread maker([&] {
        made = ZuLumoFrame::create(volume(4, 4, 2, Depth::BP16, {0, 9}), std::string("thread"));
        // A size array of one entry fails with an IndexError, whose text is kept for the check at
        // the end.
        try {
            ZuLumoFrame::create(volume(4, 4, 1, Depth::BP16, {0}), std::string("bad"),
                                std::vector<int32_t>{1}, std::nullopt, false);
        } catch (const jsem::IndexError& e) {
            failure = e.what();
        }
        try {
            // A failure inside the construction comes back to this thread.
            ZuLumoFrame::create(std::unique_ptr<ZuVoxelArea>(), std::string("none"), nullptr, std::nullopt,
                                std::nullopt, false, true);
        } catch (const jsem::NullReference& e) {
            failure += std::string("|") + e.what();
        }
        done = true;
    });
    // Joining at once would stop this thread from serving the windows' construction, and the maker
    // could wait forever. Events are therefore processed until the maker has finished, and join
    // comes after that.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    maker.join();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->thread(), qApp->thread());
    EXPECT_EQ(made->varea->thread(), qApp->thread());
    EXPECT_EQ(*made->valueRange, (std::vector<int32_t>{0, 9}));
    // The first text must name the window size. The bar is added only in the second handler, so
    // finding it shows that the null area's failure reached the maker thread.
    EXPECT_NE(failure.find("window size"), std::string::npos) << failure;
    EXPECT_NE(failure.find("|"), std::string::npos) << failure;
}

} // namespace

// The swapped video volume: frames written to slice files, slices loaded on
// demand, failures that leave no slice behind, and the files gone once the
// process has ended.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "VideoTestSupport.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/videop/ZuAbstVideoPixels.hpp"
#include "zupkg/fund/videop/ZuVideoPixelMacro.hpp"
#include "zupkg/fund/videop/ZuZSwappingVideoVoxels.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

using namespace zupkg::fund;
using videop::ZuZSwappingVideoVoxels;
using voxels::ZuConstVoxels;
using Depth = ZuConstVoxels::Depth;
using namespace videotest;

namespace {

// A frame source over images held in memory, one frame each.
class FakeSource : public videop::ZuAbstVideoPixels {
public:
    using ZuAbstVideoPixels::getValue;

    // Filled through add() before the source is read; the index below walks over it.
    std::vector<std::shared_ptr<voxels::ZuMemoryVoxelBufferm>> frames;
    // -1 until the first grab; frame() accepts only 0 to count() - 1.
    int32_t at = -1;
    // Counts the calls, so that the tests can demand that a volume stops its source exactly once,
    // after failures as well.
    int32_t stops = 0;

    // With no frames this sets the index to 0 and returns false; 0 is then already past the end,
    // so reads still fail.
    bool grabFirst() override { return (at = 0) < count(); }
    bool grabNext() override { return ++at < count(); }
    void stop() override { ++stops; }
    // Pixel, depth and size all go through frame(), so each of them throws NullReference while
    // there is no current frame, as the "no frame" case below expects.
    int32_t getValue(int32_t x, int32_t y) const override { return frame().getValue(x, y, 0); }
    Depth depth() const override { return frame().depth(); }
    int32_t xsize() const override { return frame().xsize(); }
    int32_t ysize() const override { return frame().ysize(); }
    int32_t zsize() const override { return 1; }

    // Frame k of w x h: value k * 1000 + y * w + x (stored in the depth).
    void add(int32_t w, int32_t h, Depth d = Depth::BP32) {
        // Taken before the frame is appended, so the first frame added is number 0.
        int32_t k = count();
        auto f = std::make_shared<voxels::ZuMemoryVoxelBufferm>(w, h, 1, d);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                f->setValue(x, y, 0, value(k, w, x, y));
        frames.push_back(f);
    }
    // Different for each pixel of the source as long as a frame has at most 1000 pixels. For frame
    // 2 of width 4, pixel (3, 2) is 2 * 1000 + 2 * 4 + 3 = 2011.
    static int32_t value(int32_t k, int32_t w, int32_t x, int32_t y) { return k * 1000 + y * w + x; }

private:
    int32_t count() const { return static_cast<int32_t>(frames.size()); }
    const voxels::ZuMemoryVoxelBufferm& frame() const {
        if (at < 0 || at >= count()) throw jsem::NullReference("no frame");
        return *frames[static_cast<size_t>(at)];
    }
};

// The slice files in a folder, sorted by name.
std::vector<std::string> sliceFiles(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    // A folder that does not exist counts as one without slices; the iterator below would throw.
    if (!std::filesystem::exists(dir)) return names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        // Searching backwards from position 0 can match only at the start, so this tests for the
        // prefix.
        if (n.rfind(ZuZSwappingVideoVoxels::TMPFILE_PREFIX, 0) == 0) names.push_back(n);
    }
    // Directory order is unspecified. The slice number in the names is padded to nine digits, so
    // sorting by name also sorts by slice.
    std::sort(names.begin(), names.end());
    return names;
}

// A folder of its own as the temporary folder, for the guard's life.
class TempFolder {
public:
    TempFolder() : env_("TMPDIR", dir_.path().string()) {}
    const std::filesystem::path& path() const { return dir_.path(); }
    std::vector<std::string> slices() const { return sliceFiles(dir_.path()); }
    // The file of slice k, found by its number up to the dot, since the part that follows is not
    // known here. Returns an empty string if there is none, and a later unlink() of that fails its
    // assertion.
    std::string slice(int32_t k) const {
        for (const std::string& n : slices())
            if (n.rfind(ZuZSwappingVideoVoxels::TMPFILE_PREFIX + jsem::format("%09d.", k), 0) == 0)
                return (dir_.path() / n).string();
        return {};
    }

private:
    // Must stay above env_: the folder has to exist before TMPDIR can name it, and destruction in
    // reverse order restores the variable before the folder goes.
    testsupport::TempDir dir_;
    EnvGuard env_;
};

TEST(VideoVolume, FramesBecomeNamedSliceFiles) {
    // Declared before the volume, so that the folder outlives it.
    TempFolder tmp;
    FakeSource src;
    for (int i = 0; i < 3; ++i)
        src.add(4, 3);
    ZuZSwappingVideoVoxels vol;
    // Before anything is read there is no slice to ask for size or depth, hence NullReference,
    // whereas a pixel read already fails on its slice number.
    EXPECT_EQ(vol.zsize(), 0);
    EXPECT_THROW(vol.xsize(), jsem::NullReference);
    EXPECT_THROW(vol.depth(), jsem::NullReference);
    EXPECT_THROW(vol.getValue(0, 0, 0), jsem::IndexError);

    EXPECT_EQ(vol.readVoxels(src), ZuConstVoxels::RW_FINISHED);
    EXPECT_EQ(src.stops, 1);
    EXPECT_EQ(vol.zsize(), 3);
    EXPECT_EQ(vol.xsize(), 4);
    EXPECT_EQ(vol.ysize(), 3);
    EXPECT_EQ(vol.depth(), Depth::BP32);

    std::vector<std::string> names = tmp.slices();
    ASSERT_EQ(names.size(), 3u);
    for (int32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[static_cast<size_t>(k)]);
        // Prefix, nine-digit slice number, a second number, then the extension. Putting k after
        // eight zeros works only for a single digit.
        EXPECT_TRUE(jsem::regexMatches("tmp_ZSwapVV_z00000000" + std::to_string(k) + "\\.[0-9]+\\.mi",
                                       names[static_cast<size_t>(k)]));
        struct stat st {};
        ASSERT_EQ(::stat((tmp.path() / names[static_cast<size_t>(k)]).c_str(), &st), 0);
        // The mask leaves just the permission bits: the owner may read and write, nobody else has
        // access.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        // Each file is a whole MI image of one frame.
        auto m = mi::ZuMappedImage::read((tmp.path() / names[static_cast<size_t>(k)]).string());
        EXPECT_EQ(m->xsize(), 4);
        EXPECT_EQ(m->zsize(), 1);
        EXPECT_EQ(m->depth(), Depth::BP32);
        // The last pixel of a 4 x 3 frame, so a file cut short would show here: k * 1000 + 11.
        EXPECT_EQ(m->getValue(3, 2, 0), FakeSource::value(k, 4, 3, 2));
    }
    int32_t wrong = 0;
    // Jumps back, repeats a slice and returns to one that was replaced in between, so that both
    // loading and reusing are exercised.
    for (int32_t z : {2, 0, 1, 1, 2})
        for (int32_t y = 0; y < 3; ++y)
            for (int32_t x = 0; x < 4; ++x) {
                wrong += vol.getValue(x, y, z) != FakeSource::value(z, 4, x, y);
                wrong += vol.getUnsignedValue(x, y, z) != FakeSource::value(z, 4, x, y);
            }
    EXPECT_EQ(wrong, 0);
    // The volume is read only; a write has to be refused, not lost when the slice is replaced.
    EXPECT_THROW(vol.setValue(0, 0, 0, 1), jsem::UnsupportedOperation);
}

TEST(VideoVolume, SlicesLoadOnceAndOutsideSlicesFail) {
    TempFolder tmp;
    FakeSource src;
    for (int i = 0; i < 3; ++i)
        src.add(2, 2);
    ZuZSwappingVideoVoxels vol;
    ASSERT_EQ(vol.readVoxels(src), 1);

    // Brings slice 2 into memory, which the unlink below relies on.
    EXPECT_EQ(vol.getValue(1, 1, 2), FakeSource::value(2, 2, 1, 1));
    // Slice 2 is in memory: its file is not read again.
    ASSERT_EQ(::unlink(tmp.slice(2).c_str()), 0);
    EXPECT_EQ(vol.getValue(0, 1, 2), FakeSource::value(2, 2, 0, 1));
    for (int32_t z : {-1, 3, INT32_MAX})
        EXPECT_THROW(vol.getValue(0, 0, z), jsem::IndexError) << z;
    // A refused slice leaves the one in memory where it was.
    EXPECT_EQ(vol.getValue(1, 0, 2), FakeSource::value(2, 2, 1, 0));

    // A slice file that cannot be read: the failure is treated, the image in
    // memory stays as it was, and the file is not tried again.
    {
        ModeGuard wrap(debug::ZuDebug::ET_WRAPPING);
        // Makes slice 0 the one in memory, while slice 1 has not been loaded yet and so depends on
        // its file.
        EXPECT_EQ(vol.getValue(0, 0, 0), FakeSource::value(0, 2, 0, 0));
        ASSERT_EQ(::unlink(tmp.slice(1).c_str()), 0);
        try {
            vol.getValue(0, 0, 1);
            ADD_FAILURE() << "no failure";
        } catch (const debug::ZuExceptionWrapper& w) {
            EXPECT_EQ(causeTypes(w),
                      (std::vector<std::string>{"zupkg.fund.debug.ZuExceptionWrapper", "jsem.FileNotFound"}));
        }
    }
    ModeGuard quiet(debug::ZuDebug::ET_NO_OPERATION);
    // Slice 1 is asked for again, but the image in memory is still slice 0, so the answer is 0 *
    // 1000 + 0 * 2 + 1 = 1 and not 1001.
    EXPECT_EQ(vol.getValue(1, 0, 1), FakeSource::value(0, 2, 1, 0));
}

TEST(VideoVolume, SourcesThatGiveNoUsableFrameLeaveNoSlice) {
    // Reading ends at the first frame that cannot be stored: good frames behind it are not taken,
    // and the slices before it are kept. The result is 1 if at least one slice was stored,
    // otherwise 0.
    struct Case {
        const char* name;
        std::vector<Depth> frames; // BP64D frames cannot be stored in MI
        int32_t result;
        int32_t slices;
        const char* failure;
    } cases[] = {
        {"no frame", {}, 0, 0, "jsem.NullReference"},
        {"first frame unwritable", {Depth::BP64D, Depth::BP32}, 0, 0, "zupkg.fund.debug.ZuExceptionWrapper"},
        {"third frame unwritable",
         {Depth::BP32, Depth::BP32, Depth::BP64D, Depth::BP32},
         1,
         2,
         "zupkg.fund.debug.ZuExceptionWrapper"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // What is left on disk and in the volume must not depend on how failures are treated, so
        // both modes run through the same checks after the read.
        for (int32_t mode : {debug::ZuDebug::ET_NO_OPERATION, debug::ZuDebug::ET_WRAPPING}) {
            TempFolder tmp;
            FakeSource src;
            for (Depth d : c.frames)
                src.add(3, 2, d);
            ZuZSwappingVideoVoxels vol;
            ModeGuard guard(mode);
            if (mode == debug::ZuDebug::ET_NO_OPERATION) {
                EXPECT_EQ(vol.readVoxels(src), c.result);
            } else {
                // In wrapping mode the call throws even when slices were stored, so the caller has
                // to ask zsize() what was kept.
                try {
                    vol.readVoxels(src);
                    ADD_FAILURE() << "no failure";
                } catch (const debug::ZuExceptionWrapper& w) {
                    ASSERT_TRUE(w.cause());
                    // For an unwritable frame the cause is itself a wrapper: the failure was
                    // wrapped once further in and again on its way out.
                    EXPECT_STREQ(w.cause()->typeName(), c.failure);
                }
            }
            EXPECT_EQ(src.stops, 1);
            EXPECT_EQ(vol.zsize(), c.slices);
            EXPECT_EQ(tmp.slices().size(), static_cast<size_t>(c.slices));
            if (c.slices > 0) {
                // The last slice kept must still be readable after the failure; with 2 slices this
                // is 1 * 1000 + 1 * 3 + 2 = 1005.
                EXPECT_EQ(vol.getValue(2, 1, c.slices - 1), FakeSource::value(c.slices - 1, 3, 2, 1));
            }
        }
    }
}

TEST(VideoVolume, SecondReadAppendsItsFrames) {
    TempFolder tmp;
    FakeSource a, b;
    a.add(2, 2);
    a.add(2, 2);
    b.add(2, 2);
    b.add(2, 2);
    // Both sources number their frames from 0 and would give equal values. These marks tell the
    // frames of b from those of a.
    b.frames[0]->setValue(0, 0, 0, -7);
    b.frames[1]->setValue(0, 0, 0, -8);
    ZuZSwappingVideoVoxels vol;
    ASSERT_EQ(vol.readVoxels(a), 1);
    // Loading a slice before the second read matters: appending must not leave the volume taking a
    // newly written frame for slice 0.
    EXPECT_EQ(vol.getValue(1, 1, 0), FakeSource::value(0, 2, 1, 1)); // slice 0 loaded
    ASSERT_EQ(vol.readVoxels(b), 1);
    EXPECT_EQ(vol.zsize(), 4);
    EXPECT_EQ(tmp.slices().size(), 4u);
    // Slice 0 still reads as slice 0, not as the frame written last.
    const std::pair<int32_t, int32_t> expected[] = {
        {0, FakeSource::value(0, 2, 0, 0)}, {2, -7}, {3, -8}, {1, FakeSource::value(1, 2, 0, 0)}};
    for (const auto& [z, v] : expected)
        EXPECT_EQ(vol.getValue(0, 0, z), v) << z;
    // Slice 0 again after others have replaced it, now loaded anew from its file.
    EXPECT_EQ(vol.getValue(1, 1, 0), FakeSource::value(0, 2, 1, 1));
}

// ---------------------------------------------------------------------------
// With the capture library

class VideoCaptureVolume : public ::testing::TestWithParam<Codec> {};

TEST_P(VideoCaptureVolume, LosslessVideoIsItsFrames) {
    const int32_t w = 33, h = 17, count = 30;
    testsupport::TempDir videos;
    std::string path = videos.file("known.avi");
    makeVideo(path, GetParam(), w, h, count);
    int32_t probed = ffprobeFrames(path);
    // Stops here if the encoded file is not as intended, before the volume is blamed for it.
    ASSERT_EQ(probed, count);

    TempFolder tmp;
    ZuZSwappingVideoVoxels vol;
    ASSERT_EQ(vol.readVoxels(path), 1);
    EXPECT_EQ(vol.zsize(), probed);
    EXPECT_EQ(tmp.slices().size(), static_cast<size_t>(probed));
    EXPECT_EQ(vol.xsize(), w);
    EXPECT_EQ(vol.ysize(), h);
    EXPECT_EQ(vol.depth(), Depth::BP32);
    // Each slice must equal its known frame pixel for pixel, which also proves that no frame was
    // skipped, doubled or stored out of order.
    for (int32_t z = 0; z < vol.zsize(); ++z) {
        std::string known = knownFrame(w, h, z);
        int32_t wrong = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                wrong += vol.getValue(x, y, z) != knownValue(known, w, x, y);
        EXPECT_EQ(wrong, 0) << "slice " << z;
    }
    EXPECT_EQ(vol.getValue(1, 1, 0), 0x0a14c8);
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoCaptureVolume, ::testing::ValuesIn(losslessCodecs()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VideoCaptureVolumeFailures, NoVideoGivesNothingAndLeavesNoSlice) {
    testsupport::TempDir inputs;
    std::string garbage = inputs.file("garbage.avi");
    // Bytes that form no video container at all, unlike the cut file below.
    testsupport::writeAll(garbage, std::string(20000, '\x01'));
    std::string empty = inputs.file("empty.mp4");
    testsupport::writeAll(empty, "");
    // An AVI header cut short: the container opens, no frame decodes.
    std::string whole = inputs.file("whole.avi");
    // Entry 1 is rawvideo. Only the start of the file is kept, so the frames' contents do not
    // matter.
    makeVideo(whole, losslessCodecs()[1], 8, 8, 3);
    std::string cut = inputs.file("cut.avi");
    testsupport::writeAll(cut, testsupport::readAll(whole).substr(0, 300));
    const std::string names[] = {garbage,
                                 empty,
                                 cut,
                                 inputs.file("missing.avi"),
                                 inputs.path().string(),
                                 videop::ZuVideoPixelMacro::composeVideoName(55)};
    // The inputs live in another folder than the slices, so whatever slices() finds was written by
    // the volume.
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        TempFolder tmp;
        ZuZSwappingVideoVoxels vol;
        {
            ModeGuard quiet(debug::ZuDebug::ET_NO_OPERATION);
            EXPECT_EQ(vol.readVoxels(name), 0);
        }
        EXPECT_EQ(vol.zsize(), 0);
        EXPECT_TRUE(tmp.slices().empty());
        // The first failure reported names the file or camera.
        ModeGuard wrap(debug::ZuDebug::ET_WRAPPING);
        try {
            // Local to the try block, so it is destroyed, by unwinding too, before the folder is
            // checked once more below.
            ZuZSwappingVideoVoxels again;
            again.readVoxels(name);
            ADD_FAILURE() << "no failure";
        } catch (const debug::ZuExceptionWrapper& w) {
            ASSERT_TRUE(w.cause());
            std::string text = w.cause()->toString();
            // A camera is reported by its number, not by its pseudo-file name, so the text to look
            // for differs.
            EXPECT_NE(text.find(name.rfind("zuvideo", 0) == 0 ? "camera 55" : name), std::string::npos)
                << text;
        }
        EXPECT_TRUE(tmp.slices().empty());
    }
}

// Runs as its own child too: with ZU_VIDEO_CHILD_VIDEO set it builds a volume
// in the temporary folder, says how many slices are on disk and ends as
// ZU_VIDEO_CHILD_ENDING says, with the volume still alive.
TEST(VideoCaptureVolumeLifetime, SliceFilesAreGoneWhenTheProcessEnds) {
    if (const char* video = std::getenv("ZU_VIDEO_CHILD_VIDEO")) {
        // Static, so that it outlives the test body and still holds its slices when the process
        // begins to end.
        static ZuZSwappingVideoVoxels vol;
        ASSERT_EQ(vol.readVoxels(std::string(video)), 1);
        std::printf("slices on disk: %zu\n", sliceFiles(jsem::tempDirectory()).size());
        // Flushed at once, as the parent reads this line from the child's output and the process
        // may end in the next statement.
        std::fflush(stdout);
        // Leaves in the middle of the test, so no test summary follows; the parent therefore
        // checks only the status and the line above. Both child variables must be set together, as
        // a missing ending would make a string from null.
        if (std::string(std::getenv("ZU_VIDEO_CHILD_ENDING")) == "exit") debug::ZuDebug::exit(0);
        return;
    }
    testsupport::TempDir videos;
    std::string path = videos.file("v.avi");
    makeVideo(path, losslessCodecs()[0], 16, 8, 5);
    for (const char* ending : {"return", "exit"}) {
        SCOPED_TRACE(ending);
        testsupport::TempDir tmp;
        testsupport::CommandResult r;
        {
            // The guards cover the child's run alone. It inherits the three variables, and the
            // parent has its own environment back before the checks.
            EnvGuard t("TMPDIR", tmp.path().string());
            EnvGuard v("ZU_VIDEO_CHILD_VIDEO", path);
            EnvGuard e("ZU_VIDEO_CHILD_ENDING", std::string(ending));
            r = testsupport::runCommand(
                {std::filesystem::read_symlink("/proc/self/exe").string(),
                 "--gtest_filter=VideoCaptureVolumeLifetime.SliceFilesAreGoneWhenTheProcessEnds"});
        }
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // Proves that five files existed while the child was alive; without it, an empty folder
        // afterwards would say nothing about cleaning up.
        EXPECT_NE(r.out.find("slices on disk: 5\n"), std::string::npos) << r.out;
        // Has to be checked while tmp still exists, since a missing folder would also count as
        // empty.
        EXPECT_TRUE(sliceFiles(tmp.path()).empty());
    }
}

} // namespace

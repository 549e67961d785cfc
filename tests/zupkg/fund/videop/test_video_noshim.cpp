// Without the capture library: a copy of this program, in a folder with no
// library beside it and with no library path, runs every video test that
// does not need the library, and this test's checks that opening a video or
// camera is the clear failure. Given the library path, the copy finds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "VideoTestSupport.hpp"
#include "zupkg/fund/videop/CaptureLibrary.hpp"
#include "zupkg/fund/videop/ZuVideoPixelMacro.hpp"
#include "zupkg/fund/videop/ZuVideoPixelsGrab.hpp"
#include "zupkg/fund/videop/ZuVideoPixelsWC.hpp"
#include "zupkg/fund/videop/ZuZSwappingVideoVoxels.hpp"

using namespace zupkg::fund;
using namespace videotest;

namespace {

constexpr const char* kMarker = "ZU_VIDEO_WITHOUT_LIBRARY";

// The load failure: the library named, the loader's own message beneath.
void expectLoadFailure(const jsem::Failure& f) {
    EXPECT_STREQ(f.typeName(), "jsem.IOError");
    EXPECT_NE(f.message().value_or("").find("libzu_grabber_opencv.so"), std::string::npos) << f.toString();
    ASSERT_TRUE(f.cause());
    EXPECT_NE(f.cause()->message().value_or("").find("cannot open shared object file"), std::string::npos)
        << f.cause()->toString();
}

void checksWithoutLibrary() {
    try {
        videop::CaptureLibrary::ensureLoaded();
        FAIL() << "the library was found";
    } catch (const jsem::IOError& e) {
        expectLoadFailure(e);
    }
    // Opening a video file or a camera.
    try {
        videop::ZuVideoPixelsGrab v("movie.avi");
        ADD_FAILURE() << "no failure";
    } catch (const jsem::IOError& e) {
        expectLoadFailure(e);
    }
    for (auto* open :
         {&videop::ZuVideoPixelsGrab::readVideoPixels, &videop::ZuVideoPixelsWC::readVideoPixels}) {
        try {
            open(videop::ZuVideoPixelMacro::composeVideoName(0));
            ADD_FAILURE() << "no failure";
        } catch (const jsem::IOError& e) {
            EXPECT_EQ(e.message().value_or(""), videop::notFoundMessage());
            ASSERT_TRUE(e.cause());
            expectLoadFailure(*e.cause());
        }
    }
    // The volume of a video: nothing, and no slice file.
    testsupport::TempDir tmp;
    EnvGuard t("TMPDIR", tmp.path().string());
    videop::ZuZSwappingVideoVoxels vol;
    {
        ModeGuard quiet(debug::ZuDebug::ET_NO_OPERATION);
        EXPECT_EQ(vol.readVoxels("movie.avi"), 0);
    }
    EXPECT_EQ(vol.zsize(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
    ModeGuard wrap(debug::ZuDebug::ET_WRAPPING);
    try {
        vol.readVoxels("movie.avi");
        ADD_FAILURE() << "no failure";
    } catch (const debug::ZuExceptionWrapper& w) {
        ASSERT_TRUE(w.cause());
        expectLoadFailure(*w.cause());
    }
}

TEST(VideoWithoutLibrary, OpeningAVideoIsTheClearFailure) {
    if (std::getenv(kMarker) != nullptr) {
        checksWithoutLibrary();
        return;
    }
    testsupport::TempDir dir;
    std::filesystem::create_directory(dir.path() / "bin");
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::filesystem::path copy = dir.path() / "bin" / self.filename();
    std::error_code linked;
    std::filesystem::create_hard_link(self, copy, linked);
    if (linked) std::filesystem::copy_file(self, copy);
    ASSERT_FALSE(std::filesystem::exists(dir.path() / "lib"));

    testsupport::CommandResult r;
    {
        EnvGuard marker(kMarker, std::string("1"));
        EnvGuard libraryPath("LD_LIBRARY_PATH", std::nullopt);
        r = testsupport::runCommand({copy.string(), "--gtest_filter=Video*-VideoCapture*"});
    }
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[       OK ] VideoWithoutLibrary.OpeningAVideoIsTheClearFailure"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("[       OK ] VideoVolume.SourcesThatGiveNoUsableFrameLeaveNoSlice"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("FAILED"), std::string::npos) << r.out;

    // The same copy finds the library on the library path.
    std::filesystem::path lib = self.parent_path().parent_path() / "lib";
    ASSERT_TRUE(std::filesystem::exists(lib / videop::CaptureLibrary::FILE_NAME)) << lib;
    {
        EnvGuard libraryPath("LD_LIBRARY_PATH", lib.string());
        r = testsupport::runCommand(
            {copy.string(), "--gtest_filter=VideoCaptureFiles.GrabberNamesPickCameraOrFile"});
    }
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("[       OK ] VideoCaptureFiles.GrabberNamesPickCameraOrFile"), std::string::npos)
        << r.out;
}

} // namespace

// Building the video volume from 300 frames of 640 x 480 H.264 (ffmpeg's test
// pattern): every frame decoded, converted to packed colours and written to
// its MI slice file, beside ffmpeg decoding the same file to raw BGR into
// /dev/null. The volume writes 4 bytes per pixel (368 MB here) where ffmpeg
// writes nothing, so two more lines show how its time divides: the decoding
// through the capture library alone (grabbed and converted, nothing
// written), and the volume beside plain writes of the same bytes as new
// files in the temporary folder (the floor that writing the slices sets).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/videop/ZuVideoPixelsGrab.hpp"
#include "zupkg/fund/videop/ZuZSwappingVideoVoxels.hpp"

namespace {

using zupkg::fund::videop::ZuVideoPixelsGrab;
using zupkg::fund::videop::ZuZSwappingVideoVoxels;

constexpr int kFrames = 300;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The median time of building the volume of the video with its slices in
// the folder; the slices are deleted after each run, untimed.
double volumeSeconds(const std::string& video, const std::string& folder) {
    std::string old = jsem::tempDirectory();
    ::setenv("TMPDIR", folder.c_str(), 1);
    int32_t slices = 0;
    double t = benchsupport::medianSeconds(
        [&] {
            ZuZSwappingVideoVoxels vol;
            vol.readVoxels(video);
            slices = vol.zsize();
        },
        [] { jsem::deleteRegisteredFiles(); });
    ::setenv("TMPDIR", old.c_str(), 1);
    if (slices != kFrames) {
        std::fprintf(stderr, "the volume has %d slices, not %d\n", slices, kFrames);
        std::exit(1);
    }
    return t;
}

} // namespace

int main() {
    std::filesystem::path dir = std::filesystem::path(jsem::tempDirectory()) / "zu_bench_video";
    std::filesystem::create_directories(dir);
    std::string video = (dir / "v.mp4").string();
    if (benchsupport::medianCommandSeconds(
            {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x480:rate=30", "-frames:v",
             std::to_string(kFrames), "-c:v", "libx264", "-pix_fmt", "yuv420p", video},
            1) <= 0 ||
        !std::filesystem::exists(video)) {
        std::fprintf(stderr, "ffmpeg could not make the test video\n");
        return 1;
    }

    double reference = benchsupport::medianCommandSeconds(
        {"ffmpeg", "-v", "error", "-i", video, "-f", "rawvideo", "-pix_fmt", "bgr24", "-y", "/dev/null"});
    double ours = volumeSeconds(video, jsem::tempDirectory());
    benchsupport::report("volume of 300 640x480 H.264 frames", kFrames / ours, kFrames / reference,
                         "frames/s");

    std::vector<int32_t> frame(static_cast<size_t>(kWidth) * kHeight);
    int32_t grabbed = 0;
    double decode = benchsupport::medianSeconds([&] {
        ZuVideoPixelsGrab src{std::filesystem::path(video)};
        grabbed = 0;
        for (bool got = src.grabFirst(); got; got = src.grabNext(), ++grabbed)
            src.copyFrame(frame.data());
        src.stop();
    });
    benchsupport::report("grab and convert only", grabbed / decode, kFrames / reference, "frames/s");

    // The floor under the slices: the same bytes written as 300 new files of
    // one frame each with plain write(2) calls, in the same folder.
    std::vector<char> bytes(static_cast<size_t>(kWidth) * kHeight * 4, 1);
    std::vector<std::string> written;
    double raw = benchsupport::medianSeconds(
        [&] {
            for (int k = 0; k < kFrames; ++k) {
                std::string path = jsem::tempDirectory() + "/zu_bench_video_raw_" + std::to_string(k);
                int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
                    ::close(fd) != 0) {
                    std::fprintf(stderr, "cannot write %s\n", path.c_str());
                    std::exit(1);
                }
                written.push_back(path);
            }
        },
        [&] {
            for (const std::string& p : written)
                ::unlink(p.c_str());
            written.clear();
        });
    benchsupport::report("volume beside raw writes of its bytes", kFrames / ours, kFrames / raw, "frames/s");

    std::filesystem::remove_all(dir);
    return 0;
}

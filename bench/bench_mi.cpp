// A 512 x 512 x 300 16-bit MI image (150 MiB of voxels) written and read as
// an MI file, plain and gzipped, beside cat and gzip on the same files.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchSupport.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

namespace {

using namespace zupkg::fund;
using Depth = voxels::ZuConstVoxels::Depth;

// The voxels take 512 * 512 * 300 * 2 = 157286400 bytes.
constexpr int32_t kX = 512, kY = 512, kZ = 300;
constexpr double kMiB = 1024.0 * 1024.0;
// The leading cast makes the whole product floating point, so larger dimensions cannot overflow an
// int.
const double kVoxelMiB = static_cast<double>(kX) * kY * kZ * 2 / kMiB;

// A scan-like volume: a smooth body in air, with a little noise.
std::shared_ptr<mi::ZuMappedImage> makeImage() {
    // The voxels are copied straight into the storage's own memory, so the generated volume must
    // have exactly kX * kY * kZ samples of 16 bits. The image is then built over that storage
    // through a pointer to its base type.
    auto storage = std::make_shared<voxels::ZuMemoryVoxelBufferm>(kX, kY, kZ, Depth::BP16);
    auto direct = storage->directVoxels();
    std::vector<int16_t> v = benchsupport::realisticVolume(kX, kY, kZ);
    std::memcpy(direct->data, v.data(), v.size() * sizeof(int16_t));
    auto image = std::make_shared<mi::ZuMappedImage>(std::shared_ptr<voxels::ZuVoxelBuffer>(storage));
    image->addCmt("benchmark volume\n");
    return image;
}

// read(2) of a whole file into fresh memory, 1 MiB at a time: the floor of
// any read into a new image, which must fault in its pages.
double freshMemoryReadSeconds(const std::string& path, size_t n) {
    // Declared outside the timed callback so that the second callback can free it, and each run
    // starts with a new allocation.
    std::unique_ptr<char[]> buf;
    return benchsupport::medianSeconds(
        [&] {
            // The buffer is left uninitialised on purpose: zeroing it would touch the pages before
            // read does and add a second pass over the memory.
            buf = std::make_unique_for_overwrite<char[]>(n);
            int fd = open(path.c_str(), O_RDONLY);
            size_t got = 0;
            while (got < n) {
                // A read may return less than asked, so the loop goes on from got, and the minimum
                // keeps the last request inside the buffer.
                ssize_t k = read(fd, buf.get() + got, std::min<size_t>(1 << 20, n - got));
                if (k <= 0) break;
                got += static_cast<size_t>(k);
            }
            close(fd);
        },
        [&] { buf.reset(); });
}

// The numerator is the voxel size even for gzipped files, so plain and gzipped rates compare
// directly: 0.1 s gives 1500.
double rate(double seconds) {
    return kVoxelMiB / seconds;
}

} // namespace

int main() {
    std::string plain = jsem::createTempFile("bench_mi", ".mi").path;
    std::string gz = jsem::createTempFile("bench_mi", ".mi.gz").path;
    auto image = makeImage();
    std::printf("image: %d x %d x %d BP16, %.0f MiB of voxels; files in %s\n", kX, kY, kZ, kVoxelMiB,
                jsem::tempDirectory().c_str());

    using benchsupport::medianCommandSeconds;
    using benchsupport::medianSeconds;
    using benchsupport::report;

    // Kept outside the timed callbacks so that an image is released in the reset callback and not
    // inside the read being timed.
    std::shared_ptr<mi::ZuMappedImage> read;
    // This has to come first, since the plain read, cat, dd and gzip below all work on the file it
    // leaves.
    double writePlain = medianSeconds([&] { mi::ZuMappedImage::write(plain, *image); });
    double readPlain = medianSeconds([&] { read = mi::ZuMappedImage::read(plain); }, [&] { read.reset(); });
    // The null device discards the data, which leaves the cost of producing the file without that
    // of storing it.
    double writeNull = medianSeconds([&] { mi::ZuMappedImage::write(std::string("/dev/null"), *image); });
    double cat = medianCommandSeconds({"cat", plain});
    std::string copied = plain + ".dd";
    double dd = medianCommandSeconds({"dd", "if=" + plain, "of=" + copied, "bs=1M", "status=none"});
    // The copy has a name made here by appending .dd, so it is removed by hand.
    std::remove(copied.c_str());
    // The length covers the voxels alone, not whatever else the MI file holds.
    double fresh = freshMemoryReadSeconds(plain, static_cast<size_t>(kX) * kY * kZ * 2);
    report("MI write, plain, to a file", rate(writePlain), rate(cat), "MB/s (vs cat)");
    report("MI write, plain, to a file", rate(writePlain), rate(dd), "MB/s (vs dd into a file)");
    report("MI write, plain, to /dev/null", rate(writeNull), rate(cat), "MB/s (vs cat)");
    report("MI read, plain", rate(readPlain), rate(cat), "MB/s (vs cat)");
    report("MI read, plain", rate(readPlain), rate(fresh), "MB/s (vs read(2) into new memory)");

    double writeGz = medianSeconds([&] { mi::ZuMappedImage::write(gz, *image); }, 3);
    // The lambda is called at once to limit the life of the thread setting: it covers these three
    // runs and ends before the gzipped read is timed.
    double writeGz1 = [&] {
        benchsupport::GzipThreads one("1");
        return medianSeconds([&] { mi::ZuMappedImage::write(gz, *image); }, 3);
    }();
    double gzip6 = medianCommandSeconds({"gzip", "-6", "-c", plain}, 3);
    double readGz = medianSeconds([&] { read = mi::ZuMappedImage::read(gz); }, [&] { read.reset(); });
    double gunzip = medianCommandSeconds({"gzip", "-dc", gz});
    // The size is that of the file the one-thread runs wrote last, as they overwrite the one from
    // all threads.
    double ours = static_cast<double>(std::filesystem::file_size(gz));
    double theirs = benchsupport::gzip6Bytes({plain});
    std::printf("gzipped size: %.1f MiB, gzip -6 %.1f MiB: %.4f x gzip -6's\n", ours / kMiB, theirs / kMiB,
                ours / theirs);
    report("MI write, gzipped, all threads vs gzip -6", rate(writeGz), rate(gzip6), "MB/s");
    report("MI write, gzipped, one thread vs gzip -6", rate(writeGz1), rate(gzip6), "MB/s");
    report("MI read, gzipped vs gzip -dc", rate(readGz), rate(gunzip), "MB/s");
    // The goals are only printed; missing one does not change the exit status.
    std::printf("goals: plain >= 0.5 x cat; gzipped write >= 5 x gzip -6 on all threads, >= 3 x on one, size "
                "<= 1.01 x; gzipped read >= 3 x gzip -dc\n");
    jsem::deleteRegisteredFiles();
    return 0;
}

// A 512^3 16-bit volume (256 MiB of voxels): its raw voxel block written and
// read through the voxel file operations, plain and gzipped, beside cat and
// gzip on the same bytes; a full copy and depth changes beside an allocating
// memcpy of the same bytes; and the peak resident memory of a fresh process
// that makes or reads one such image.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "BenchSupport.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"

namespace {

using namespace zupkg::fund::voxels;
using Depth = ZuConstVoxels::Depth;

constexpr int32_t kSize = 512;
constexpr double kMiB = 1024.0 * 1024.0;
const double kVolumeMiB = static_cast<double>(kSize) * kSize * kSize * 2 / kMiB;

// The raw block alone as a file format: both sides know the sizes.
class RawVolume : public ZuMemoryVoxelBufferm {
public:
    using ZuMemoryVoxelBufferm::ZuMemoryVoxelBufferm;

protected:
    int32_t readVoxelsBase(jsem::DataInputStream& in) override {
        return readBuffer(kSize, kSize, kSize, Depth::BP16, in);
    }
    int32_t writeVoxelsBase(jsem::DataOutputStream& out) const override { return writeBuffer(out); }
};

ZuArray3<int16_t> valuesOf(const ZuConstVoxels& image) {
    auto storage =
        std::dynamic_pointer_cast<ZuVoxelBuffer>(std::get<std::shared_ptr<ZuVoxels>>(image.getBuffer()));
    return std::get<ZuArray3<int16_t>>(storage->getBuffer());
}

// A scan-like volume: a smooth body in air, with a little noise.
std::shared_ptr<RawVolume> makeVolume() {
    auto volume = std::make_shared<RawVolume>(kSize, kSize, kSize, Depth::BP16);
    ZuArray3<int16_t> values = valuesOf(*volume);
    std::vector<int16_t> v = benchsupport::realisticVolume(kSize, kSize, kSize);
    size_t i = 0;
    for (int32_t z = 0; z < kSize; ++z)
        for (int32_t y = 0; y < kSize; ++y) {
            std::memcpy(values.row(z, y), v.data() + i, sizeof(int16_t) * kSize);
            i += kSize;
        }
    return volume;
}

long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// In a fresh process: make (or read) one image and print the peak resident memory.
int memoryOnce(const std::string& mode, const std::string& path) {
    std::shared_ptr<ZuMemoryVoxelBufferm> image;
    if (mode == "make") {
        image = std::make_shared<ZuMemoryVoxelBufferm>(kSize, kSize, kSize, Depth::BP16);
    } else {
        auto volume = std::make_shared<RawVolume>();
        volume->readVoxels(path);
        image = volume;
    }
    std::printf("%ld %d\n", peakResidentKiB(), image->getValue(kSize / 2, kSize / 2, kSize / 2));
    std::fflush(stdout);
    std::quick_exit(0);
}

long childPeakKiB(const char* self, const std::string& mode, const std::string& path) {
    std::string command = std::string(self) + " --memory " + mode + " '" + path + "'";
    FILE* p = popen(command.c_str(), "r");
    long kib = -1;
    int value = 0;
    if (p == nullptr || std::fscanf(p, "%ld %d", &kib, &value) != 2) kib = -1;
    if (p != nullptr) pclose(p);
    return kib;
}

// read(2) of a whole file into fresh memory, 1 MiB at a time: the floor of
// any read into a new image, which must fault in its pages.
double freshMemoryReadSeconds(const std::string& path) {
    std::unique_ptr<char[]> buf;
    const size_t n = static_cast<size_t>(kSize) * kSize * kSize * 2;
    return benchsupport::medianSeconds(
        [&] {
            buf = std::make_unique_for_overwrite<char[]>(n);
            int fd = open(path.c_str(), O_RDONLY);
            size_t got = 0;
            while (got < n) {
                ssize_t k = read(fd, buf.get() + got, std::min<size_t>(1 << 20, n - got));
                if (k <= 0) break;
                got += static_cast<size_t>(k);
            }
            close(fd);
        },
        [&] { buf.reset(); });
}

double rate(double seconds) {
    return kVolumeMiB / seconds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--memory") == 0) return memoryOnce(argv[2], argv[3]);

    std::string dir = jsem::tempDirectory();
    std::string plain = jsem::createTempFile("bench_voxels", ".raw").path;
    std::string gz = jsem::createTempFile("bench_voxels", ".raw.gz").path;
    auto volume = makeVolume();
    std::printf("volume: %d^3 BP16, %.0f MiB of voxels; files in %s\n", kSize, kVolumeMiB, dir.c_str());

    using benchsupport::medianCommandSeconds;
    using benchsupport::medianSeconds;
    using benchsupport::report;

    // Plain raw block: file, 1 MiB buffer, data stream.
    double writeFile = medianSeconds([&] { volume->writeVoxels(plain); });
    double writeNull = medianSeconds([&] { volume->writeVoxels("/dev/null"); });
    std::shared_ptr<RawVolume> read;
    double readPlain = medianSeconds(
        [&] {
            read = std::make_shared<RawVolume>();
            read->readVoxels(plain);
        },
        [&] { read.reset(); });
    double cat = medianCommandSeconds({"cat", plain});
    std::string copied = plain + ".dd";
    double dd = medianCommandSeconds({"dd", "if=" + plain, "of=" + copied, "bs=1M", "status=none"});
    std::remove(copied.c_str());
    double fresh = freshMemoryReadSeconds(plain);
    report("raw block write, to a file", rate(writeFile), rate(cat), "MB/s (vs cat)");
    report("raw block write, to a file", rate(writeFile), rate(dd), "MB/s (vs dd into a file)");
    report("raw block write, to /dev/null", rate(writeNull), rate(cat), "MB/s (vs cat)");
    report("raw block read", rate(readPlain), rate(cat), "MB/s (vs cat)");
    report("raw block read", rate(readPlain), rate(fresh), "MB/s (vs read(2) into new memory)");

    // gzipped: file, 1 MiB buffer, gzip at the default level, 1 MiB buffer, data stream.
    double writeGz = medianSeconds([&] { volume->writeVoxels(gz); }, 3);
    double gzip1 = medianCommandSeconds({"gzip", "-1", "-c", plain}, 3);
    double gzip6 = medianCommandSeconds({"gzip", "-6", "-c", plain}, 3);
    double readGz = medianSeconds(
        [&] {
            read = std::make_shared<RawVolume>();
            read->readVoxels(gz);
        },
        [&] { read.reset(); });
    double gunzip = medianCommandSeconds({"gzip", "-dc", gz});
    std::FILE* f = std::fopen(gz.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    double gzMiB = static_cast<double>(std::ftell(f)) / kMiB;
    std::fclose(f);
    std::printf("gzipped size: %.1f MiB (%.1f%%)\n", gzMiB, 100.0 * gzMiB / kVolumeMiB);
    report("gzipped write (level 6) vs gzip -1", rate(writeGz), rate(gzip1), "MB/s");
    report("gzipped write (level 6) vs gzip -6", rate(writeGz), rate(gzip6), "MB/s");
    report("gzipped read vs gzip -dc", rate(readGz), rate(gunzip), "MB/s");

    // A full copy and depth changes beside allocating and copying the same bytes.
    ZuArray3<int16_t> values = valuesOf(*volume);
    std::unique_ptr<int16_t[]> target;
    double memcpyCopy = medianSeconds(
        [&] {
            target = std::make_unique_for_overwrite<int16_t[]>(static_cast<size_t>(values.count()));
            std::memcpy(target.get(), values.data(), static_cast<size_t>(values.count()) * 2);
        },
        [&] { target.reset(); });
    std::shared_ptr<ZuMemoryVoxelBufferm> copy;
    double fullCopy =
        medianSeconds([&] { copy = std::make_shared<ZuMemoryVoxelBufferm>(*volume); }, [&] { copy.reset(); });
    report("full copy", rate(fullCopy), rate(memcpyCopy), "MB/s (vs malloc+memcpy)");
    for (Depth d : {Depth::BP8, Depth::BP32, Depth::BP64D}) {
        copy = std::make_shared<ZuMemoryVoxelBufferm>(*volume);
        double change = medianSeconds([&] { copy->chgDepth(d); },
                                      [&] { copy = std::make_shared<ZuMemoryVoxelBufferm>(*volume); });
        report("depth change BP16 -> " + toString(d), rate(change), rate(memcpyCopy),
               "MB/s (vs malloc+memcpy)");
    }
    copy.reset();
    read.reset();

    // Memory: one image in a fresh process.
    for (const char* mode : {"make", "read"}) {
        for (const std::string& path : {plain, gz}) {
            if (std::string(mode) == "make" && path == gz) continue;
            long kib = childPeakKiB(argv[0], mode, path);
            std::string what =
                std::string(mode) + (std::string(mode) == "read" ? (path == gz ? " gzipped" : " plain") : "");
            std::printf("%-40s peak resident %.1f MiB = %.3f x the %.0f MiB of voxels\n",
                        ("memory, " + what).c_str(), kib / 1024.0, kib / 1024.0 / kVolumeMiB, kVolumeMiB);
        }
    }
    std::printf("goals: plain I/O >= 0.5 x cat; gzip within 1.2 x of the gzip tool; peak memory <= 1.05 x\n");
    jsem::deleteRegisteredFiles();
    return 0;
}

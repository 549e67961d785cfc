// A 512 x 512 x 300 16-bit scan-like volume (150 MiB of voxels) written and read as a
// PARL file, as 256 CVL slices and as a named raw file, plain and (where the
// format has it) gzipped, beside cat and gzip -dc of the same bytes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "jsem/Process.hpp"
#include "zupkg/fund/cvl/ZuCvl.hpp"
#include "zupkg/fund/nraw/ZuNamedRaw.hpp"
#include "zupkg/fund/parl/ZuParl.hpp"

namespace {

using namespace zupkg::fund;
using Depth = voxels::ZuConstVoxels::Depth;

// The raw file names in namedRaw and plainReads spell these sizes out as text, so a change here
// needs the same change there.
constexpr int32_t kX = 512, kY = 512, kZ = 300;
constexpr double kMiB = 1024.0 * 1024.0;
// 512 * 512 * 300 voxels of 2 bytes make exactly 150 MiB.
const double kVolumeMiB = static_cast<double>(kX) * kY * kZ * 2 / kMiB;

// Always counts uncompressed voxels, even for gzipped files, so rates compare across formats
// whatever the file size: 0.1 s gives 1500.
double rate(double seconds) {
    return kVolumeMiB / seconds;
}

// A scan-like volume: a smooth body in air, with a little noise.
std::shared_ptr<parl::ZuParl> makeVolume() {
    // The values are laid out with x running fastest, then y, then z; the loops must nest in that
    // order for the running index to match.
    auto v = std::make_shared<parl::ZuParl>(kX, kY, kZ, Depth::BP16);
    std::vector<int16_t> values = benchsupport::realisticVolume(kX, kY, kZ);
    size_t i = 0;
    for (int32_t z = 0; z < kZ; ++z)
        for (int32_t y = 0; y < kY; ++y)
            for (int32_t x = 0; x < kX; ++x)
                v->setValue(x, y, z, values[i++]);
    return v;
}

// Copies each z plane into an image of its own, so the volume must be at least kX x kY x kZ. The
// copies take as much voxel memory again as the volume.
std::vector<std::shared_ptr<cvl::ZuCvl>> slicesOf(const voxels::ZuConstVoxels& v) {
    std::vector<std::shared_ptr<cvl::ZuCvl>> slices;
    for (int32_t z = 0; z < kZ; ++z) {
        auto s = std::make_shared<cvl::ZuCvl>(kX, kY, Depth::BP16);
        for (int32_t y = 0; y < kY; ++y)
            for (int32_t x = 0; x < kX; ++x)
                s->setValue(x, y, v.getValue(x, y, z));
        slices.push_back(s);
    }
    return slices;
}

// read(2) of whole files into fresh memory, 1 MiB at a time: the floor of
// any read into a new image, which must fault in its pages.
double freshMemoryReadSeconds(const std::vector<std::string>& paths) {
    // Declared outside the reading function so that the buffers outlive it and are released in the
    // second function, which makes the next run allocate again.
    std::vector<std::unique_ptr<char[]>> bufs(paths.size());
    return benchsupport::medianSeconds(
        [&] {
            for (size_t i = 0; i < paths.size(); ++i) {
                size_t n = static_cast<size_t>(std::filesystem::file_size(paths[i]));
                // The for_overwrite form leaves the bytes uninitialised; zeroing them would touch
                // every page before read does and add a pass over the memory.
                bufs[i] = std::make_unique_for_overwrite<char[]>(n);
                int fd = open(paths[i].c_str(), O_RDONLY);
                size_t got = 0;
                while (got < n) {
                    // read may return less than asked, so the loop goes on from what has arrived.
                    // The minimum keeps the last request inside the buffer: a file of 2.5 MiB asks
                    // for 1, 1 and 0.5 MiB.
                    ssize_t k = read(fd, bufs[i].get() + got, std::min<size_t>(1 << 20, n - got));
                    if (k <= 0) break;
                    got += static_cast<size_t>(k);
                }
                close(fd);
            }
        },
        [&] {
            for (auto& b : bufs)
                b.reset();
        });
}

// Size on disk, compressed if the file is; callers multiply by kMiB to get back to bytes.
double fileMiB(const std::string& path) {
    return static_cast<double>(std::filesystem::file_size(path)) / kMiB;
}

} // namespace

namespace {
// Named raw: no gzip in the format.
void namedRaw(const voxels::ZuVoxels& volume, const std::string& dir) {
    using benchsupport::medianCommandSeconds;
    using benchsupport::medianSeconds;
    using benchsupport::report;
    std::string prefix = dir + "/v";
    // writeRaw is given only the prefix, while readRaw, cat and cp need the full name, so this
    // must equal the name that writeRaw builds from the volume.
    std::string rawName = prefix + "_512_512_300_S_B_0.raw";
    std::shared_ptr<voxels::ZuVoxels> raw;
    double rawWrite = medianSeconds([&] { nraw::ZuNamedRaw::writeRaw(volume, prefix); });
    // Reads the file left by the write above, so the order matters. The image is held outside the
    // reading function and dropped in the second one, which keeps its release out of the read.
    double rawRead = medianSeconds([&] { raw = nraw::ZuNamedRaw::readRaw(rawName); }, [&] { raw.reset(); });
    double catRaw = medianCommandSeconds({"cat", rawName});
    double cpRaw = medianCommandSeconds({"cp", rawName, dir + "/copy.raw"});
    double freshRaw = freshMemoryReadSeconds({rawName});
    report("named raw write", rate(rawWrite), rate(cpRaw), "MB/s (vs cp of the file)");
    report("named raw read", rate(rawRead), rate(catRaw), "MB/s (vs cat)");
    report("named raw read", rate(rawRead), rate(freshRaw), "MB/s (vs read(2) into new memory)");
}
// Plain reads of PARL and named raw, each beside cat of its file, three
// times in turn: the two readers under the same machine state.
void plainReads(const voxels::ZuVoxels& volume, const std::string& dir) {
    using benchsupport::medianCommandSeconds;
    using benchsupport::medianSeconds;
    using benchsupport::report;
    const std::string parlPlain = dir + "/v.parl", rawName = dir + "/v_512_512_300_S_B_0.raw";
    // Both files are written once, before the rounds, so every round reads the same bytes.
    volume.writeVoxels(parlPlain);
    nraw::ZuNamedRaw::writeRaw(volume, dir + "/v");
    std::shared_ptr<voxels::ZuVoxels> image;
    // Taking the formats in turn spreads a slow spell of the machine over both, instead of letting
    // it fall on one.
    for (int round = 0; round < 3; ++round) {
        double parl = medianSeconds(
            [&] {
                auto p = std::make_shared<parl::ZuParl>();
                p->readVoxels(parlPlain);
                // Sharing ownership with the outer pointer keeps the image alive when p goes out
                // of scope, so it is freed in the second function and not at the end of the read.
                image = p;
            },
            [&] { image.reset(); });
        double catParl = medianCommandSeconds({"cat", parlPlain});
        double raw =
            medianSeconds([&] { image = nraw::ZuNamedRaw::readRaw(rawName); }, [&] { image.reset(); });
        double catRaw = medianCommandSeconds({"cat", rawName});
        report("PARL read", rate(parl), rate(catParl), "MB/s (vs cat)");
        report("named raw read", rate(raw), rate(catRaw), "MB/s (vs cat)");
    }
}
} // namespace

// "raw" as the argument runs only the named raw cases, "plain" only the
// plain reads of PARL and named raw, for profiling.
int main(int argc, char** argv) {
    using benchsupport::medianCommandSeconds;
    using benchsupport::medianSeconds;
    using benchsupport::report;

    // The process id keeps runs going on at the same time out of each other's files. Each return
    // path below removes the directory itself.
    std::string dir = jsem::tempDirectory() + "/bench_formats_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    auto volume = makeVolume();
    std::printf("volume: %d x %d x %d BP16, %.0f MiB of voxels; files in %s\n", kX, kY, kZ, kVolumeMiB,
                dir.c_str());
    // Wrapping the argument in a string_view compares the characters; a bare == would compare
    // pointers.
    if (argc > 1 && std::string_view(argv[1]) == "raw") {
        namedRaw(*volume, dir);
        std::filesystem::remove_all(dir);
        return 0;
    }
    if (argc > 1 && std::string_view(argv[1]) == "plain") {
        plainReads(*volume, dir);
        std::filesystem::remove_all(dir);
        return 0;
    }

    // PARL
    std::string parlPlain = dir + "/v.parl", parlGz = dir + "/v.parl.gz";
    std::shared_ptr<parl::ZuParl> read;
    // Everything below that reads parlPlain, including cat, cp and gzip, depends on this write
    // having run first.
    double parlWrite = medianSeconds([&] { volume->writeVoxels(parlPlain); });
    double parlRead = medianSeconds(
        [&] {
            read = std::make_shared<parl::ZuParl>();
            read->readVoxels(parlPlain);
        },
        [&] { read.reset(); });
    // The same call as the plain write; only the .gz ending of the name differs. The 3 asks for
    // three runs.
    double parlWriteGz = medianSeconds([&] { volume->writeVoxels(parlGz); }, 3);
    // The lambda is called on the spot so that the thread limit ends with this one measurement. It
    // rewrites parlGz, so the gzipped read, gzip -dc and the size below all use the file written
    // with one thread.
    double parlWriteGz1 = [&] {
        // The object needs a name: an unnamed temporary would be destroyed at the end of this
        // statement, before the writes start.
        benchsupport::GzipThreads one("1");
        return medianSeconds([&] { volume->writeVoxels(parlGz); }, 3);
    }();
    double parlReadGz = medianSeconds(
        [&] {
            read = std::make_shared<parl::ZuParl>();
            read->readVoxels(parlGz);
        },
        [&] { read.reset(); });
    double catParl = medianCommandSeconds({"cat", parlPlain});
    double cpParl = medianCommandSeconds({"cp", parlPlain, dir + "/copy.parl"});
    double freshParl = freshMemoryReadSeconds({parlPlain});
    // Unpacks the very file our reader was timed on, so both sides decode the same compressed
    // bytes.
    double gunzipParl = medianCommandSeconds({"gzip", "-dc", parlGz});
    double gzipParl = medianCommandSeconds({"gzip", "-6", "-c", parlPlain}, 3);
    report("PARL write", rate(parlWrite), rate(cpParl), "MB/s (vs cp of the file)");
    report("PARL read", rate(parlRead), rate(catParl), "MB/s (vs cat)");
    report("PARL read", rate(parlRead), rate(freshParl), "MB/s (vs read(2) into new memory)");
    report("PARL gzipped write, all threads vs gzip -6", rate(parlWriteGz), rate(gzipParl), "MB/s");
    report("PARL gzipped write, one thread vs gzip -6", rate(parlWriteGz1), rate(gzipParl), "MB/s");
    report("PARL gzipped read vs gzip -dc", rate(parlReadGz), rate(gunzipParl), "MB/s");
    // A factor under 1 means our file is smaller than the one gzip -6 makes from the same plain
    // file; 1.01 is one percent larger.
    std::printf("PARL gzipped size: %.1f MiB, %.4f x gzip -6's\n", fileMiB(parlGz),
                fileMiB(parlGz) * kMiB / benchsupport::gzip6Bytes({parlPlain}));

    // CVL: one 2D file per slice.
    auto slices = slicesOf(*volume);
    std::vector<std::string> plainNames, gzNames;
    for (int32_t z = 0; z < kZ; ++z) {
        // The numbers are not padded, so s10 sorts before s2 by name. Order comes from these
        // lists, where entry z belongs to slice z.
        plainNames.push_back(dir + "/s" + std::to_string(z) + ".cvl");
        gzNames.push_back(dir + "/s" + std::to_string(z) + ".cvl.gz");
    }
    // Starts as 300 null pointers, which readAll fills and dropAll clears again.
    std::vector<std::shared_ptr<cvl::ZuCvl>> back(kZ);
    // All slices stay in memory until dropAll, so a read run ends with the whole volume loaded, as
    // with the single-file formats.
    auto readAll = [&](const std::vector<std::string>& names) {
        for (int32_t z = 0; z < kZ; ++z) {
            back[static_cast<size_t>(z)] = std::make_shared<cvl::ZuCvl>();
            back[static_cast<size_t>(z)]->readVoxels(names[static_cast<size_t>(z)]);
        }
    };
    auto dropAll = [&] {
        for (auto& b : back)
            b.reset();
    };
    double cvlWrite = medianSeconds([&] {
        for (int32_t z = 0; z < kZ; ++z)
            slices[static_cast<size_t>(z)]->writeVoxels(plainNames[static_cast<size_t>(z)]);
    });
    double cvlRead = medianSeconds([&] { readAll(plainNames); }, dropAll);
    auto writeGzSlices = [&] {
        for (int32_t z = 0; z < kZ; ++z)
            slices[static_cast<size_t>(z)]->writeVoxels(gzNames[static_cast<size_t>(z)]);
    };
    double cvlWriteGz = medianSeconds(writeGzSlices, 3);
    // The same single-thread limit as for PARL, and again the files it leaves are the ones read,
    // unpacked and measured afterwards.
    double cvlWriteGz1 = [&] {
        benchsupport::GzipThreads one("1");
        return medianSeconds(writeGzSlices, 3);
    }();
    double cvlReadGz = medianSeconds([&] { readAll(gzNames); }, dropAll);
    // Each command gets all 300 files at once, so the cost of starting a process is paid once and
    // not for each slice.
    std::vector<std::string> catArgs = {"cat"}, gunzipArgs = {"gzip", "-dc"}, gzipArgs = {"gzip", "-6", "-c"};
    catArgs.insert(catArgs.end(), plainNames.begin(), plainNames.end());
    gunzipArgs.insert(gunzipArgs.end(), gzNames.begin(), gzNames.end());
    gzipArgs.insert(gzipArgs.end(), plainNames.begin(), plainNames.end());
    double catCvl = medianCommandSeconds(catArgs);
    // cp with several sources takes its last argument as a directory, which has to exist before
    // the command runs.
    std::filesystem::create_directories(dir + "/copies");
    std::vector<std::string> cpArgs = {"cp"};
    cpArgs.insert(cpArgs.end(), plainNames.begin(), plainNames.end());
    cpArgs.push_back(dir + "/copies");
    double cpCvl = medianCommandSeconds(cpArgs);
    double freshCvl = freshMemoryReadSeconds(plainNames);
    double gunzipCvl = medianCommandSeconds(gunzipArgs);
    double gzipCvl = medianCommandSeconds(gzipArgs, 3);
    report("CVL slices write", rate(cvlWrite), rate(cpCvl), "MB/s (vs cp of the files)");
    report("CVL slices read", rate(cvlRead), rate(catCvl), "MB/s (vs cat)");
    report("CVL slices read", rate(cvlRead), rate(freshCvl), "MB/s (vs read(2) into new memory)");
    report("CVL slices gzipped write, all threads vs gzip -6", rate(cvlWriteGz), rate(gzipCvl), "MB/s");
    report("CVL slices gzipped write, one thread vs gzip -6", rate(cvlWriteGz1), rate(gzipCvl), "MB/s");
    report("CVL slices gzipped read vs gzip -dc", rate(cvlReadGz), rate(gunzipCvl), "MB/s");
    {
        // Summed in bytes, since gzip6Bytes gives bytes for the whole list; the division by kMiB
        // serves only the printed size.
        double ours = 0;
        for (const auto& n : gzNames)
            ours += fileMiB(n) * kMiB;
        std::printf("CVL gzipped size: %.1f MiB, %.4f x gzip -6's\n", ours / kMiB,
                    ours / benchsupport::gzip6Bytes(plainNames));
    }
    // Releases the slice copies, 150 MiB of voxels, before the raw cases allocate their own
    // images.
    slices.clear();

    namedRaw(*volume, dir);

    // The goals are only printed for the reader; no rate is checked against them, and the exit
    // status does not depend on them.
    std::printf(
        "goals: plain reads >= 0.5 x cat; gzipped writes >= 5 x gzip -6 on all threads, >= 3 x on one, "
        "size <= 1.01 x; gzipped reads >= 3 x gzip -dc\n");
    std::filesystem::remove_all(dir);
    return 0;
}

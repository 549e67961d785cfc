// Converting one 300-slice series of CT-like 512 x 512 slices (the ones the
// DICOM reading benchmark makes) into a gzipped MI volume, beside `gzip -6 -c`
// of the same voxel bytes and `dcm2niix -z y` on the same folder, in the
// same run.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchSupport.hpp"
#include "kvpkg/dicom/KvDicomMI.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"

int main() {
    const std::string dir = "/tmp/bench_dicom";
    if (std::system(("test -f " + dir + "/slice299.dcm").c_str()) != 0) {
        std::fprintf(stderr, "run scripts/bench dicom first: it makes the slices in %s\n", dir.c_str());
        return 2;
    }
    const std::string out = "/tmp/bench_kvdicom";
    std::system(("rm -rf " + out + " && mkdir -p " + out + "/nii").c_str());
    zupkg::fund::debug::ZuDebug::setPrinter(nullptr);
    std::freopen("/dev/null", "w", stderr); // the converter names each series on standard error
    std::shared_ptr<zupkg::fund::mi::ZuMappedImage> last;
    // Ours and dcm2niix in turns, as the load of a shared machine changes.
    const std::vector<double> times = benchsupport::interleavedMedianSeconds(
        {[&] {
             kvpkg::dicom::KvDicomMI converter("B");
             last = converter.readDicom(dir);
             last->writeGZippedVoxels(out + "/volume.mi.gz");
         },
         [&] {
             benchsupport::runQuietly({"dcm2niix", "-z", "y", "-o", out + "/nii", "-f", "v", dir});
         }});
    const double ours = times[0], niix = times[1];
    // The same voxel bytes as the MI file holds them, for gzip.
    last->writeVoxels(out + "/volume.mi");
    const double gzip = benchsupport::medianCommandSeconds({"gzip", "-6", "-c", out + "/volume.mi"}, 3);
    std::printf(
        "300 slices of 512 x 512 to .mi.gz: ours %.3f s, gzip -6 -c of the voxels %.3f s (%.2fx as fast, "
        "goal >= 3), dcm2niix -z y %.3f s (%.2fx as fast, goal >= 1.3)\n",
        ours, gzip, gzip / ours, niix, niix / ours);
    return 0;
}

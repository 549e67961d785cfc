// Reading 300 CT-like 512 x 512 16-bit slices (made by pydicom) with the
// DICOM reader, beside pydicom's dcmread and pixel_array of the same files in
// the same run (timed inside Python, without the interpreter's start-up).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "kvpkg/dicom/KvDicom.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"

namespace {
// Holds the slices and the Python scripts alike. The slices stay here after the run, so a later
// run finds them and skips making them.
const std::string kDir = "/tmp/bench_dicom";

// The generator seed is fixed, so the pixel values come out the same each time the set is made.
// Values are clipped to 0..4095 and stored as unsigned 16-bit, uncompressed, 524,288 bytes a
// slice.
const char* kMake = R"(
import sys, os, numpy as np
from pydicom.dataset import FileDataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid
d = sys.argv[1]
os.makedirs(d, exist_ok=True)
rng = np.random.default_rng(1)
y, x = np.mgrid[0:512, 0:512]
body = ((x - 256) / 200.0) ** 2 + ((y - 256) / 160.0) ** 2 < 1
series = generate_uid()
for z in range(300):
    organ = ((x - 230) / 60.0) ** 2 + ((y - 250) / 50.0) ** 2 + ((z - 150) / 80.0) ** 2 < 1
    a = np.where(body, 1000 + 40 * np.sin(x / 30.0) + 60 * organ, 0) + rng.normal(0, 1.5, (512, 512))
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = FileDataset('', {}, file_meta=meta, preamble=b'\0' * 128)
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = 'CT'
    ds.SeriesInstanceUID = series
    ds.InstanceNumber = str(z + 1)
    ds.SliceLocation = str(-0.5 * z)
    ds.PixelSpacing = ['0.7', '0.7']
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = 'MONOCHROME2'
    ds.Rows = 512
    ds.Columns = 512
    ds.BitsAllocated = 16
    ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 0
    ds.RescaleIntercept = '-1024'
    ds.RescaleSlope = '1'
    ds.PixelData = np.clip(a, 0, 4095).astype('<u2').tobytes()
    ds.save_as(os.path.join(d, 'slice%03d.dcm' % z), write_like_original=False)
)";

// The list keeps only names ending in .dcm because script.py lies in the same directory. pydicom
// decodes pixels only on access, so pixel_array must be touched for the decoding to count in the
// time.
const std::string kRead = R"(
import sys, os, time, pydicom
d = sys.argv[1]
names = sorted(n for n in os.listdir(d) if n.endswith('.dcm'))
def run():
    total = 0
    for n in names:
        ds = pydicom.dcmread(os.path.join(d, n))
        total += int(ds.pixel_array[0, 0])
    return total
)" + std::string(benchsupport::kPythonMedianOfRun);

// Each call overwrites the same script.py, so calls must follow one another, and kDir must exist
// first. What the script prints is the result.
std::string runPython(const std::string& script, const std::string& arg) {
    const std::string path = kDir + "/script.py";
    benchsupport::writeFile(path, script);
    return benchsupport::commandOutput("/usr/bin/python3 " + path + " " + arg);
}
} // namespace

int main() {
    std::system(("mkdir -p " + kDir).c_str());
    // slice299.dcm is the last file the script saves, so its presence stands for the whole set.
    if (std::system(("test -f " + kDir + "/slice299.dcm").c_str()) != 0) runPython(kMake, kDir);
    zupkg::fund::debug::ZuDebug::setPrinter(nullptr);
    std::vector<std::string> names;
    for (int z = 0; z < 300; ++z) {
        char name[32];
        // The pattern must match the one in kMake: z = 7 gives slice007.dcm.
        std::snprintf(name, sizeof name, "slice%03d.dcm", z);
        names.push_back(name);
    }
    // Printing depends on this sum at the end, which keeps the compiler from treating the reads as
    // unused.
    long check = 0;
    const double ours = benchsupport::medianSeconds([&] {
        for (const std::string& n : names) {
            // A new reader for each slice carries nothing over from the slice before, and its
            // construction and destruction are part of the time, as a new dataset is in the Python
            // loop.
            kvpkg::dicom::KvDicom d;
            d.readTag(kDir, n);
            check += d.Getimg()->getValue(0, 0, 0);
        }
    });
    const double pydicom = std::atof(runPython(kRead, kDir).c_str());
    // The ratio is pydicom's time over ours, so 0.9 s against 0.3 s prints 3.00x.
    std::printf("read 300 slices of 512 x 512: ours %.3f s, pydicom dcmread + pixel_array %.3f s, "
                "ours %.2fx as fast (goal >= 2)%s\n",
                ours, pydicom, pydicom / ours, check == 0 ? "" : " ");
    return 0;
}

/*
 * Makes DICOM files for tests and lists their elements by running outside programs. makeSlice has
 * a Python script write a slice through pydicom, dcmconv transcodes a file into another transfer
 * syntax, and dcmdumpElements turns dcmdump's text into strings that can be compared with a
 * reader's results. A file has to be written before the other two can take its path. A program
 * that ends with a nonzero status fails the running test and shows its error text.
 */
#include "DicomTestSupport.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "support/TestSupport.hpp"

namespace dicom_test {

namespace {
// The flags seq, bits8 and last are looked for as substrings of the whole options text, while
// name=value pairs are split at commas, so a value holding a flag's letters would set that flag
// too. Samples are computed in int64 before the modulo and the cast: with seed 0, sample 1 is 997
// - 32768 = -31771.
const char* kMake = R"(
import sys, numpy as np
from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ImplicitVRLittleEndian, ExplicitVRLittleEndian, ExplicitVRBigEndian
path, syntax, rows, cols, options = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5]
syntax = {'i': ImplicitVRLittleEndian, 'e': ExplicitVRLittleEndian, 'b': ExplicitVRBigEndian}[syntax]
bits = 8 if 'bits8' in options else 16
opts = dict(o.split('=', 1) for o in options.split(',') if '=' in o)
seed = int(opts.get('seed', '0'))
meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
meta.MediaStorageSOPInstanceUID = '1.2.3.4.5.6.7'
meta.TransferSyntaxUID = syntax
meta.ImplementationClassUID = '1.2.3.4'
ds = FileDataset(path, {}, file_meta=meta, preamble=b'\0' * 128)
ds.is_little_endian = syntax != ExplicitVRBigEndian
ds.is_implicit_VR = syntax == ImplicitVRLittleEndian
ds.SOPClassUID = '1.2.840.10008.5.1.4.1.1.2'
ds.SOPInstanceUID = '1.2.3.4.5.6.7'
ds.Modality = 'CT'
ds.PatientName = 'Doe^J'
if 'seq' in options:
    item = Dataset()
    item.ReferencedSOPInstanceUID = '1.2.3'
    ds.ReferencedImageSequence = Sequence([item])
ds.add_new(0x00090010, 'LO', 'PRIVATE CREATOR')
ds.add_new(0x00091001, 'UT', 'a long text value')
ds.add_new(0x00091002, 'UN', b'\x01\x02\x03\x04')
ds.SeriesInstanceUID = opts.get('series', '1.2.3.99')
ds.InstanceNumber = opts.get('inum', '12')
ds.SliceLocation = opts.get('loc', '-3.5')
ds.PixelSpacing = ['0.5', '1.25']
ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = 'MONOCHROME2'
ds.Rows = rows
ds.Columns = cols
ds.BitsAllocated = bits
ds.BitsStored = bits
ds.HighBit = bits - 1
ds.PixelRepresentation = 1 if bits == 16 else 0
ds.RescaleIntercept = '-1024'
ds.RescaleSlope = '1'
if bits == 16:
    a = ((np.arange(rows * cols, dtype=np.int64).reshape(rows, cols) + seed) * 997 % 65536 - 32768).astype(np.int16)
    ds.PixelData = a.astype('<i2' if ds.is_little_endian else '>i2').tobytes()
else:
    ds.PixelData = (np.arange(rows * cols) % 256).astype(np.uint8).tobytes()
if 'last' not in options:
    ds.add_new(0x7FE10010, 'LO', 'after pixel')
ds.save_as(path, write_like_original=False)
)";
} // namespace

void makeSlice(const std::string& path, const std::string& syntax, int rows, int cols,
               const std::string& options) {
    const auto r = testsupport::runPython(
        kMake, {path, syntax, std::to_string(rows), std::to_string(cols), options.empty() ? "-" : options});
    // ASSERT_EQ leaves only this function; the calling test runs on with the failure recorded.
    ASSERT_EQ(r.status, 0) << r.err;
}

void dcmconv(const std::string& in, const std::string& out, const std::vector<std::string>& options) {
    std::vector<std::string> argv{"dcmconv"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(in);
    argv.push_back(out);
    const auto r = testsupport::runCommand(argv);
    ASSERT_EQ(r.status, 0) << r.err;
}

std::vector<std::string> dcmdumpElements(const std::string& path) {
    const auto r = testsupport::runCommand({"dcmdump", "-q", path});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> out;
    // Leading blanks are allowed, so elements nested in sequences are listed too. A line such as
    // "(0028,0010) US 5 # 2, 1 Rows" gives "0028,0010:2".
    static const std::regex line(R"(^\s*\(([0-9a-f]{4}),([0-9a-f]{4})\).*#\s*(\d+),)");
    std::istringstream in(r.out);
    std::string l;
    std::smatch m;
    while (std::getline(in, l))
        if (std::regex_search(l, m, line)) out.push_back(m[1].str() + "," + m[2].str() + ":" + m[3].str());
    return out;
}

} // namespace dicom_test

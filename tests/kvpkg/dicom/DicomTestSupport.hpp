// DICOM files for the tests, made at run time by pydicom and transcoded by
// dcmtk, and small helpers around the reader.
#pragma once

#include <string>
#include <vector>

namespace dicom_test {

// A CT-like slice of rows x cols signed 16-bit samples (sample i = i * 997
// mod 65536 - 32768, row-major) with a private block, UT and UN elements,
// Instance Number 12, Slice Location -3.5, Pixel Spacing 0.5\1.25, Rescale
// Intercept -1024 and Slope 1, and an element after the pixel data.
// syntax: "i" implicit little, "e" explicit little, "b" explicit big.
// options: "seq" adds a sequence; "bits8" makes 8-bit samples; "last" ends
// the file with the pixel data; "inum=N", "loc=X", "series=UID" and "seed=K"
// (samples from index K on) set those, separated by commas.
void makeSlice(const std::string& path, const std::string& syntax, int rows = 5, int cols = 7,
               const std::string& options = "");
// dcmconv with the given options (e.g. "+te", "+tb", "+ti", "-e").
void dcmconv(const std::string& in, const std::string& out, const std::vector<std::string>& options);
// The tags and value lengths that dcmdump lists, in order, as "gggg,eeee:length".
std::vector<std::string> dcmdumpElements(const std::string& path);

} // namespace dicom_test

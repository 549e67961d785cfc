/*
 * Lets Pillow decode a picture in a Python child, which prints a five-field header and then the
 * samples as decimal text for the C++ side to parse.
 */
#include "support/PillowSupport.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "support/TestSupport.hpp"

namespace testsupport {

namespace {

// Format and mode are taken before the conversion, since a converted image no longer carries its
// format.
const char* kPillowSamples = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1]); im.load()
fmt, stored = im.format, im.mode
if sys.argv[2] and im.mode != sys.argv[2]:
    im = im.convert(sys.argv[2])
bands = len(im.getbands())
print(fmt, stored, im.size[0], im.size[1], bands)
data = im.getdata()
flat = (v for p in data for v in p) if bands > 1 else data
sys.stdout.write(' '.join(map(str, flat)) + '\n')
)";

} // namespace

int32_t PillowPicture::packed(size_t i) const {
    // Samples 1, 2, 3 pack to 1 + 512 + 196608 = 197121; a fourth band is left out.
    if (bands < 3) return samples[i * bands];
    const int32_t* p = &samples[i * bands];
    return p[0] | p[1] << 8 | p[2] << 16;
}

PillowPicture pillowPicture(const std::string& path, const std::string& mode) {
    PillowPicture picture;
    // An empty mode is an empty argument, false in Python, so nothing is converted.
    const CommandResult r = runPython(kPillowSamples, {path, mode});
    if (r.status != 0) {
        ADD_FAILURE() << "Pillow cannot read " << path << ": " << r.err;
        return picture;
    }
    std::istringstream in(r.out);
    in >> picture.format >> picture.mode >> picture.width >> picture.height >> picture.bands;
    for (int32_t v; in >> v;)
        picture.samples.push_back(v);
    return picture;
}

} // namespace testsupport

// Pillow as the outside reader of picture files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A picture as Pillow reads it: its format and mode as stored, its size,
// and each pixel's samples in row order, `bands` to a pixel (after the
// conversion asked for, if any).
struct PillowPicture {
    std::string format;
    std::string mode;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bands = 0;
    std::vector<int32_t> samples;

    size_t pixels() const { return bands ? samples.size() / bands : 0; }
    // Pixel i as the toolkit packs a colour (red low: r | g << 8 | b << 16),
    // or its one sample.
    int32_t packed(size_t i) const;
};

// Reads the file with Pillow, converted to `mode` first ("RGB", "L") when
// one is given and the picture is stored in another. A file Pillow cannot
// read fails the test and gives an empty picture.
PillowPicture pillowPicture(const std::string& path, const std::string& mode = {});

} // namespace testsupport

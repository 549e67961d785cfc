// What the fuzz targets share: the forms in which a reader meets its bytes
// (a file, a stream that knows its length, one that does not, a gzip
// stream) and the rule that only the toolkit's own failures count as a
// clean end. Anything else (std::bad_alloc, std::length_error, a crash)
// escapes to libFuzzer and is reported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Stream.hpp"
#include "zupkg/fund/voxels/ZuVoxels.hpp"

namespace fuzz {

// The input as a string.
std::string bytesOf(const uint8_t* data, size_t size);

// The bytes gzip-compressed, so that a target can feed a gzip reader with
// what the mutator changes (mutated compressed data rarely inflates).
std::string gzipped(const std::string& bytes);

// A stream over the bytes that does not tell how many are left, as a pipe
// or a gzip stream does not.
std::unique_ptr<jsem::InputStream> streamOfUnknownLength(std::string bytes);

// Writes the bytes to a file named `name` in this process's own scratch
// folder (under /dev/shm when it exists) and returns its path.
std::string scratchFile(const std::string& name, const std::string& bytes);

// That scratch folder's path.
std::string scratchFolderPath();

// Runs the read; a jsem::Failure ends it cleanly.
inline void guarded(const std::function<void()>& read) {
    try {
        read();
    } catch (const jsem::Failure&) {
    }
}

// The three ways an image file reaches a reader, chosen by the input's
// length so that a seed file needs no prefix: a file named in.EXT (its
// length known), a stream of unknown length, and a gzip file in.EXT.gz.
template <class Image> void readImageForms(const uint8_t* data, size_t size, const std::string& ext) {
    const std::string bytes = bytesOf(data, size);
    guarded([&] {
        Image image;
        auto& voxels = static_cast<zupkg::fund::voxels::ZuVoxels&>(image);
        switch (size % 3) {
        case 0:
            voxels.readVoxels(scratchFile("in." + ext, bytes));
            break;
        case 1: {
            auto in = streamOfUnknownLength(bytes);
            voxels.readVoxels(*in);
            break;
        }
        default:
            voxels.readVoxels(scratchFile("in." + ext + ".gz", gzipped(bytes)));
            break;
        }
    });
}

} // namespace fuzz

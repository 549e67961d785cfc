// The byte source of the DICOM reader: a buffered input that can step back
// to a mark a few bytes behind, and that tells how many bytes are left where
// its source can say so (a file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jsem/Stream.hpp"

namespace kvpkg::dicom {

class KvDicomInput {
public:
    explicit KvDicomInput(std::unique_ptr<jsem::InputStream> in, size_t bufferSize = 1024);

    // The next byte as 0..255, or -1 at the end.
    int read();
    // Up to n bytes, fewer only at the end.
    size_t read(uint8_t* out, size_t n);
    // Remembers the position; reset() goes back to it while no more than
    // readLimit bytes have been read since.
    void mark(size_t readLimit = 16);
    void reset();
    // The bytes left before the end, where the source knows it.
    std::optional<uint64_t> remainingBytes() const;
    void close();

private:
    bool fill();
    size_t pull(uint8_t* out, size_t n);

    std::unique_ptr<jsem::InputStream> in_;
    std::vector<uint8_t> buf_;
    size_t pos_ = 0;
    size_t end_ = 0;
    std::optional<size_t> mark_;
    size_t markLimit_ = 0;
    size_t chunk_;
    std::optional<uint64_t> sourceLeft_;
};

} // namespace kvpkg::dicom

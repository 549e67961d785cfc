// The gzip writer of image files: one RFC 1952 member at the default
// deflate level whose header is always 1F 8B 08 00 00 00 00 00 00 00 (no
// time stamp, operating system 0), so that the same image always gives the
// same file.
#pragma once

#include <memory>

#include "jsem/Stream.hpp"

namespace zupkg::fund::voxels {

class ZuGzipOutputStream : public jsem::OutputStream {
public:
    // Writes the 10-byte header into out at once.
    explicit ZuGzipOutputStream(std::unique_ptr<jsem::OutputStream> out);
    // A stream destroyed without close() is abandoned: the member stays
    // unfinished (no trailer), so a reader sees it as cut short rather than
    // as a complete file of what happened to be written before a failure.
    ~ZuGzipOutputStream() override;

    using OutputStream::write;
    void write(const void* buf, size_t n) override;
    // Passes on what the compressor has given so far and flushes the inner
    // stream.
    void flush() override;
    // Ends the member (remaining data, CRC-32, length) and flushes the inner
    // stream without closing it. Idempotent; later writes fail.
    void finish();
    // finish(), then closes the inner stream.
    void close() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace zupkg::fund::voxels

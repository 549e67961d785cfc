// Buffers over another byte stream.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "jsem/Stream.hpp"

namespace jsem {

class BufferedInputStream : public InputStream {
public:
    explicit BufferedInputStream(std::unique_ptr<InputStream> in, size_t size = 8192);
    ~BufferedInputStream() override;

    using InputStream::read;
    // Serves from the buffer; a request of at least the next fill's size
    // meeting an empty buffer reads straight from the inner stream. Fills
    // start at 64 KiB and double up to the buffer's size, so that a short
    // header before a large block does not pull the whole block through the
    // buffer in an extra copy.
    size_t read(void* buf, size_t n) override;
    void readFullyInStretches(void* buf, size_t n, size_t stretch, const StretchWork& work) override;
    uint64_t skip(uint64_t n) override;
    std::optional<uint64_t> remainingBytes() const override;
    void close() override;
    // Bytes held in the buffer, not yet read.
    size_t buffered() const { return end_ - pos_; }

private:
    std::unique_ptr<InputStream> in_;
    // Allocated at the first fill, and never cleared: only what the inner
    // stream gave is read from it.
    std::unique_ptr<unsigned char[]> buf_;
    size_t size_;
    size_t fill_;
    size_t pos_ = 0;
    size_t end_ = 0;
};

class BufferedOutputStream : public OutputStream {
public:
    explicit BufferedOutputStream(std::unique_ptr<OutputStream> out, size_t size = 8192);
    ~BufferedOutputStream() override;

    using OutputStream::write;
    // A write of at least the buffer's size goes straight through (after what
    // is buffered).
    void write(const void* buf, size_t n) override;
    void flush() override;
    void close() override;

private:
    void drain();

    std::unique_ptr<OutputStream> out_;
    // Never cleared: only what was written into it is passed on.
    std::unique_ptr<unsigned char[]> buf_;
    size_t size_;
    size_t len_ = 0;
};

} // namespace jsem

// Streams over bytes in memory, and borrowed views of a stream the caller keeps.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "jsem/Stream.hpp"

namespace jsem {

class MemoryInputStream : public InputStream {
public:
    explicit MemoryInputStream(std::string bytes);
    using InputStream::read;
    size_t read(void* buf, size_t n) override;
    uint64_t skip(uint64_t n) override;
    std::optional<uint64_t> remainingBytes() const override { return remaining(); }
    size_t remaining() const { return bytes_.size() - pos_; }

private:
    std::string bytes_;
    size_t pos_ = 0;
};

class MemoryOutputStream : public OutputStream {
public:
    using OutputStream::write;
    void write(const void* buf, size_t n) override;
    const std::string& bytes() const { return bytes_; }
    // Hands the bytes over, leaving the stream empty (and still open).
    std::string take();

private:
    std::string bytes_;
};

// A stream that the caller keeps owning, passed where an owned one is wanted:
// reads and writes go to the target; closing only stops this view (and
// flushes, for output), leaving the target open.
class BorrowedInputStream : public InputStream {
public:
    explicit BorrowedInputStream(InputStream& target) : target_(target) {}
    using InputStream::read;
    size_t read(void* buf, size_t n) override;
    void readFullyInStretches(void* buf, size_t n, size_t stretch, const StretchWork& work) override;
    uint64_t skip(uint64_t n) override;
    std::optional<uint64_t> remainingBytes() const override { return target_.remainingBytes(); }
    void close() override;

private:
    InputStream& target_;
};

class BorrowedOutputStream : public OutputStream {
public:
    explicit BorrowedOutputStream(OutputStream& target) : target_(target) {}
    ~BorrowedOutputStream() override;
    using OutputStream::write;
    void write(const void* buf, size_t n) override;
    void flush() override;
    void close() override;

private:
    OutputStream& target_;
};

} // namespace jsem

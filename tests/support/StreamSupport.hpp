// Streams for the tests: a source that hands out short reads and cannot tell
// its length, a sink that fills up like a disk, and the bytes of whatever
// writes itself to a big-endian data stream.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "jsem/DataStream.hpp"
#include "jsem/Stream.hpp"

namespace testsupport {

// What a ShortReadInputStream has seen.
struct ReadLog {
    int reads = 0;
    size_t largest = 0; // the largest request
    bool closed = false;
};

// Hands out at most `step` bytes per read (one by default, as a slow pipe
// would), so callers meet every split, and cannot tell its length. Its log
// is the caller's when one is given, so it outlives the stream.
class ShortReadInputStream : public jsem::InputStream {
public:
    explicit ShortReadInputStream(std::string bytes, size_t step = 1, ReadLog* log = nullptr);
    using InputStream::read;
    size_t read(void* buf, size_t n) override;
    void close() override;
    const ReadLog& log() const { return *log_; }

private:
    std::string bytes_;
    size_t step_;
    size_t pos_ = 0;
    ReadLog own_;
    ReadLog* log_;
};

// Takes `room` bytes, then fails every write (a full disk); a failing flush too once full.
class FullOutputStream : public jsem::OutputStream {
public:
    explicit FullOutputStream(size_t room) : room_(room) {}
    using OutputStream::write;
    void write(const void* buf, size_t n) override;
    void flush() override;

private:
    size_t room_;
    bool full_ = false;
};

// How a reader is fed: all bytes at once from memory, or one byte per read
// from a source of unknown length.
enum class Feed { Memory, OneByte };
std::unique_ptr<jsem::InputStream> streamOf(const std::string& bytes, Feed feed);

// The bytes that write puts into a big-endian data stream (flushed).
std::string dataBytes(const std::function<void(jsem::DataOutputStream&)>& write);
// A big-endian data stream over the bytes, fed as asked.
std::unique_ptr<jsem::DataInputStream> dataInput(const std::string& bytes, Feed feed = Feed::Memory);

// The file form of an object that writes itself with write(DataOutputStream&),
// and reading one back into it with read(DataInputStream&).
template <class T> std::string fileOf(const T& object) {
    return dataBytes([&](jsem::DataOutputStream& out) { object.write(out); });
}
template <class T> void readFile(T& object, const std::string& bytes) {
    auto in = dataInput(bytes);
    object.read(*in);
}

} // namespace testsupport

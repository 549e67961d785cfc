/*
 * Provides awkward streams and short cuts between objects and their byte form, so that readers and
 * writers can be tested on split input and on a full sink.
 */
#include "support/StreamSupport.hpp"

#include <algorithm>
#include <cstring>

#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"

namespace testsupport {

// Without a caller's log the pointer refers to the stream's own, so read and close need no null
// check.
ShortReadInputStream::ShortReadInputStream(std::string bytes, size_t step, ReadLog* log)
    : bytes_(std::move(bytes)), step_(step), log_(log ? log : &own_) {}

size_t ShortReadInputStream::read(void* buf, size_t n) {
    ensureOpen();
    ++log_->reads;
    log_->largest = std::max(log_->largest, n);
    // With 10 bytes left, a step of 4 and a request for 6, this gives 4; at the end it gives 0.
    const size_t k = std::min({n, step_, bytes_.size() - pos_});
    std::memcpy(buf, bytes_.data() + pos_, k);
    pos_ += k;
    return k;
}

void ShortReadInputStream::close() {
    markClosed();
    log_->closed = true;
}

void FullOutputStream::write(const void*, size_t n) {
    // A write that does not fit takes nothing and ends the room: after 8 of 10 bytes, a write of 3
    // throws, and so does a later write of 1.
    if (n > room_) {
        room_ = 0;
        full_ = true;
        throw jsem::IOError("No space left on device");
    }
    room_ -= n;
}

void FullOutputStream::flush() {
    if (full_) throw jsem::IOError("No space left on device");
}

std::unique_ptr<jsem::InputStream> streamOf(const std::string& bytes, Feed feed) {
    if (feed == Feed::Memory) return std::make_unique<jsem::MemoryInputStream>(bytes);
    return std::make_unique<ShortReadInputStream>(bytes);
}

std::string dataBytes(const std::function<void(jsem::DataOutputStream&)>& write) {
    auto sink = std::make_unique<jsem::MemoryOutputStream>();
    jsem::MemoryOutputStream* bytes = sink.get();
    jsem::DataOutputStream out(std::move(sink));
    write(out);
    out.flush();
    return bytes->bytes();
}

std::unique_ptr<jsem::DataInputStream> dataInput(const std::string& bytes, Feed feed) {
    return std::make_unique<jsem::DataInputStream>(streamOf(bytes, feed));
}

} // namespace testsupport

/*
 * Serves reads from a buffer in which pos_ is the next byte, end_ the end of the valid bytes and
 * mark_ an optional index to return to. fill() shifts all three together when it drops used bytes.
 * sourceLeft_ counts only what has not yet been pulled from the source.
 */
#include "kvpkg/dicom/KvDicomInput.hpp"

#include <algorithm>
#include <cstring>

#include "jsem/Failure.hpp"

namespace kvpkg::dicom {

KvDicomInput::KvDicomInput(std::unique_ptr<jsem::InputStream> in, size_t bufferSize)
    : in_(std::move(in)), chunk_(std::max<size_t>(bufferSize, 16)) {
    if (!in_) throw jsem::NullReference("no stream to read");
    // Asked once: the source's answer costs system calls on every question.
    sourceLeft_ = in_->remainingBytes();
}

size_t KvDicomInput::pull(uint8_t* out, size_t n) {
    const size_t got = in_->read(out, n);
    // Clamped so that a source delivering more than it announced stops at 0 instead of wrapping.
    if (sourceLeft_) *sourceLeft_ -= std::min<uint64_t>(*sourceLeft_, got);
    return got;
}

bool KvDicomInput::fill() {
    // Keep what a reset may step back to, drop the rest.
    const size_t keep = mark_ ? *mark_ : pos_;
    if (keep > 0) {
        std::memmove(buf_.data(), buf_.data() + keep, end_ - keep);
        end_ -= keep;
        pos_ -= keep;
        // Moves the mark to the buffer's new start; it does not clear it.
        if (mark_) mark_ = 0;
    }
    if (buf_.size() < end_ + chunk_) buf_.resize(end_ + chunk_);
    const size_t got = pull(buf_.data() + end_, chunk_);
    end_ += got;
    return got > 0;
}

int KvDicomInput::read() {
    if (pos_ == end_ && !fill()) return -1;
    return buf_[pos_++];
}

size_t KvDicomInput::read(uint8_t* out, size_t n) {
    size_t done = 0;
    while (done < n) {
        if (pos_ == end_) {
            // Large reads go straight to the caller once no mark needs the bytes.
            if (mark_ && pos_ - *mark_ > markLimit_) mark_.reset();
            if (!mark_ && n - done >= chunk_) {
                // The buffer is empty at this point, so bypassing it keeps the bytes in order.
                const size_t got = pull(out + done, n - done);
                if (got == 0) break;
                done += got;
                continue;
            }
            if (!fill()) break;
        }
        const size_t take = std::min(n - done, end_ - pos_);
        std::memcpy(out + done, buf_.data() + pos_, take);
        pos_ += take;
        done += take;
    }
    return done;
}

void KvDicomInput::mark(size_t readLimit) {
    mark_ = pos_;
    markLimit_ = readLimit;
}

void KvDicomInput::reset() {
    // Exactly markLimit_ bytes past the mark is still allowed. The mark stays set, so a second
    // reset is possible.
    if (!mark_ || pos_ - *mark_ > markLimit_) throw jsem::IOError("Resetting to invalid mark");
    pos_ = *mark_;
}

std::optional<uint64_t> KvDicomInput::remainingBytes() const {
    if (!sourceLeft_) return std::nullopt;
    // After pulling 1024 of 5000 bytes and reading 128, this is 3976 + 896 = 4872.
    return *sourceLeft_ + (end_ - pos_);
}

void KvDicomInput::close() {
    in_->close();
}

} // namespace kvpkg::dicom

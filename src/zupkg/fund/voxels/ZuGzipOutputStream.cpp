/*
 * Compresses bytes into a single gzip member and hands the result to an output stream it owns. The
 * constructor already sends the header, write feeds input to zlib, and finish ends the member and
 * flushes the target. All compressed bytes leave through pump and its one buffer. Once finish has
 * started, further writes are refused; close runs finish itself before it closes the target.
 */
#include "zupkg/fund/voxels/ZuGzipOutputStream.hpp"

#include <algorithm>
#include <climits>
#include <exception>
#include <vector>

#include <zlib.h>

#include "jsem/Failure.hpp"

namespace zupkg::fund::voxels {

namespace {
constexpr size_t kCompressedBuffer = 64 * 1024;
// Adding 16 to the window bits asks zlib for a gzip wrapper instead of its own; with MAX_WBITS at
// 15 this is 31.
constexpr int kGzipWindow = 16 + MAX_WBITS;
} // namespace

// zlib keeps pointers to zs and header, so neither may move while deflating; one heap object holds
// both.
struct ZuGzipOutputStream::Impl {
    std::unique_ptr<jsem::OutputStream> out;
    z_stream zs{};
    gz_header header{};
    bool ready = false;
    bool finished = false;
    std::vector<unsigned char> buf = std::vector<unsigned char>(kCompressedBuffer);

    ~Impl() {
        if (ready) deflateEnd(&zs);
    }

    // Runs the compressor over the pending input and passes on all it gives.
    void pump(int flush) {
        // A full buffer may mean more output is waiting, so a round ends the loop only if it left
        // room and used up the input, or, for Z_FINISH, reported Z_STREAM_END. Z_BUF_ERROR only
        // means no progress was possible and is let through.
        for (;;) {
            zs.next_out = buf.data();
            zs.avail_out = static_cast<uInt>(buf.size());
            int r = deflate(&zs, flush);
            if (r == Z_STREAM_ERROR) throw jsem::IOError("Compressor failure");
            size_t produced = buf.size() - zs.avail_out;
            if (produced > 0) out->write(buf.data(), produced);
            if (flush == Z_FINISH ? r == Z_STREAM_END : zs.avail_out != 0 && zs.avail_in == 0) return;
        }
    }
};

ZuGzipOutputStream::ZuGzipOutputStream(std::unique_ptr<jsem::OutputStream> out)
    : impl_(std::make_unique<Impl>()) {
    if (!out) throw jsem::NullReference("no stream to compress into");
    impl_->out = std::move(out);
    if (deflateInit2(&impl_->zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK)
        throw jsem::IOError("Cannot start deflating");
    impl_->ready = true;
    // zlib would write its own system code; images carry 0 there.
    impl_->header.os = 0;
    impl_->header.time = 0;
    if (deflateSetHeader(&impl_->zs, &impl_->header) != Z_OK)
        throw jsem::IOError("Cannot set the GZIP header");
    // Z_BLOCK without input makes zlib emit the header alone.
    impl_->zs.next_in = nullptr;
    impl_->zs.avail_in = 0;
    impl_->pump(Z_BLOCK);
}

ZuGzipOutputStream::~ZuGzipOutputStream() = default;

void ZuGzipOutputStream::write(const void* buf, size_t n) {
    ensureOpen();
    Impl& s = *impl_;
    if (s.finished) throw jsem::IOError("write beyond end of stream");
    const auto* p = static_cast<const Bytef*>(buf);
    while (n > 0) {
        // avail_in is a uInt, so a longer input goes in as pieces of at most UINT_MAX bytes.
        auto k = static_cast<uInt>(std::min<size_t>(n, UINT_MAX));
        s.zs.next_in = const_cast<Bytef*>(p);
        s.zs.avail_in = k;
        s.pump(Z_NO_FLUSH);
        p += k;
        n -= k;
    }
}

// Bytes still held inside deflate stay there; only what pump has already passed on is flushed.
void ZuGzipOutputStream::flush() {
    ensureOpen();
    impl_->out->flush();
}

void ZuGzipOutputStream::finish() {
    ensureOpen();
    Impl& s = *impl_;
    if (s.finished) return;
    // Marked first: a member that failed half way cannot be mended.
    s.finished = true;
    s.zs.next_in = nullptr;
    s.zs.avail_in = 0;
    s.pump(Z_FINISH);
    s.out->flush();
}

void ZuGzipOutputStream::close() {
    if (closed()) return;
    std::exception_ptr first;
    try {
        finish();
    } catch (...) {
        first = std::current_exception();
    }
    // Has to follow finish, which calls ensureOpen. The target is closed even if finish failed,
    // and the first failure is the one reported.
    markClosed();
    try {
        impl_->out->close();
    } catch (...) {
        if (!first) first = std::current_exception();
    }
    if (first) std::rethrow_exception(first);
}

} // namespace zupkg::fund::voxels

// gzip reading and writing over zlib.
//
// The reader checks each member's header itself, so that its failures are
// the platform's ("Not in GZIP format" as soon as the stream is made), and
// then hands zlib a plain 10-byte header followed by the member's body: zlib
// inflates and checks the CRC-32 and length. gzopen is not used because it
// passes data that is not gzip through unchanged.
#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <new>

#include <zlib.h>

#include "jsem/Failure.hpp"
#include "jsem/Gzip.hpp"

namespace jsem {

namespace {

constexpr size_t kBufferSize = 64 * 1024;
constexpr int kGzipWindow = 16 + MAX_WBITS;

constexpr unsigned char kFlagHcrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;

// What zlib is given in place of each member's own header: the fields the
// header checks already dealt with.
constexpr unsigned char kPlainHeader[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff};

std::string inflateFailure(const z_stream& zs) {
    if (zs.msg == nullptr) return "Invalid ZLIB data format";
    std::string msg = zs.msg;
    if (msg == "incorrect data check" || msg == "incorrect length check") return "Corrupt GZIP trailer";
    return msg;
}

uInt clampToUInt(size_t n) {
    return static_cast<uInt>(std::min<size_t>(n, UINT_MAX));
}

} // namespace

// ---------------------------------------------------------------------------

struct GzipInputStream::Impl {
    std::unique_ptr<InputStream> in;
    z_stream zs{};
    bool zlibReady = false;
    std::vector<unsigned char> buf = std::vector<unsigned char>(kBufferSize);
    bool memberDone = false;
    bool atEnd = false;

    ~Impl() {
        if (zlibReady) inflateEnd(&zs);
    }

    // Replaces the (used up) input window with fresh bytes; false at the end.
    bool refill() {
        size_t k = in->read(buf.data(), buf.size());
        zs.next_in = buf.data();
        zs.avail_in = static_cast<uInt>(k);
        return k > 0;
    }

    // Makes at least k bytes available in the window, keeping those there.
    bool ensureAvailable(size_t k) {
        if (zs.avail_in >= k) return true;
        std::memmove(buf.data(), zs.next_in, zs.avail_in);
        size_t have = zs.avail_in;
        while (have < k) {
            size_t got = in->read(buf.data() + have, buf.size() - have);
            if (got == 0) break;
            have += got;
        }
        zs.next_in = buf.data();
        zs.avail_in = static_cast<uInt>(have);
        return have >= k;
    }

    int headerByte(uLong& crc) {
        if (zs.avail_in == 0 && !refill()) throw EndOfFile("Unexpected end of GZIP header");
        unsigned char b = *zs.next_in++;
        --zs.avail_in;
        crc = crc32(crc, &b, 1);
        return b;
    }

    // Reads and checks one member's header, leaving the window at its body.
    void readHeader() {
        uLong crc = crc32(0, nullptr, 0);
        int id1 = headerByte(crc);
        int id2 = headerByte(crc);
        if (id1 != 0x1f || id2 != 0x8b) throw IOError("Not in GZIP format");
        if (headerByte(crc) != Z_DEFLATED) throw IOError("Unsupported compression method");
        int flags = headerByte(crc);
        for (int i = 0; i < 6; ++i)
            headerByte(crc); // time, extra flags, system
        if (flags & kFlagExtra) {
            int lo = headerByte(crc);
            int len = lo | headerByte(crc) << 8;
            for (int i = 0; i < len; ++i)
                headerByte(crc);
        }
        if (flags & kFlagName)
            while (headerByte(crc) != 0) {
            }
        if (flags & kFlagComment)
            while (headerByte(crc) != 0) {
            }
        if (flags & kFlagHcrc) {
            unsigned expected = static_cast<unsigned>(crc & 0xFFFF);
            int lo = headerByte(crc);
            unsigned stored = static_cast<unsigned>(lo | headerByte(crc) << 8);
            if (stored != expected) throw IOError("Corrupt GZIP header");
        }

        Bytef* savedNext = zs.next_in;
        uInt savedAvail = zs.avail_in;
        unsigned char sink;
        zs.next_in = const_cast<Bytef*>(kPlainHeader);
        zs.avail_in = sizeof kPlainHeader;
        zs.next_out = &sink;
        zs.avail_out = 0;
        int r = inflate(&zs, Z_NO_FLUSH);
        if ((r != Z_OK && r != Z_BUF_ERROR) || zs.avail_in != 0)
            throw IOError("Cannot start inflating: " + inflateFailure(zs));
        zs.next_in = savedNext;
        zs.avail_in = savedAvail;
    }

    // After a member: another one follows only when the next bytes are a
    // gzip header's; anything else ends the stream.
    bool startNextMember() {
        if (!ensureAvailable(2) || zs.next_in[0] != 0x1f || zs.next_in[1] != 0x8b) return false;
        if (inflateReset(&zs) != Z_OK) throw IOError("Cannot restart inflating");
        memberDone = false;
        readHeader();
        return true;
    }
};

GzipInputStream::GzipInputStream(std::unique_ptr<InputStream> in) : impl_(std::make_unique<Impl>()) {
    if (!in) throw NullReference("no stream to decompress");
    impl_->in = std::move(in);
    if (inflateInit2(&impl_->zs, kGzipWindow) != Z_OK) throw IOError("Cannot start inflating");
    impl_->zlibReady = true;
    impl_->readHeader();
}

GzipInputStream::~GzipInputStream() {
    closeQuietly();
}

size_t GzipInputStream::read(void* buf, size_t n) {
    ensureOpen();
    Impl& s = *impl_;
    if (n == 0) return 0;
    for (;;) {
        if (s.atEnd) return 0;
        if (s.memberDone && !s.startNextMember()) {
            s.atEnd = true;
            return 0;
        }
        if (s.zs.avail_in == 0 && !s.refill()) throw EndOfFile("Unexpected end of ZLIB input stream");
        uInt room = clampToUInt(n);
        s.zs.next_out = static_cast<Bytef*>(buf);
        s.zs.avail_out = room;
        int r = inflate(&s.zs, Z_NO_FLUSH);
        size_t produced = room - s.zs.avail_out;
        switch (r) {
        case Z_STREAM_END:
            s.memberDone = true;
            break;
        case Z_OK:
        case Z_BUF_ERROR:
            break;
        case Z_NEED_DICT:
            throw IOError("Preset dictionary not supported");
        case Z_MEM_ERROR:
            throw std::bad_alloc();
        default:
            throw IOError(inflateFailure(s.zs));
        }
        if (produced > 0) return produced;
    }
}

void GzipInputStream::close() {
    if (closed()) return;
    markClosed();
    impl_->in->close();
}

// ---------------------------------------------------------------------------

struct GzipOutputStream::Impl {
    std::unique_ptr<OutputStream> out;
    z_stream zs{};
    // No name, no time stamp, operating system 0: the header is always
    // 1F 8B 08 00 00 00 00 00 00 00 at the default level, so the same data
    // always gives the same file.
    gz_header head{};
    bool zlibReady = false;
    bool finished = false;
    std::vector<unsigned char> buf = std::vector<unsigned char>(kBufferSize);

    ~Impl() {
        if (zlibReady) deflateEnd(&zs);
    }

    // Runs the compressor over the pending input, passing on all it gives.
    void pump(int flush) {
        for (;;) {
            zs.next_out = buf.data();
            zs.avail_out = static_cast<uInt>(buf.size());
            int r = deflate(&zs, flush);
            if (r == Z_STREAM_ERROR) throw IOError("Compressor failure");
            size_t produced = buf.size() - zs.avail_out;
            if (produced > 0) out->write(buf.data(), produced);
            if (flush == Z_FINISH ? r == Z_STREAM_END : zs.avail_out != 0 && zs.avail_in == 0) return;
        }
    }
};

GzipOutputStream::GzipOutputStream(std::unique_ptr<OutputStream> out, int level)
    : impl_(std::make_unique<Impl>()) {
    if (!out) throw NullReference("no stream to compress into");
    impl_->out = std::move(out);
    int r = deflateInit2(&impl_->zs, level, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY);
    if (r == Z_STREAM_ERROR) throw InvalidArgument("Invalid compression level: " + std::to_string(level));
    if (r != Z_OK) throw IOError("Cannot start deflating");
    impl_->zlibReady = true;
    if (deflateSetHeader(&impl_->zs, &impl_->head) != Z_OK) throw IOError("Cannot start deflating");
    // Z_BLOCK with no input makes zlib emit just the header, and nothing
    // that changes the compressed data after it.
    impl_->zs.next_in = nullptr;
    impl_->zs.avail_in = 0;
    impl_->pump(Z_BLOCK);
}

// A stream destroyed without close() is abandoned: the member stays
// unfinished (no trailer), so a reader sees it cut short instead of taking
// what happened to be written before a failure for a complete file.
GzipOutputStream::~GzipOutputStream() {
    if (closed()) return;
    markClosed();
    try {
        impl_->out->close();
    } catch (...) {
        // Nothing to report to from a destructor; the member is unfinished anyway.
    }
}

void GzipOutputStream::write(const void* buf, size_t n) {
    ensureOpen();
    Impl& s = *impl_;
    if (s.finished) throw IOError("write beyond end of stream");
    const auto* p = static_cast<const Bytef*>(buf);
    while (n > 0) {
        uInt k = clampToUInt(n);
        s.zs.next_in = const_cast<Bytef*>(p);
        s.zs.avail_in = k;
        s.pump(Z_NO_FLUSH);
        p += k;
        n -= k;
    }
}

void GzipOutputStream::flush() {
    ensureOpen();
    impl_->out->flush();
}

void GzipOutputStream::finish() {
    ensureOpen();
    Impl& s = *impl_;
    if (s.finished) return;
    // Marked first: after a failure half way, the member cannot be mended.
    s.finished = true;
    s.zs.next_in = nullptr;
    s.zs.avail_in = 0;
    s.pump(Z_FINISH);
    s.out->flush();
}

void GzipOutputStream::close() {
    if (closed()) return;
    std::exception_ptr first;
    try {
        finish();
    } catch (...) {
        first = std::current_exception();
    }
    markClosed();
    try {
        impl_->out->close();
    } catch (...) {
        if (!first) first = std::current_exception();
    }
    if (first) std::rethrow_exception(first);
}

} // namespace jsem

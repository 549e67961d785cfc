// gzip reading and writing: libdeflate compresses, ISA-L inflates.
//
// The writer cuts a large output into chunks of kChunkSize bytes and makes
// each one a gzip member of its own, compressed on as many threads as the
// machine has and written in order; the cut points depend on the data alone,
// so every thread count gives the same bytes. An output that fits one chunk
// is one member.
//
// The reader checks each member's header itself, so that its failures are
// the platform's ("Not in GZIP format" as soon as the stream is made), and
// hands ISA-L the member's body, which it inflates and checks against the
// trailer's CRC-32 and length. Damaged data is described in zlib's words:
// the member's compressed bytes are kept while it is read, and on a failure
// zlib inflates them again to say what is wrong.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <new>
#include <optional>

#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include "jsem/Failure.hpp"
#include "jsem/Gzip.hpp"
#include "jsem/Parallel.hpp"

namespace jsem {

namespace {

constexpr size_t kReadWindow = 256 * 1024;
constexpr size_t kChunkSize = size_t{4} << 20;
// Beyond this many compressed bytes a member's copy is dropped, and a
// failure is described by ISA-L's code alone.
constexpr size_t kMaxMemberCopy = size_t{8} << 20;
constexpr int kMaxThreads = 256;

constexpr unsigned char kFlagHcrc = 0x02;
constexpr unsigned char kFlagExtra = 0x04;
constexpr unsigned char kFlagName = 0x08;
constexpr unsigned char kFlagComment = 0x10;

uint32_t clampToU32(size_t n) {
    return static_cast<uint32_t>(std::min<size_t>(n, UINT32_MAX));
}

// zlib's message for damaged deflate data in bytes, or an empty text when
// zlib finds nothing wrong with them.
std::string zlibVerdict(const std::vector<unsigned char>& bytes) {
    z_stream zs{};
    if (inflateInit2(&zs, -MAX_WBITS) != Z_OK) return {};
    std::vector<unsigned char> sink(64 * 1024);
    zs.next_in = const_cast<Bytef*>(bytes.data());
    zs.avail_in = static_cast<uInt>(std::min<size_t>(bytes.size(), UINT_MAX));
    std::string verdict;
    for (;;) {
        zs.next_out = sink.data();
        zs.avail_out = static_cast<uInt>(sink.size());
        int r = inflate(&zs, Z_NO_FLUSH);
        if (r == Z_OK) continue;
        if (r != Z_STREAM_END && r != Z_BUF_ERROR)
            verdict = zs.msg != nullptr ? zs.msg : "Invalid ZLIB data format";
        break;
    }
    inflateEnd(&zs);
    return verdict;
}

std::string isalVerdict(int code) {
    switch (code) {
    case ISAL_INVALID_BLOCK:
        return "invalid block type";
    case ISAL_INVALID_SYMBOL:
        return "invalid literal/length code";
    case ISAL_INVALID_LOOKBACK:
        return "invalid distance too far back";
    case ISAL_INCORRECT_CHECKSUM:
        return "Corrupt GZIP trailer";
    default:
        return "Invalid ZLIB data format";
    }
}

} // namespace

// ---------------------------------------------------------------------------

struct GzipInputStream::Impl {
    std::unique_ptr<InputStream> in;
    // Neither is cleared: ISA-L sets up its state, and only bytes read into
    // the window are used. The unread part of buf is state.next_in / avail_in.
    std::unique_ptr<unsigned char[]> buf = std::make_unique_for_overwrite<unsigned char[]>(kReadWindow);
    std::unique_ptr<inflate_state> state = std::make_unique_for_overwrite<inflate_state>();
    std::vector<unsigned char> memberCopy;
    bool copying = false;
    bool memberDone = false;
    bool atEnd = false;
    // Once damage is found, every later read reports it again: ISA-L's state
    // is not to be run on after a failure.
    std::optional<std::string> failure;

    Impl() {
        isal_inflate_init(state.get());
        state->crc_flag = ISAL_GZIP_NO_HDR_VER;
    }

    // Replaces the (used up) input window with fresh bytes; false at the end.
    bool refill() {
        size_t k = in->read(buf.get(), kReadWindow);
        state->next_in = buf.get();
        state->avail_in = static_cast<uint32_t>(k);
        if (copying) {
            if (memberCopy.size() + k > kMaxMemberCopy) {
                copying = false;
                std::vector<unsigned char>().swap(memberCopy);
            } else {
                memberCopy.insert(memberCopy.end(), buf.get(), buf.get() + k);
            }
        }
        return k > 0;
    }

    // Makes at least k bytes available in the window, keeping those there.
    bool ensureAvailable(size_t k) {
        if (state->avail_in >= k) return true;
        size_t have = state->avail_in;
        std::memmove(buf.get(), state->next_in, have);
        while (have < k) {
            size_t got = in->read(buf.get() + have, kReadWindow - have);
            if (got == 0) break;
            have += got;
        }
        state->next_in = buf.get();
        state->avail_in = static_cast<uint32_t>(have);
        return have >= k;
    }

    int headerByte(uLong& crc) {
        if (state->avail_in == 0 && !refill()) throw EndOfFile("Unexpected end of GZIP header");
        unsigned char b = *state->next_in++;
        --state->avail_in;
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
        copying = true;
        memberCopy.assign(state->next_in, state->next_in + state->avail_in);
    }

    // After a member: another one follows only when the next bytes are a
    // gzip header's; anything else ends the stream.
    bool startNextMember() {
        if (!ensureAvailable(2) || state->next_in[0] != 0x1f || state->next_in[1] != 0x8b) return false;
        uint8_t* next = state->next_in;
        uint32_t avail = state->avail_in;
        isal_inflate_reset(state.get());
        state->crc_flag = ISAL_GZIP_NO_HDR_VER;
        state->next_in = next;
        state->avail_in = avail;
        memberDone = false;
        readHeader();
        return true;
    }

    [[noreturn]] void fail(int code) {
        std::string why;
        if (code != ISAL_INCORRECT_CHECKSUM && copying) why = zlibVerdict(memberCopy);
        if (why.empty()) why = isalVerdict(code);
        failure = why;
        throw IOError(why);
    }
};

GzipInputStream::GzipInputStream(std::unique_ptr<InputStream> in) : impl_(std::make_unique<Impl>()) {
    if (!in) throw NullReference("no stream to decompress");
    impl_->in = std::move(in);
    impl_->state->next_in = impl_->buf.get();
    impl_->state->avail_in = 0;
    impl_->readHeader();
}

GzipInputStream::~GzipInputStream() {
    closeQuietly();
}

size_t GzipInputStream::read(void* buf, size_t n) {
    ensureOpen();
    Impl& s = *impl_;
    if (n == 0) return 0;
    inflate_state& st = *s.state;
    if (s.failure) throw IOError(*s.failure);
    for (;;) {
        if (s.atEnd) return 0;
        if (s.memberDone && !s.startNextMember()) {
            s.atEnd = true;
            return 0;
        }
        uint32_t room = clampToU32(n);
        uint32_t availBefore = st.avail_in;
        st.next_out = static_cast<uint8_t*>(buf);
        st.avail_out = room;
        int r = isal_inflate(&st);
        if (r < 0) s.fail(r);
        if (r == ISAL_NEED_DICT) throw IOError("Preset dictionary not supported");
        size_t produced = room - st.avail_out;
        if (st.block_state == ISAL_BLOCK_FINISH) s.memberDone = true;
        if (produced > 0) return produced;
        if (s.memberDone) continue;
        if (st.avail_in == 0) {
            if (!s.refill()) throw EndOfFile("Unexpected end of ZLIB input stream");
        } else if (st.avail_in == availBefore) {
            // Neither input taken nor output given: ISA-L cannot go on.
            s.fail(ISAL_INVALID_BLOCK);
        }
    }
}

void GzipInputStream::close() {
    if (closed()) return;
    markClosed();
    impl_->in->close();
}

// ---------------------------------------------------------------------------

namespace {

// The header of every member: no name, no time stamp, operating system 0,
// and zlib's extra-flags byte for the level, so the same data always gives
// the same file and the default level gives 1F 8B 08 00 00 00 00 00 00 00.
void appendHeader(std::vector<unsigned char>& out, int level) {
    unsigned char xfl = level == 9 ? 2 : level < 2 ? 4 : 0;
    const unsigned char head[10] = {0x1f, 0x8b, 8, 0, 0, 0, 0, 0, xfl, 0};
    out.insert(out.end(), head, head + sizeof head);
}

void appendLE32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// libdeflate's level for zlib's: the same up to 8; at 9, zlib's best, its
// slower optimal parsing, which alone compresses no worse than zlib there.
int libdeflateLevel(int level) {
    return level == 9 ? 12 : level;
}

// One whole member (its header when asked, the deflate data, the trailer).
std::vector<unsigned char> compressMember(const std::vector<unsigned char>& data, int level,
                                          bool withHeader) {
    std::unique_ptr<libdeflate_compressor, CompressorDeleter> c(
        libdeflate_alloc_compressor(libdeflateLevel(level)));
    if (!c) throw std::bad_alloc();
    std::vector<unsigned char> out;
    size_t bound = libdeflate_deflate_compress_bound(c.get(), data.size());
    out.reserve(bound + 18);
    if (withHeader) appendHeader(out, level);
    size_t start = out.size();
    out.resize(start + bound);
    size_t k = libdeflate_deflate_compress(c.get(), data.data(), data.size(), out.data() + start, bound);
    if (k == 0) throw IOError("Compressor failure");
    out.resize(start + k);
    appendLE32(out, static_cast<uint32_t>(libdeflate_crc32(0, data.data(), data.size())));
    appendLE32(out, static_cast<uint32_t>(data.size()));
    return out;
}

// The machine's processors available to this process, unless
// ZU_GZIP_THREADS pins the count.
int compressionThreads() {
    if (const char* pinned = std::getenv("ZU_GZIP_THREADS"); pinned != nullptr && *pinned != '\0') {
        int v = 0;
        const char* end = pinned + std::strlen(pinned);
        auto [p, ec] = std::from_chars(pinned, end, v);
        if (ec != std::errc() || p != end || v < 1 || v > kMaxThreads)
            throw InvalidArgument("ZU_GZIP_THREADS must be a thread count from 1 to " +
                                  std::to_string(kMaxThreads) + ": \"" + pinned + "\"");
        return v;
    }
    return std::clamp(availableProcessors(), 1, kMaxThreads);
}

} // namespace

struct GzipOutputStream::Impl {
    std::unique_ptr<OutputStream> out;
    int level = 6;
    int threads = 1;
    // The current chunk's uncompressed bytes.
    std::vector<unsigned char> pending;
    // Members being compressed, oldest first.
    std::deque<std::future<std::vector<unsigned char>>> inFlight;
    // The first member's header is written when the stream is made.
    bool firstMember = true;
    bool finished = false;
    // A failed write leaves a member that cannot be mended; finishing then
    // fails instead of closing a damaged file as if it were whole.
    bool broken = false;

    ~Impl() {
        // Futures wait for their threads; the members are dropped.
        inFlight.clear();
    }

    void writeOldest() {
        std::vector<unsigned char> member = inFlight.front().get();
        inFlight.pop_front();
        out->write(member.data(), member.size());
    }

    // Hands the pending chunk over as one member. The last one is compressed
    // here, beside the members still in flight, as it is waited for anyway.
    void cut(bool last) {
        bool withHeader = !firstMember;
        firstMember = false;
        if (threads <= 1 || last) {
            std::vector<unsigned char> member = compressMember(pending, level, withHeader);
            pending.clear();
            while (!inFlight.empty())
                writeOldest();
            out->write(member.data(), member.size());
            return;
        }
        while (static_cast<int>(inFlight.size()) >= threads)
            writeOldest();
        auto data = std::make_shared<std::vector<unsigned char>>(std::move(pending));
        pending = {};
        pending.reserve(kChunkSize);
        int lvl = level;
        inFlight.push_back(std::async(
            std::launch::async, [data, lvl, withHeader] { return compressMember(*data, lvl, withHeader); }));
    }

    // Runs f, marking the stream broken if it fails.
    template <typename F> void guarded(F&& f) {
        if (broken) throw IOError("gzip stream broken by an earlier failure");
        try {
            f();
        } catch (...) {
            broken = true;
            throw;
        }
    }
};

GzipOutputStream::GzipOutputStream(std::unique_ptr<OutputStream> out, int level)
    : impl_(std::make_unique<Impl>()) {
    if (!out) throw NullReference("no stream to compress into");
    if (level < -1 || level > 9) throw InvalidArgument("Invalid compression level: " + std::to_string(level));
    impl_->out = std::move(out);
    impl_->level = level == -1 ? 6 : level;
    impl_->threads = compressionThreads();
    impl_->pending.reserve(std::min<size_t>(kChunkSize, 64 * 1024));
    std::vector<unsigned char> head;
    appendHeader(head, impl_->level);
    impl_->out->write(head.data(), head.size());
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
    const auto* p = static_cast<const unsigned char*>(buf);
    s.guarded([&] {
        while (n > 0) {
            // A full chunk is cut only when more data comes, so that an
            // output of exactly one chunk stays one member.
            if (s.pending.size() == kChunkSize) s.cut(false);
            size_t k = std::min(n, kChunkSize - s.pending.size());
            s.pending.insert(s.pending.end(), p, p + k);
            p += k;
            n -= k;
        }
    });
}

void GzipOutputStream::flush() {
    ensureOpen();
    Impl& s = *impl_;
    s.guarded([&] {
        while (!s.inFlight.empty() &&
               s.inFlight.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            s.writeOldest();
        s.out->flush();
    });
}

void GzipOutputStream::finish() {
    ensureOpen();
    Impl& s = *impl_;
    if (s.finished) return;
    // Marked first: after a failure half way, the member cannot be mended.
    s.finished = true;
    s.guarded([&] {
        if (!s.pending.empty() || s.firstMember) s.cut(true);
        while (!s.inFlight.empty())
            s.writeOldest();
        s.out->flush();
    });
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

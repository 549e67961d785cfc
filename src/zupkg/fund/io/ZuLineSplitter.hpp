// The table readers' line source: a byte stream read 1 MiB at a time and
// handed out line by line, without holding the whole text.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "jsem/Failure.hpp"
#include "jsem/Stream.hpp"
#include "jsem/Utf16.hpp"

namespace zupkg::fund::io {

// Lines of a byte stream, split at CR LF, LF, CR, U+2028, U+2029 and U+0085,
// checked to be UTF-8 text; bytes that are not raise an I/O failure naming
// the source and line.
class ZuLineSplitter {
public:
    ZuLineSplitter(jsem::InputStream& in, std::string name) : in_(in), name_(std::move(name)) {
        buf_.resize(kChunk);
    }

    bool next(std::string_view& line) {
        // The common line: ASCII without a CR up to its LF. Any other byte
        // (CR, or the first byte of U+0085, U+2028, U+2029 or of anything
        // else outside ASCII) sends it the long way, which also checks it.
        if (const size_t at = plainLineEnd(pos_); at != npos) {
            line = std::string_view(buf_.data() + pos_, at - pos_);
            pos_ = at + 1;
            ++lineNumber_;
            return true;
        }
        size_t scan = pos_;
        for (;;) {
            size_t len = 0;
            size_t i = findTerminator(scan, len);
            if (i != npos) {
                line = std::string_view(buf_.data() + pos_, i - pos_);
                pos_ = i + len;
                return check(line);
            }
            if (eof_) {
                if (pos_ >= end_) return false;
                line = std::string_view(buf_.data() + pos_, end_ - pos_);
                pos_ = end_;
                return check(line);
            }
            // Keep the unfinished line and read more after it.
            scan = refill();
        }
    }

private:
    static constexpr size_t kChunk = 1 << 20;
    static constexpr size_t npos = static_cast<size_t>(-1);

    // The first terminator at or after from, or npos when the data held do
    // not yet tell (the end of the data, or a terminator that may be cut).
    size_t findTerminator(size_t from, size_t& len) {
        const unsigned char* d = reinterpret_cast<const unsigned char*>(buf_.data());
        for (size_t i = from; i < end_; ++i) {
            // Eight bytes at a time past those that cannot start a terminator,
            // then byte by byte through the eight that may.
            if (i >= checkedTo_) {
                while (i + 8 <= end_ && !mayStartTerminator(d + i))
                    i += 8;
                checkedTo_ = i + 8;
                if (i >= end_) break;
            }
            unsigned char c = d[i];
            if (c > '\r' && c != 0xC2 && c != 0xE2) continue;
            if (c == '\n') {
                len = 1;
                return i;
            }
            if (c == '\r') {
                if (i + 1 >= end_ && !eof_) return holdFrom(i);
                len = i + 1 < end_ && d[i + 1] == '\n' ? 2 : 1;
                return i;
            }
            if (c == 0xC2) {
                if (i + 1 >= end_ && !eof_) return holdFrom(i);
                if (i + 1 < end_ && d[i + 1] == 0x85) {
                    len = 2;
                    return i;
                }
            } else if (c == 0xE2) {
                if (i + 2 >= end_ && !eof_) return holdFrom(i);
                if (i + 2 < end_ && d[i + 1] == 0x80 && (d[i + 2] == 0xA8 || d[i + 2] == 0xA9)) {
                    len = 3;
                    return i;
                }
            }
        }
        resume_ = end_;
        return npos;
    }

    size_t holdFrom(size_t i) {
        resume_ = i;
        return npos;
    }

    // Moves the unfinished line to the front, reads more; returns where the
    // scan resumes.
    size_t refill() {
        size_t keep = end_ - pos_;
        size_t resume = resume_ - pos_;
        if (pos_ > 0) {
            std::memmove(buf_.data(), buf_.data() + pos_, keep);
            checkedTo_ = checkedTo_ > pos_ ? checkedTo_ - pos_ : 0;
            pos_ = 0;
            end_ = keep;
        }
        if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);
        size_t n = in_.read(buf_.data() + end_, buf_.size() - end_);
        if (n == 0) eof_ = true;
        end_ += n;
        return resume;
    }

    bool check(std::string_view line) {
        ++lineNumber_;
        if (!isAscii(line) && !jsem::isValidUtf8(line))
            throw jsem::IOError(name_ + ": line " + std::to_string(lineNumber_) +
                                " holds bytes that are not UTF-8 text");
        return true;
    }

    static uint64_t load8(const unsigned char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    }

    // Whether one of the eight bytes may start a terminator: a byte up to CR,
    // 0xC2 (U+0085) or 0xE2 (U+2028, U+2029). Exact for "none".
    static bool mayStartTerminator(const unsigned char* p) {
        constexpr uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
        const uint64_t w = load8(p);
        // Whether some byte of x is below n (n up to 128); exact for "some".
        auto hasLess = [&](uint64_t x, uint64_t n) { return ((x - ones * n) & ~x & highs) != 0; };
        return hasLess(w, '\r' + 1) || hasLess(w ^ (ones * 0xC2), 1) || hasLess(w ^ (ones * 0xE2), 1);
    }

    // The LF that ends the line at from when every byte before it is ASCII
    // and no CR, else npos (no LF among the bytes held, or a byte that needs
    // the long way). One pass for both, sixteen bytes at a time.
    size_t plainLineEnd(size_t from) const {
        const char* d = buf_.data();
        size_t i = from;
#if defined(__SSE2__)
        const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
        for (; i + 16 <= end_; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
            const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
            // High bits: the bytes outside ASCII, and the CRs.
            const auto other =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, cr))));
            if ((lfs | other) != 0) {
                const unsigned first = static_cast<unsigned>(std::countr_zero(lfs | other));
                return ((lfs >> first) & 1u) != 0 ? i + first : npos;
            }
        }
#endif
        for (; i < end_; ++i) {
            const auto c = static_cast<unsigned char>(d[i]);
            if (c == '\n') return i;
            if (c >= 0x80 || c == '\r') return npos;
        }
        return npos;
    }

    static bool isAscii(std::string_view line) {
        const auto* p = reinterpret_cast<const unsigned char*>(line.data());
        size_t n = line.size(), i = 0;
        uint64_t any = 0;
        for (; i + 8 <= n; i += 8)
            any |= load8(p + i);
        for (; i < n; ++i)
            any |= p[i];
        return (any & 0x8080808080808080ull) == 0;
    }

    jsem::InputStream& in_;
    std::string name_;
    std::string buf_;
    size_t pos_ = 0, end_ = 0, resume_ = 0;
    // Bytes before this one are known to hold no terminator start, as far as
    // the word-wise test goes (it may pass a few that it cannot rule out).
    size_t checkedTo_ = 0;
    bool eof_ = false;
    int64_t lineNumber_ = 0;
};

} // namespace zupkg::fund::io

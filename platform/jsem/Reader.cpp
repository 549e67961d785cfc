// Character readers: bytes decoded to UTF-8 text, counted in UTF-16 units.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include <iconv.h>

#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Reader.hpp"
#include "jsem/Utf16.hpp"

namespace jsem {

namespace {

constexpr size_t kByteChunk = 8192;

unsigned char byteAt(const std::string& s, size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// Moves whole characters from src (at pos) to out until maxChars UTF-16 units
// are reached; at least one character when any is left. Returns the units.
size_t takeChars(const std::string& src, size_t& pos, size_t maxChars, std::string& out) {
    // Units are counted from lead bytes alone, so pos must stand on the first byte of a character,
    // and it is left on one again.
    size_t units = 0;
    size_t start = pos;
    size_t i = pos;
    while (i < src.size() && units < maxChars) {
        unsigned char c = byteAt(src, i);
        size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        size_t w = len == 4 ? 2 : 1;
        // Stops before a surrogate pair that would overshoot: with maxChars 3, two letters and
        // then a four-byte character yield 2 units. The units > 0 test lets a pair through when it
        // comes first, so a caller asking for 1 still makes progress.
        if (units + w > maxChars && units > 0) break;
        i = std::min(i + len, src.size());
        units += w;
    }
    out.append(src, start, i - start);
    pos = i;
    return units;
}

// A character set name as the platform allows it: a letter or digit first,
// then letters, digits and "-+:_.". This also keeps out iconv's own
// suffixes such as "//TRANSLIT".
bool legalCharsetName(std::string_view name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alnum) continue;
        // Punctuation is legal only after the first character.
        if (i == 0 || (c != '-' && c != '+' && c != ':' && c != '_' && c != '.')) return false;
    }
    return true;
}

// Lower-cases ASCII letters by hand, so the result does not depend on the locale.
bool isUtf8Name(std::string_view name) {
    std::string lower;
    for (char c : name)
        lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return lower == "utf-8" || lower == "utf8";
}

// Where the undecodable tail of a UTF-8 chunk begins: a lead byte whose
// sequence the chunk does not finish waits for more bytes.
size_t completeUtf8Prefix(const std::string& s) {
    size_t n = s.size();
    // Looks back at most three bytes, as a four-byte sequence can lack its end with no more than
    // three present. For "a" E2 82, k = 2 finds the lead E2 needing 3 bytes, so the prefix ends at
    // 1 and two bytes wait.
    for (size_t k = 1; k <= 3 && k <= n; ++k) {
        unsigned char b = byteAt(s, n - k);
        if ((b & 0xC0) == 0x80) continue;
        if (b >= 0xC0) {
            size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            if (need > k) return n - k;
        }
        return n;
    }
    // Nothing but continuation bytes was found, so no later byte could complete them; they go to
    // the decoder now.
    return n;
}

} // namespace

// ---------------------------------------------------------------------------

Reader::~Reader() = default;

void Reader::close() {
    closed_ = true;
}

// Meant for destructors of derived classes: called there, the virtual close() still reaches the
// class's own version, which it no longer would from ~Reader.
void Reader::closeQuietly() noexcept {
    try {
        close();
    } catch (const std::exception&) {
        // Only an explicit close() has someone to tell.
    }
}

void Reader::ensureOpen() const {
    if (closed_) throw IOError("Stream closed");
}

// ---------------------------------------------------------------------------

struct InputStreamReader::Impl {
    std::unique_ptr<InputStream> in;
    std::string charset;
    Malformed mode = Malformed::Replace;
    // The value iconv_open returns on failure doubles as "no converter"; it stays for UTF-8 and
    // makes produce choose decodeUtf8.
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    std::string raw;  // bytes read, not yet decoded
    std::string text; // decoded, not yet handed out
    size_t textPos = 0;
    // Must grow by exactly the number of bytes erased from the front of raw, or the offsets in
    // error messages drift.
    uint64_t rawOffset = 0; // stream offset of raw[0], for messages
    // Set once the empty read at the end of the input has been decoded; from then on the stream is
    // not read again.
    bool finished = false;

    ~Impl() {
        if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }

    [[noreturn]] void malformed(uint64_t offset) const {
        throw IOError("Malformed " + charset + " input at byte " + std::to_string(offset));
    }

    void decodeUtf8(bool last) {
        // Before the end of the input an unfinished sequence stays in raw for the next chunk. At
        // the end it is decoded too, and so reported or replaced.
        size_t end = last ? raw.size() : completeUtf8Prefix(raw);
        size_t i = 0;
        while (i < end) {
            size_t run = i;
            // Runs of ASCII need no decoding and are copied in one piece.
            while (run < end && byteAt(raw, run) < 0x80)
                ++run;
            text.append(raw, i, run - i);
            i = run;
            if (i >= end) break;
            size_t start = i;
            bool bad = false;
            // The view stops at end, not at the end of raw, so the decoder does not see the
            // held-back bytes. It advances i past what it consumed.
            decodeCodePoint(std::string_view(raw.data(), end), i, &bad);
            if (!bad) {
                text.append(raw, start, i - start);
            } else if (mode == Malformed::Strict) {
                malformed(rawOffset + start);
            } else {
                appendUtf8(text, 0xFFFD);
            }
        }
        raw.erase(0, end);
        rawOffset += end;
    }

    // Converts what raw holds and keeps only a sequence cut off by the chunk's end. A bad byte is
    // replaced and skipped, or raises in strict mode.
    void decodeIconv(bool last) {
        char out[4 * kByteChunk];
        char* inPtr = raw.data();
        size_t inLeft = raw.size();
        for (;;) {
            char* outPtr = out;
            size_t outLeft = sizeof out;
            size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
            int err = r == static_cast<size_t>(-1) ? errno : 0;
            // Appended before the error is examined, because iconv may have converted good
            // characters ahead of the one it stopped at.
            text.append(out, static_cast<size_t>(outPtr - out));
            if (err == 0 || (err == EINVAL && !last)) break;
            // Only the output buffer was full; inPtr and inLeft already point at the rest, so the
            // next round resumes there.
            if (err == E2BIG) continue;
            uint64_t at = rawOffset + static_cast<uint64_t>(inPtr - raw.data());
            if (mode == Malformed::Strict) malformed(at);
            appendUtf8(text, 0xFFFD);
            if (err == EINVAL) {
                inLeft = 0; // an unfinished sequence at the very end
                break;
            }
            ++inPtr; // EILSEQ: drop one byte and go on
            --inLeft;
        }
        if (last) {
            char* outPtr = out;
            size_t outLeft = sizeof out;
            // A null input flushes characters the converter may still hold and returns it to its
            // initial shift state.
            iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
            text.append(out, static_cast<size_t>(outPtr - out));
        }
        size_t used = raw.size() - inLeft;
        raw.erase(0, used);
        rawOffset += used;
    }

    // Decodes until some text is waiting; false at the end of the input.
    bool produce() {
        // All decoded text has been handed out, so the buffer is reset here instead of growing
        // with the stream.
        if (textPos == text.size()) {
            text.clear();
            textPos = 0;
        }
        // Repeats because a chunk can yield no text, for instance when it holds only the first
        // byte of a longer character.
        while (textPos == text.size()) {
            if (finished) return false;
            size_t have = raw.size();
            // Reads straight into the tail of raw, behind any bytes kept from the previous chunk,
            // then trims to what arrived.
            raw.resize(have + kByteChunk);
            size_t k = in->read(raw.data() + have, kByteChunk);
            raw.resize(have + k);
            // An empty read is the end of the input; the decoders still run once more to deal with
            // leftover bytes.
            bool last = k == 0;
            if (cd == reinterpret_cast<iconv_t>(-1))
                decodeUtf8(last);
            else
                decodeIconv(last);
            if (last) finished = true;
        }
        return true;
    }
};

InputStreamReader::InputStreamReader(std::unique_ptr<InputStream> in, std::string_view charset,
                                     Malformed mode)
    : impl_(std::make_unique<Impl>()) {
    if (!in) throw NullReference("no stream to read text from");
    impl_->in = std::move(in);
    impl_->charset = std::string(charset);
    impl_->mode = mode;
    // Comes before iconv_open, which would otherwise act on a suffix in the name.
    if (!legalCharsetName(charset)) throw UnsupportedEncoding(std::string(charset));
    if (!isUtf8Name(charset)) {
        impl_->cd = iconv_open("UTF-8", impl_->charset.c_str());
        if (impl_->cd == reinterpret_cast<iconv_t>(-1)) throw UnsupportedEncoding(std::string(charset));
    }
}

InputStreamReader::~InputStreamReader() {
    closeQuietly();
}

// Hands out only text that is already decoded, so it may return fewer than maxChars before the
// end; callers loop until 0.
size_t InputStreamReader::read(std::string& out, size_t maxChars) {
    ensureOpen();
    if (maxChars == 0 || !impl_->produce()) return 0;
    return takeChars(impl_->text, impl_->textPos, maxChars, out);
}

void InputStreamReader::close() {
    if (closed()) return;
    // Marked first, so if closing the stream throws, the destructor does not try again.
    markClosed();
    impl_->in->close();
}

// ---------------------------------------------------------------------------

BufferedReader::BufferedReader(std::unique_ptr<Reader> in, size_t size)
    : in_(std::move(in)), size_(size == 0 ? 1 : size) {
    if (!in_) throw NullReference("no reader to buffer");
}

BufferedReader::~BufferedReader() {
    closeQuietly();
}

// Refills only when the buffer is used up, so unread text is not lost. False means the underlying
// reader is at its end.
bool BufferedReader::fill() {
    if (pos_ < buf_.size()) return true;
    buf_.clear();
    pos_ = 0;
    return in_->read(buf_, size_) > 0;
}

size_t BufferedReader::read(std::string& out, size_t maxChars) {
    ensureOpen();
    if (maxChars == 0) return 0;
    for (;;) {
        if (!fill()) return 0;
        if (skipLf_) {
            skipLf_ = false;
            // The LF belongs to a CR LF whose CR already ended a line in readLine. If it was the
            // buffer's last byte, the loop refills, as returning 0 would signal the end.
            if (buf_[pos_] == '\n' && ++pos_ == buf_.size()) continue;
        }
        return takeChars(buf_, pos_, maxChars, out);
    }
}

std::optional<std::string> BufferedReader::readLine() {
    ensureOpen();
    std::string line;
    // Tells an unterminated last line from the end of the text, where no line is left to return.
    bool any = false;
    for (;;) {
        if (!fill()) {
            if (any) return line;
            return std::nullopt;
        }
        if (skipLf_) {
            skipLf_ = false;
            if (buf_[pos_] == '\n') {
                ++pos_;
                continue;
            }
        }
        // Set only after a pending LF is skipped: for "a\r\n" the second call drops the LF, finds
        // the end and returns none, not an empty line.
        any = true;
        size_t end = buf_.find_first_of("\r\n", pos_);
        if (end == std::string::npos) {
            line.append(buf_, pos_, std::string::npos);
            pos_ = buf_.size();
            continue;
        }
        line.append(buf_, pos_, end - pos_);
        // A CR ends the line at once without looking for an LF, which may not have been read yet;
        // the next call drops it if it comes.
        skipLf_ = buf_[end] == '\r';
        pos_ = end + 1;
        return line;
    }
}

void BufferedReader::close() {
    if (closed()) return;
    markClosed();
    in_->close();
}

std::string readAllText(Reader& reader) {
    std::string text;
    while (reader.read(text, 1000) > 0) {
    }
    return text;
}

std::string decodeIso2022JpRuns(std::string_view text) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        // npos is the largest size_t, so min picks the earlier escape, or the only one present.
        size_t start = std::min(text.find("\x1b$B", at), text.find("\x1b$@", at));
        if (start == std::string_view::npos) break;
        size_t end = std::min(text.find("\x1b(B", start), text.find("\x1b(J", start));
        // The run includes its three-byte closing escape; without one it extends to the end of the
        // text.
        end = end == std::string_view::npos ? text.size() : end + 3;
        out.append(text.substr(at, start - at));
        const std::string_view run = text.substr(start, end - start);
        try {
            InputStreamReader reader(std::make_unique<MemoryInputStream>(std::string(run)), "ISO-2022-JP",
                                     Malformed::Strict);
            // Collected apart from out, so a run that fails halfway leaves no partial text behind
            // and the handler can append the original bytes.
            std::string decoded;
            while (reader.read(decoded, 4096) > 0) {
            }
            out += decoded;
        } catch (const IOError&) {
            out.append(run);
        }
        at = end;
    }
    out.append(text.substr(std::min(at, text.size())));
    return out;
}

} // namespace jsem

#include "zupkg/fund/eps/ZuEps.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Regex.hpp"
#include "jsem/Stream.hpp"
#include "jsem/Utf16.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"

namespace zupkg::fund::eps {

using voxels::ZuVoxelMacro;

namespace {

using Depth = ZuConstVoxels::Depth;

const std::string kNotOurs = "zupkg.fund.eps.ZuEps で作成した eps しか読み込めません．";
constexpr const char* kLineEnd = "\n";
// Lines in front of the pixel rows are short in every file of ours; a longer
// one means some other kind of file.
constexpr size_t kMaxScanLine = size_t{1} << 20;
// All the lines in front of the pixel rows together: an endless stream of
// short lines (a device, deciphered garbage) ends here instead of being
// scanned for ever.
constexpr size_t kMaxScanBytes = size_t{16} << 20;
// What a pixel row may hold beyond its pixels before it is no row of ours.
constexpr size_t kMaxRowSurplus = size_t{1} << 20;

int32_t bitsOf(Depth d) {
    try {
        return ZuVoxelMacro::Depth2int(d);
    } catch (const voxels::ZuUnknownDepthSpecifiedException& e) {
        throw debug::ZuExceptionWrapper(e);
    }
}

// floor(q + 0.5) without the rounding of the sum.
int32_t roundHalfUp(double q) {
    double r = std::floor(q);
    return static_cast<int32_t>(q - r >= 0.5 ? r + 1 : r);
}

// Lines of a byte stream, ended by LF, CR or CR LF.
class LineReader {
public:
    explicit LineReader(jsem::InputStream& in) : in_(in), buf_(size_t{1} << 16) {}

    // The next line into `line`; false at the end. A line longer than
    // maxLength sets `tooLong`: with `truncate` the rest of it is read and
    // dropped, otherwise the read stops there.
    bool next(std::string& line, size_t maxLength, bool truncate, bool& tooLong) {
        line.clear();
        tooLong = false;
        bool any = false;
        size_t dropped = 0;
        for (;;) {
            if (pos_ == end_ && !fill()) return any;
            if (skipLf_) {
                skipLf_ = false;
                if (buf_[pos_] == '\n') {
                    ++pos_;
                    continue;
                }
            }
            any = true;
            const char* start = buf_.data() + pos_;
            const size_t n = end_ - pos_;
            const void* stop = nullptr;
            for (size_t j = 0; j < n && !stop; j += 4096) {
                size_t piece = std::min<size_t>(4096, n - j);
                const void* lf = std::memchr(start + j, '\n', piece);
                const void* cr = std::memchr(start + j, '\r', piece);
                stop = !lf ? cr : !cr ? lf : std::min(lf, cr);
            }
            size_t k = stop ? static_cast<size_t>(static_cast<const char*>(stop) - start) : n;
            if (line.size() + k > maxLength) {
                tooLong = true;
                if (!truncate) return true;
                dropped += k;
                if (dropped > kMaxRowSurplus)
                    throw jsem::IOError("an EPS line runs more than " + std::to_string(kMaxRowSurplus) +
                                        " bytes beyond its " + std::to_string(maxLength) + " characters");
                line.append(start, std::min(k, maxLength > line.size() ? maxLength - line.size() : 0));
            } else {
                line.append(start, k);
            }
            pos_ += k;
            if (k < n) {
                skipLf_ = buf_[pos_] == '\r';
                ++pos_;
                return true;
            }
        }
    }

    // Bytes held here, not yet given out.
    size_t buffered() const { return end_ - pos_; }

private:
    bool fill() {
        pos_ = 0;
        end_ = in_.read(buf_.data(), buf_.size());
        return end_ > 0;
    }

    jsem::InputStream& in_;
    std::vector<char> buf_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool skipLf_ = false;
};

// Whether the whole line matches ".*false.*3.*colorimage.*": the three
// texts in this order, and no character that "." leaves out.
bool isColorimageLine(const std::string& line) {
    size_t a = line.find("false");
    if (a == std::string::npos) return false;
    size_t b = line.find('3', a + 5);
    if (b == std::string::npos) return false;
    if (line.find("colorimage", b + 1) == std::string::npos) return false;
    // U+0085, U+2028 and U+2029 in UTF-8; malformed bytes read as U+FFFD, which "." takes.
    return line.find("\xc2\x85") == std::string::npos && line.find("\xe2\x80\xa8") == std::string::npos &&
           line.find("\xe2\x80\xa9") == std::string::npos;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int hexPair(const std::string& line, size_t at) {
    int hi = hexDigit(line[at]), lo = hexDigit(line[at + 1]);
    if (hi < 0 || lo < 0) throw jsem::NumberFormatError("For input string: \"" + line.substr(at, 2) + "\"");
    return hi << 4 | lo;
}

} // namespace

ZuEps::ZuEps() = default;

ZuEps::ZuEps(int32_t xsize, int32_t ysize, Depth depth) : ZuMemoryPixelBufferm(xsize, ysize, depth) {}

ZuEps::ZuEps(const pixels::ZuConstPixels& src)
    : ZuMemoryPixelBufferm(static_cast<const ZuConstVoxels&>(src)) {}

ZuEps::ZuEps(const ZuEps& src) : ZuMemoryPixelBufferm(src) {}

ZuEps::~ZuEps() = default;

std::shared_ptr<ZuVoxels> ZuEps::clone() const {
    auto copy = std::make_shared<ZuEps>();
    copy->_buf = cloneStorage();
    copy->currZ = currZ;
    return copy;
}

int32_t ZuEps::writeVoxels(jsem::OutputStream& out) const {
    const Depth d = depth();
    const int32_t bits = bitsOf(d);
    const int32_t X = xsize(), Y = ysize();
    const std::string xs = std::to_string(X), ys = std::to_string(Y);

    // The grey level of every value the image can hold at this depth.
    std::vector<int32_t> range = ZuVoxelMacro::obtainMinMaxValues(*this);
    const int32_t lo = range[0], hi = range[1];
    const double span = static_cast<double>(hi - lo);
    auto grey = [&](int32_t v) -> int32_t {
        if (d == Depth::BP1) return v != 0 ? 255 : 0;
        double q = static_cast<double>(v - lo) / span * 255.0;
        return std::isnan(q) ? 0 : roundHalfUp(q);
    };

    static const char* const kHex = "0123456789abcdef";
    std::string text;
    text += std::string("%!") + kLineEnd;
    text += "%%BoundingBox: 0 0 " + xs + " " + ys + kLineEnd;
    text += "%%Creator: " + ZUEPS_CLASSNAME + kLineEnd;
    text += "%%%%" + ZUEPS_HEADER + " " + xs + " " + ys + " " + std::to_string(bits) + kLineEnd;
    text += "%%%%" + ZUEPS_CLASSNAME + ": This eps file can be read only by " + ZUEPS_CLASSNAME + kLineEnd;
    text += std::string("1 dict begin gsave") + kLineEnd;
    text += "/str " + std::to_string(int64_t{3} * X) + " string def" + kLineEnd;
    text += xs + " " + ys + " scale" + kLineEnd;
    text += xs + " " + ys + " 8" + kLineEnd;
    text += "[" + xs + " 0 0 -" + ys + " 0 " + ys + "]" + kLineEnd;
    text += std::string("{ currentfile str readhexstring pop }") + kLineEnd;
    text += std::string("false 3 colorimage") + kLineEnd;

    const int32_t z = currZ;
    const size_t flushAt = size_t{1} << 20;
    for (int32_t y = 0; y < Y; ++y) {
        for (int32_t x = 0; x < X; ++x) {
            int32_t v = getValue(x, y, z);
            int32_t c[3];
            if (d == Depth::BP32) {
                c[0] = ZuVoxelMacro::int2red(v);
                c[1] = ZuVoxelMacro::int2green(v);
                c[2] = ZuVoxelMacro::int2blue(v);
            } else {
                c[0] = c[1] = c[2] = grey(v);
            }
            for (int32_t k : c) {
                text.push_back(kHex[(k >> 4) & 15]);
                text.push_back(kHex[k & 15]);
            }
        }
        text += kLineEnd;
        if (text.size() >= flushAt) {
            out.write(text.data(), text.size());
            text.clear();
        }
    }
    text += std::string("grestore") + kLineEnd;
    text += std::string("end") + kLineEnd;
    out.write(text.data(), text.size());
    out.flush();
    return RW_FINISHED;
}

int32_t ZuEps::readVoxels(jsem::InputStream& in) {
    static const std::shared_ptr<const jsem::Regex> headerPattern =
        jsem::Regex::compile("%+.*zupkg.fund.eps.ZuEps:header\\s+(\\d+)\\s+(\\d+)\\s+(\\d+).*");
    LineReader lines(in);
    std::string line;
    bool tooLong = false;
    Depth d = Depth::BPU;
    int32_t X = -1, Y = -1;
    size_t scanned = 0;
    while (lines.next(line, kMaxScanLine, false, tooLong)) {
        scanned += line.size() + 1;
        if (tooLong || scanned > kMaxScanBytes) throw jsem::IOError(kNotOurs);
        if (isColorimageLine(line)) break;
        if (line.empty() || line[0] != '%' || line.find(":header") == std::string::npos) continue;
        std::string text = jsem::decodeUtf8(line, false);
        jsem::Match m;
        if (!headerPattern->matches(text, m)) continue;
        int32_t x = jsem::parseIntOrThrow(m.group(text, 1));
        int32_t y = jsem::parseIntOrThrow(m.group(text, 2));
        int32_t bits = jsem::parseIntOrThrow(m.group(text, 3));
        try {
            d = ZuVoxelMacro::int2Depth(bits);
        } catch (const voxels::ZuUnknownDepthSpecifiedException& e) {
            throw debug::ZuExceptionWrapper(e);
        }
        X = x;
        Y = y;
    }
    if (X < 0) throw jsem::IOError(kNotOurs);

    int32_t width = d == Depth::BP1 ? 1 : d == Depth::BP8 ? 1 : d == Depth::BP16 ? 2 : 4;
    voxels::ZuArrayLimit::checkedBytes(X, Y, 1, width);
    const size_t rowChars = static_cast<size_t>(X) * 6;
    if (auto left = in.remainingBytes()) {
        uint64_t have = *left + lines.buffered();
        if (have / (rowChars > 0 ? rowChars : 1) < static_cast<uint64_t>(Y) && rowChars > 0)
            throw jsem::NoSuchElement("EPS rows of " + std::to_string(rowChars) +
                                      " characters: " + std::to_string(Y) + " wanted, " +
                                      std::to_string(have) + " bytes left in the stream");
    }

    // Values gather as rows arrive, so that a size no data backs allocates
    // nothing; the image changes once all of them are in.
    std::vector<int32_t> values;
    for (int32_t y = 0; y < Y; ++y) {
        // Characters beyond a row's pixels are read and dropped.
        if (!lines.next(line, rowChars, true, tooLong))
            throw jsem::NoSuchElement("EPS row " + std::to_string(y) + " of " + std::to_string(Y) +
                                      " missing");
        if (line.size() < rowChars)
            throw jsem::IndexError("EPS row " + std::to_string(y) + " holds " + std::to_string(line.size()) +
                                   " characters, " + std::to_string(rowChars) + " wanted");
        for (int32_t x = 0; x < X; ++x) {
            size_t at = static_cast<size_t>(x) * 6;
            int32_t c1 = hexPair(line, at), c2 = hexPair(line, at + 2), c3 = hexPair(line, at + 4);
            values.push_back(d == Depth::BP32 ? (c1 | c2 << 8 | c3 << 16) : c1);
        }
    }

    makeVoxels(X, Y, 1, d);
    size_t i = 0;
    for (int32_t y = 0; y < Y; ++y)
        for (int32_t x = 0; x < X; ++x)
            setValue(x, y, 0, values[i++]);
    return RW_FINISHED;
}

} // namespace zupkg::fund::eps

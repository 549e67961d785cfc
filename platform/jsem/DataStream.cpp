// Big-endian data streams and the modified UTF-8 string form.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Utf16.hpp"

namespace jsem {

namespace {

// swapBytes treats every host that is not big-endian as little-endian, so a mixed-endian one must
// fail to compile.
static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

// Converts between native and big-endian order; being its own inverse, it serves both reading and
// writing. On a little-endian host 0x1234 becomes 0x3412, which lies in memory as 12 34.
template <class U> U swapBytes(U v) {
    if constexpr (std::endian::native == std::endian::big) {
        return v;
    } else if constexpr (sizeof(U) == 2) {
        return __builtin_bswap16(v);
    } else if constexpr (sizeof(U) == 4) {
        return __builtin_bswap32(v);
    } else {
        return __builtin_bswap64(v);
    }
}

// Maps a value's size to the unsigned type whose bits can be swapped. Other sizes have no
// definition and fail to compile.
template <size_t N> struct UnsignedOf;
template <> struct UnsignedOf<2> { using type = uint16_t; };
template <> struct UnsignedOf<4> { using type = uint32_t; };
template <> struct UnsignedOf<8> { using type = uint64_t; };

// Reads one big-endian value of T.
template <class T> T readValue(InputStream& in) {
    using U = typename UnsignedOf<sizeof(T)>::type;
    U raw;
    in.readFully(&raw, sizeof raw);
    // The swap is done on the integer and the bits are reinterpreted last, so a float never exists
    // with its bytes in the wrong order. The bytes 3F 80 00 00 give 1.0f.
    return std::bit_cast<T>(swapBytes(raw));
}

// Turns n big-endian values stored at p into native ones, in place.
template <class T> void swapInPlace(T* p, size_t n) {
    if constexpr (std::endian::native == std::endian::big) return;
    using U = typename UnsignedOf<sizeof(T)>::type;
    auto* bytes = reinterpret_cast<unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        U v;
        // Going through memcpy avoids reading a float or double array through an integer pointer,
        // which would break the aliasing rules.
        std::memcpy(&v, bytes + i * sizeof(U), sizeof(U));
        v = swapBytes(v);
        std::memcpy(bytes + i * sizeof(U), &v, sizeof(U));
    }
}

// Gives the bits to write for a value. Every NaN becomes the one quiet NaN pattern of its width,
// so the output does not depend on a NaN's sign or payload; other values, including -0.0 and the
// infinities, keep their bits.
template <class T> auto outputBits(T v) {
    using U = typename UnsignedOf<sizeof(T)>::type;
    if constexpr (std::is_same_v<T, float>) {
        if (std::isnan(v)) return U{0x7FC00000u};
    } else if constexpr (std::is_same_v<T, double>) {
        if (std::isnan(v)) return U{0x7FF8000000000000ull};
    }
    return std::bit_cast<U>(v);
}

[[noreturn]] void malformedAround(size_t byte) {
    throw IOError("malformed input around byte " + std::to_string(byte));
}

[[noreturn]] void partialAtEnd() {
    throw IOError("malformed input: partial character at end");
}

} // namespace

// ---------------------------------------------------------------------------

DataInputStream::DataInputStream(std::unique_ptr<InputStream> in) : in_(std::move(in)) {
    if (!in_) throw NullReference("no stream to read data from");
}

// The stream is closed here because in_ is already gone by the time a base destructor runs.
DataInputStream::~DataInputStream() {
    closeQuietly();
}

size_t DataInputStream::read(void* buf, size_t n) {
    ensureOpen();
    return in_->read(buf, n);
}

void DataInputStream::readFullyInStretches(void* buf, size_t n, size_t stretch, const StretchWork& work) {
    ensureOpen();
    in_->readFullyInStretches(buf, n, stretch, work);
}

uint64_t DataInputStream::skip(uint64_t n) {
    ensureOpen();
    return in_->skip(n);
}

void DataInputStream::close() {
    if (closed()) return;
    // Marked before the inner close, so that if that one throws, a second close does nothing.
    markClosed();
    in_->close();
}

bool DataInputStream::readBoolean() {
    return readUnsignedByte() != 0;
}

int8_t DataInputStream::readByte() {
    return static_cast<int8_t>(readUnsignedByte());
}

int DataInputStream::readUnsignedByte() {
    ensureOpen();
    int b = in_->read();
    // 0 is a valid byte, so only a negative result means the end of the stream.
    if (b < 0) throw EndOfFile("Unexpected end of stream after 0 of 1 bytes");
    return b;
}

int16_t DataInputStream::readShort() {
    ensureOpen();
    return readValue<int16_t>(*in_);
}

int DataInputStream::readUnsignedShort() {
    ensureOpen();
    // Widening from uint16_t keeps the result in 0 to 65535: the bytes FF FE give 65534 here and
    // -2 from readShort.
    return readValue<uint16_t>(*in_);
}

uint16_t DataInputStream::readChar() {
    ensureOpen();
    return readValue<uint16_t>(*in_);
}

int32_t DataInputStream::readInt() {
    ensureOpen();
    return readValue<int32_t>(*in_);
}

int64_t DataInputStream::readLong() {
    ensureOpen();
    return readValue<int64_t>(*in_);
}

float DataInputStream::readFloat() {
    ensureOpen();
    return readValue<float>(*in_);
}

double DataInputStream::readDouble() {
    ensureOpen();
    return readValue<double>(*in_);
}

// Reads a two-byte length, counted in encoded bytes, then that many bytes, and turns them into
// standard UTF-8. The whole string is taken from the stream before decoding starts, so malformed
// content leaves the stream just past it.
std::string DataInputStream::readUTF() {
    size_t len = static_cast<size_t>(readUnsignedShort());
    std::string bytes(len, '\0');
    in_->readFully(bytes.data(), len);

    std::string out;
    out.reserve(len);
    char16_t high = 0; // a high surrogate waiting for its partner
    // Takes UTF-16 units one at a time and joins surrogate pairs, which the modified form stores
    // as two separate three-byte groups. A surrogate without its partner becomes U+FFFD.
    auto put = [&](char32_t unit) {
        if (high != 0) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // For D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                appendUtf8(out, 0x10000 + ((char32_t(high) - 0xD800) << 10) + (unit - 0xDC00));
                high = 0;
                return;
            }
            // The waiting high surrogate had no partner; the current unit is still handled below.
            appendUtf8(out, 0xFFFD);
            high = 0;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF)
            high = static_cast<char16_t>(unit);
        else if (unit >= 0xDC00 && unit <= 0xDFFF)
            appendUtf8(out, 0xFFFD);
        else
            appendUtf8(out, unit);
    };
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t count = 0;
    while (count < len) {
        unsigned c = b[count];
        // The top four bits tell the group's length: 0 to 7 one byte, 12 and 13 two, 14 three.
        // Continuation bytes (8 to 11) and four-byte leads (15) cannot start a group.
        switch (c >> 4) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            ++count;
            put(c);
            break;
        case 12:
        case 13: {
            count += 2;
            // count already points past the group, so this check must come before its later bytes
            // are read.
            if (count > len) partialAtEnd();
            unsigned c2 = b[count - 1];
            if ((c2 & 0xC0) != 0x80) malformedAround(count);
            // C3 A9 gives (3 << 6) | 0x29 = 0xE9. The pair C0 80 gives 0, the form writeUTF uses
            // for a zero character.
            put(((c & 0x1F) << 6) | (c2 & 0x3F));
            break;
        }
        case 14: {
            count += 3;
            if (count > len) partialAtEnd();
            unsigned c2 = b[count - 2], c3 = b[count - 1];
            if ((c2 & 0xC0) != 0x80 || (c3 & 0xC0) != 0x80) malformedAround(count - 1);
            put(((c & 0x0F) << 12) | ((c2 & 0x3F) << 6) | (c3 & 0x3F));
            break;
        }
        default:
            malformedAround(count);
        }
    }
    // A high surrogate was the last unit and no partner can follow.
    if (high != 0) appendUtf8(out, 0xFFFD);
    return out;
}

int64_t DataInputStream::skipBytes(int64_t n) {
    ensureOpen();
    // A negative count must stop here, since the cast to unsigned would turn it into a huge one.
    if (n <= 0) return 0;
    return static_cast<int64_t>(in_->skip(static_cast<uint64_t>(n)));
}

void DataInputStream::readShorts(int16_t* dst, size_t n) {
    ensureOpen();
    // The raw bytes go straight into the caller's array and are swapped there, with no second
    // buffer. If readFully throws, the swap is not reached and dst must not be used as values. The
    // other array reads work the same way.
    in_->readFully(dst, n * sizeof *dst);
    swapInPlace(dst, n);
}

void DataInputStream::readUnsignedShorts(uint16_t* dst, size_t n) {
    ensureOpen();
    in_->readFully(dst, n * sizeof *dst);
    swapInPlace(dst, n);
}

void DataInputStream::readInts(int32_t* dst, size_t n) {
    ensureOpen();
    in_->readFully(dst, n * sizeof *dst);
    swapInPlace(dst, n);
}

void DataInputStream::readLongs(int64_t* dst, size_t n) {
    ensureOpen();
    in_->readFully(dst, n * sizeof *dst);
    swapInPlace(dst, n);
}

void DataInputStream::readFloats(float* dst, size_t n) {
    ensureOpen();
    in_->readFully(dst, n * sizeof *dst);
    swapInPlace(dst, n);
}

void DataInputStream::readDoubles(double* dst, size_t n) {
    ensureOpen();
    in_->readFully(dst, n * sizeof *dst);
    swapInPlace(dst, n);
}

// ---------------------------------------------------------------------------

DataOutputStream::DataOutputStream(std::unique_ptr<OutputStream> out) : out_(std::move(out)) {
    if (!out_) throw NullReference("no stream to write data to");
}

DataOutputStream::~DataOutputStream() {
    closeQuietly();
}

void DataOutputStream::write(const void* buf, size_t n) {
    ensureOpen();
    out_->write(buf, n);
    // Counted only after the inner write returns, so a write that throws adds nothing. The typed
    // writes all end here, which keeps the count complete.
    written_ += n;
}

void DataOutputStream::flush() {
    ensureOpen();
    out_->flush();
}

// Flushes, then closes the inner stream even when the flush failed, and raises the first failure
// once both were tried. Later calls return at once.
void DataOutputStream::close() {
    if (closed()) return;
    std::exception_ptr first;
    try {
        out_->flush();
    } catch (...) {
        first = std::current_exception();
    }
    markClosed();
    try {
        out_->close();
    } catch (...) {
        if (!first) first = std::current_exception();
    }
    if (first) std::rethrow_exception(first);
}

void DataOutputStream::writeBoolean(bool v) {
    writeByte(v ? 1 : 0);
}

void DataOutputStream::writeByte(int v) {
    unsigned char b = static_cast<unsigned char>(v);
    write(&b, 1);
}

void DataOutputStream::writeShort(int v) {
    // Only the low 16 bits are kept, so signed and unsigned values share this path: -2 and 65534
    // both write FF FE.
    uint16_t raw = swapBytes(static_cast<uint16_t>(v));
    write(&raw, sizeof raw);
}

void DataOutputStream::writeChar(int v) {
    writeShort(v);
}

void DataOutputStream::writeInt(int32_t v) {
    uint32_t raw = swapBytes(static_cast<uint32_t>(v));
    write(&raw, sizeof raw);
}

void DataOutputStream::writeLong(int64_t v) {
    uint64_t raw = swapBytes(static_cast<uint64_t>(v));
    write(&raw, sizeof raw);
}

void DataOutputStream::writeFloat(float v) {
    uint32_t raw = swapBytes(outputBits(v));
    write(&raw, sizeof raw);
}

void DataOutputStream::writeDouble(double v) {
    uint64_t raw = swapBytes(outputBits(v));
    write(&raw, sizeof raw);
}

// Writes one byte per UTF-16 unit and drops its high byte: U+20AC goes out as AC, and a character
// above U+FFFF as two bytes.
void DataOutputStream::writeBytes(std::string_view text) {
    std::u16string units = toUtf16(text);
    std::string bytes(units.size(), '\0');
    for (size_t i = 0; i < units.size(); ++i)
        bytes[i] = static_cast<char>(units[i] & 0xFF);
    write(bytes.data(), bytes.size());
}

void DataOutputStream::writeChars(std::string_view text) {
    std::u16string units = toUtf16(text);
    std::string bytes(units.size() * 2, '\0');
    for (size_t i = 0; i < units.size(); ++i) {
        // The high byte is placed first by hand, so the order does not depend on the host; "A"
        // gives 00 41.
        bytes[2 * i] = static_cast<char>(units[i] >> 8);
        bytes[2 * i + 1] = static_cast<char>(units[i] & 0xFF);
    }
    write(bytes.data(), bytes.size());
}

// Builds the length and the encoded text in one buffer and writes them together, so a text that is
// too long raises before anything reaches the stream.
void DataOutputStream::writeUTF(std::string_view text) {
    std::string enc;
    enc.reserve(text.size() + 2);
    // Room for the length, which is known only after encoding.
    enc.append(2, '\0');
    auto put3 = [&](char32_t u) {
        enc.push_back(static_cast<char>(0xE0 | (u >> 12)));
        enc.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
        enc.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    };
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Zero is left out of the one-byte form; it falls through to the two-byte branch and
        // becomes C0 80.
        if (c >= 0x01 && c < 0x80) {
            enc.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        char32_t cp = decodeCodePoint(text, i);
        if (cp < 0x800) {
            enc.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            enc.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            put3(cp);
        } else {
            // Characters above U+FFFF are split into surrogates of three bytes each, not one
            // four-byte group: 0x1F600 leaves 0xF600, giving D83D and DE00.
            cp -= 0x10000;
            put3(0xD800 + (cp >> 10));
            put3(0xDC00 + (cp & 0x3FF));
        }
    }
    size_t len = enc.size() - 2;
    // The limit is on encoded bytes, not characters, because the length has 16 bits: 22000
    // three-byte characters make 66000 bytes and are refused.
    if (len > 65535) throw IOError("encoded string too long: " + std::to_string(len) + " bytes");
    enc[0] = static_cast<char>(len >> 8);
    enc[1] = static_cast<char>(len & 0xFF);
    write(enc.data(), enc.size());
}

// Converts the array piece by piece in scratch_, since the caller's array is const and cannot be
// swapped in place. If a write fails midway, the earlier pieces have already gone out and been
// counted.
template <class T> void DataOutputStream::writeSwapped(const T* src, size_t n) {
    // Checked here as well as in write, because with n = 0 the loop never calls write.
    ensureOpen();
    using U = typename UnsignedOf<sizeof(T)>::type;
    // Elements in a 64 KiB piece: 32768 shorts, 16384 ints or 8192 doubles. This bounds the extra
    // memory however large n is.
    constexpr size_t kChunk = 65536 / sizeof(U);
    scratch_.resize(kChunk * sizeof(U));
    while (n > 0) {
        size_t m = std::min(n, kChunk);
        unsigned char* dst = scratch_.data();
        for (size_t i = 0; i < m; ++i) {
            U v = swapBytes(outputBits(src[i]));
            std::memcpy(dst + i * sizeof(U), &v, sizeof(U));
        }
        write(dst, m * sizeof(U));
        src += m;
        n -= m;
    }
}

void DataOutputStream::writeShorts(const int16_t* src, size_t n) {
    writeSwapped(src, n);
}
void DataOutputStream::writeUnsignedShorts(const uint16_t* src, size_t n) {
    writeSwapped(src, n);
}
void DataOutputStream::writeInts(const int32_t* src, size_t n) {
    writeSwapped(src, n);
}
void DataOutputStream::writeLongs(const int64_t* src, size_t n) {
    writeSwapped(src, n);
}
void DataOutputStream::writeFloats(const float* src, size_t n) {
    writeSwapped(src, n);
}
void DataOutputStream::writeDoubles(const double* src, size_t n) {
    writeSwapped(src, n);
}

} // namespace jsem

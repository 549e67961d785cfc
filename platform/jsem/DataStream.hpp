// Big-endian data streams: numbers, arrays and modified UTF-8 text over a byte stream.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jsem/Stream.hpp"

namespace jsem {

class DataInputStream : public InputStream {
public:
    explicit DataInputStream(std::unique_ptr<InputStream> in);
    ~DataInputStream() override;

    using InputStream::read;
    size_t read(void* buf, size_t n) override;
    void readFullyInStretches(void* buf, size_t n, size_t stretch, const StretchWork& work) override;
    uint64_t skip(uint64_t n) override;
    std::optional<uint64_t> remainingBytes() const override { return in_->remainingBytes(); }
    void close() override;

    // Every reader below raises EndOfFile when the data ends first.
    bool readBoolean();
    int8_t readByte();
    int readUnsignedByte();
    int16_t readShort();
    int readUnsignedShort();
    uint16_t readChar();
    int32_t readInt();
    int64_t readLong();
    float readFloat();
    double readDouble();
    // A 2-byte length, then that many bytes of modified UTF-8 (NUL as C0 80, a
    // character beyond U+FFFF as two 3-byte surrogates), returned as UTF-8. A
    // lone surrogate becomes U+FFFD. Bad bytes raise
    // IOError("malformed input around byte N").
    std::string readUTF();
    // Skips up to n bytes; fewer only at the end of the data.
    int64_t skipBytes(int64_t n);

    // Arrays: one read, then the byte order is swapped in place.
    void readShorts(int16_t* dst, size_t n);
    void readUnsignedShorts(uint16_t* dst, size_t n);
    void readInts(int32_t* dst, size_t n);
    void readLongs(int64_t* dst, size_t n);
    void readFloats(float* dst, size_t n);
    void readDoubles(double* dst, size_t n);

private:
    std::unique_ptr<InputStream> in_;
};

class DataOutputStream : public OutputStream {
public:
    explicit DataOutputStream(std::unique_ptr<OutputStream> out);
    ~DataOutputStream() override;

    using OutputStream::write;
    void write(const void* buf, size_t n) override;
    void flush() override;
    void close() override;

    void writeBoolean(bool v);
    void writeByte(int v);  // low 8 bits
    void writeShort(int v); // low 16 bits
    void writeChar(int v);  // low 16 bits
    void writeInt(int32_t v);
    void writeLong(int64_t v);
    // Any NaN is written as the canonical 7FC00000 / 7FF8000000000000.
    void writeFloat(float v);
    void writeDouble(double v);
    // The low byte of each UTF-16 unit of the text (ASCII text: its bytes).
    void writeBytes(std::string_view text);
    // Each UTF-16 unit of the text as two bytes.
    void writeChars(std::string_view text);
    // The modified UTF-8 form read by readUTF; more than 65535 encoded bytes
    // raise IOError("encoded string too long: N bytes") before anything is written.
    void writeUTF(std::string_view text);

    void writeShorts(const int16_t* src, size_t n);
    void writeUnsignedShorts(const uint16_t* src, size_t n);
    void writeInts(const int32_t* src, size_t n);
    void writeLongs(const int64_t* src, size_t n);
    void writeFloats(const float* src, size_t n);
    void writeDoubles(const double* src, size_t n);

    // Bytes written through this stream so far.
    uint64_t size() const { return written_; }

private:
    template <class T> void writeSwapped(const T* src, size_t n);

    std::unique_ptr<OutputStream> out_;
    uint64_t written_ = 0;
    std::vector<unsigned char> scratch_;
};

} // namespace jsem

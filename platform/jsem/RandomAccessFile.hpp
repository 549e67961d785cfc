// A file read and written anywhere through one position, with big-endian
// multi-byte values, and a byte buffer mapped onto a file.
#pragma once

#include <cstdint>
#include <string>

namespace jsem {

class RandomAccessFile {
public:
    // mode "r" reads; "rw", "rws" and "rwd" read and write, creating the file.
    // Another mode raises InvalidArgument; an open failure FileNotFound.
    RandomAccessFile(const std::string& path, const std::string& mode);
    // Takes over an open descriptor.
    RandomAccessFile(int fd, std::string path, bool writable);
    ~RandomAccessFile();
    RandomAccessFile(const RandomAccessFile&) = delete;
    RandomAccessFile& operator=(const RandomAccessFile&) = delete;

    const std::string& path() const { return path_; }
    int64_t getFilePointer() const { return pos_; }
    // A negative position raises IOError.
    void seek(int64_t position);
    int64_t length() const;
    void setLength(int64_t length);

    // Reads up to n bytes at the position; 0 at the end.
    size_t read(void* buf, size_t n);
    // Exactly n bytes, else EndOfFile.
    void readFully(void* buf, size_t n);
    void write(const void* buf, size_t n);

    int8_t readByte();
    int16_t readShort();
    int32_t readInt();
    int64_t readLong();
    float readFloat();
    double readDouble();
    void writeByte(int v);
    void writeShort(int v);
    void writeInt(int32_t v);
    void writeLong(int64_t v);
    void writeFloat(float v);
    void writeDouble(double v);

    void close();
    bool closed() const { return fd_ < 0; }

private:
    void ensureOpen() const;

    int fd_ = -1;
    std::string path_;
    bool writable_ = false;
    int64_t pos_ = 0;
};

// size bytes of a file mapped read-write; positions are 32-bit signed.
class MappedByteBuffer {
public:
    // Maps bytes 0 .. size-1 of the open descriptor, growing the file first.
    MappedByteBuffer(int fd, int64_t size);
    ~MappedByteBuffer();
    MappedByteBuffer(const MappedByteBuffer&) = delete;
    MappedByteBuffer& operator=(const MappedByteBuffer&) = delete;

    int32_t capacity() const { return size_; }
    unsigned char* data() { return data_; }
    // Big-endian unless switched.
    void order(bool bigEndian) { bigEndian_ = bigEndian; }
    bool bigEndian() const { return bigEndian_; }

    // Each raises IndexError when the value does not lie inside the buffer.
    int8_t get(int32_t index) const;
    void put(int32_t index, int8_t v);
    int16_t getShort(int32_t index) const;
    void putShort(int32_t index, int16_t v);
    int32_t getInt(int32_t index) const;
    void putInt(int32_t index, int32_t v);
    int64_t getLong(int32_t index) const;
    void putLong(int32_t index, int64_t v);
    float getFloat(int32_t index) const;
    void putFloat(int32_t index, float v);
    double getDouble(int32_t index) const;
    void putDouble(int32_t index, double v);

private:
    template <class T> T load(int32_t index) const;
    template <class T> void store(int32_t index, T v);

    int fd_;
    int32_t size_;
    unsigned char* data_ = nullptr;
    bool bigEndian_ = true;
};

} // namespace jsem

/*
 * Gives positioned file access through POSIX descriptors in two ways: explicit reads and writes at
 * a position kept in the object, and a shared memory mapping addressed by index. The typed file
 * calls funnel through readValue and writeValue into readFully and write, which move the position;
 * the mapped ones go through load and store, which check bounds and keep no position. Both convert
 * byte order with swapIf. Each object owns its descriptor and closes it on destruction. Failed
 * system calls surface as exceptions carrying the errno text.
 */
#include "jsem/RandomAccessFile.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "jsem/Failure.hpp"

namespace jsem {

namespace {
// Reads errno as it stands, so it belongs directly after the failing call, before another library
// call can overwrite it.
std::string reason() {
    return std::strerror(errno);
}

// Reverses the bytes through an unsigned integer of the same size, so floating-point values are
// swapped as bit patterns and not converted. One-byte types match none of the branches and come
// back unchanged.
template <class T> T swapIf(T v, bool swap) {
    if (!swap) return v;
    using U = std::conditional_t<
        sizeof(T) == 1, uint8_t,
        std::conditional_t<sizeof(T) == 2, uint16_t, std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>>>;
    U u = std::bit_cast<U>(v);
    if constexpr (sizeof(T) == 2) u = __builtin_bswap16(u);
    if constexpr (sizeof(T) == 4) u = __builtin_bswap32(u);
    if constexpr (sizeof(T) == 8) u = __builtin_bswap64(u);
    return std::bit_cast<T>(u);
}

constexpr bool kLittleHost = std::endian::native == std::endian::little;

// Every NaN becomes the one quiet pattern, so the bytes written do not depend on a NaN's sign or
// payload.
float canonical(float v) {
    return std::isnan(v) ? std::bit_cast<float>(0x7fc00000u) : v;
}
double canonical(double v) {
    return std::isnan(v) ? std::bit_cast<double>(0x7ff8000000000000ull) : v;
}
} // namespace

// The mode is checked before the open call, so an illegal mode cannot create a file. Existing
// content is kept, because O_TRUNC is not among the flags.
RandomAccessFile::RandomAccessFile(const std::string& path, const std::string& mode) : path_(path) {
    int flags;
    if (mode == "r") {
        flags = O_RDONLY;
    } else if (mode == "rw" || mode == "rws" || mode == "rwd") {
        flags = O_RDWR | O_CREAT;
        // O_SYNC makes each write wait for data and metadata; O_DSYNC below waits for the data and
        // only the metadata needed to read it back.
        if (mode == "rws") flags |= O_SYNC;
        if (mode == "rwd") flags |= O_DSYNC;
        writable_ = true;
    } else {
        throw InvalidArgument("Illegal mode \"" + mode +
                              "\" must be one of \"r\", \"rw\", \"rws\", or \"rwd\"");
    }
    // open() takes a C string and would stop at an embedded NUL, opening a shorter path than the
    // one given.
    if (path.find('\0') != std::string::npos) throw FileNotFound("Invalid file path");
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd_ < 0) throw FileNotFound(path + " (" + reason() + ")");
}

// The position starts at 0 whatever the descriptor's own offset is, since pread and pwrite never
// consult that offset.
RandomAccessFile::RandomAccessFile(int fd, std::string path, bool writable)
    : fd_(fd), path_(std::move(path)), writable_(writable) {}

RandomAccessFile::~RandomAccessFile() {
    if (fd_ >= 0) ::close(fd_);
}

void RandomAccessFile::ensureOpen() const {
    if (fd_ < 0) throw IOError("Stream Closed");
}

// A position past the end is accepted: a read there returns 0, and a write extends the file,
// leaving a gap that reads as zeros.
void RandomAccessFile::seek(int64_t position) {
    ensureOpen();
    if (position < 0) throw IOError("Negative seek offset");
    pos_ = position;
}

int64_t RandomAccessFile::length() const {
    ensureOpen();
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw IOError(path_ + " (" + reason() + ")");
    return st.st_size;
}

void RandomAccessFile::setLength(int64_t length) {
    ensureOpen();
    if (length < 0) throw IOError("Negative length");
    if (::ftruncate(fd_, length) != 0) throw IOError(path_ + " (" + reason() + ")");
    // Shrinking pulls the position back to the new end: at 100, setLength(40) leaves it at 40.
    // Growing does not move it.
    if (pos_ > length) pos_ = length;
}

size_t RandomAccessFile::read(void* buf, size_t n) {
    ensureOpen();
    for (;;) {
        ssize_t r = ::pread(fd_, buf, n, pos_);
        // A signal interrupted the call before any byte was read, so the same read is simply
        // repeated.
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) throw IOError(path_ + " (" + reason() + ")");
        pos_ += r;
        return static_cast<size_t>(r);
    }
}

// Loops because read may deliver fewer bytes than asked. If the file ends early, the position has
// already moved past the bytes that were read.
void RandomAccessFile::readFully(void* buf, size_t n) {
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
        size_t r = read(p, n);
        if (r == 0) throw EndOfFile();
        p += r;
        n -= r;
    }
}

void RandomAccessFile::write(const void* buf, size_t n) {
    ensureOpen();
    // Checked before the loop, so even a zero-length write raises on a file opened for reading.
    if (!writable_) throw IOError(path_ + " (Bad file descriptor)");
    auto* p = static_cast<const unsigned char*>(buf);
    while (n > 0) {
        ssize_t w = ::pwrite(fd_, p, n, pos_);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) throw IOError(path_ + " (" + reason() + ")");
        p += w;
        n -= static_cast<size_t>(w);
        // Advances with each partial write, so after a failure the position stands just behind the
        // last byte written.
        pos_ += w;
    }
}

namespace {
template <class T> T readValue(RandomAccessFile& f) {
    T v;
    // For example, the bytes 00 00 01 02 load as 0x02010000 on a little-endian host, and the swap
    // makes them 0x00000102, which is 258.
    f.readFully(&v, sizeof v);
    return swapIf(v, kLittleHost);
}
template <class T> void writeValue(RandomAccessFile& f, T v) {
    v = swapIf(v, kLittleHost);
    f.write(&v, sizeof v);
}
} // namespace

int8_t RandomAccessFile::readByte() {
    return readValue<int8_t>(*this);
}
int16_t RandomAccessFile::readShort() {
    return readValue<int16_t>(*this);
}
int32_t RandomAccessFile::readInt() {
    return readValue<int32_t>(*this);
}
int64_t RandomAccessFile::readLong() {
    return readValue<int64_t>(*this);
}
float RandomAccessFile::readFloat() {
    return readValue<float>(*this);
}
double RandomAccessFile::readDouble() {
    return readValue<double>(*this);
}
// Only the low 8 bits are kept: writeByte(300) stores 44.
void RandomAccessFile::writeByte(int v) {
    writeValue<int8_t>(*this, static_cast<int8_t>(v));
}
void RandomAccessFile::writeShort(int v) {
    writeValue<int16_t>(*this, static_cast<int16_t>(v));
}
void RandomAccessFile::writeInt(int32_t v) {
    writeValue(*this, v);
}
void RandomAccessFile::writeLong(int64_t v) {
    writeValue(*this, v);
}
void RandomAccessFile::writeFloat(float v) {
    writeValue(*this, canonical(v));
}
void RandomAccessFile::writeDouble(double v) {
    writeValue(*this, canonical(v));
}

void RandomAccessFile::close() {
    if (fd_ < 0) return;
    int fd = fd_;
    // Cleared before the call, so a failing close leaves the object closed and the destructor does
    // not close the descriptor number a second time.
    fd_ = -1;
    if (::close(fd) != 0) throw IOError(path_ + " (" + reason() + ")");
}

MappedByteBuffer::MappedByteBuffer(int fd, int64_t size) : fd_(fd) {
    if (size < 0 || size > INT32_MAX)
        throw InvalidArgument("Size exceeds Integer.MAX_VALUE or is negative: " + std::to_string(size));
    size_ = static_cast<int32_t>(size);
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw IOError(reason());
    // The file must reach the mapping's full length first, because touching mapped pages beyond
    // the end of a file raises SIGBUS. A longer file is not cut.
    if (st.st_size < size && ::ftruncate(fd_, size) != 0) throw IOError(reason());
    // A zero-length mapping is not allowed: an empty buffer maps nothing.
    if (size_ > 0) {
        void* p = ::mmap(nullptr, static_cast<size_t>(size_), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
        if (p == MAP_FAILED) throw IOError("Map failed (" + reason() + ")");
        data_ = static_cast<unsigned char*>(p);
    }
}

MappedByteBuffer::~MappedByteBuffer() {
    if (data_ != nullptr) ::munmap(data_, static_cast<size_t>(size_));
    if (fd_ >= 0) ::close(fd_);
}

template <class T> T MappedByteBuffer::load(int32_t index) const {
    // The sum is formed in 64 bits, so an index near INT32_MAX cannot wrap. With 8 bytes, an int
    // at index 4 fits (4 + 4 = 8) while one at 5 raises.
    if (index < 0 || static_cast<int64_t>(index) + static_cast<int64_t>(sizeof(T)) > size_)
        throw IndexError("Index out of buffer: " + std::to_string(index));
    T v;
    // memcpy, since an index need not be aligned for T.
    std::memcpy(&v, data_ + index, sizeof v);
    // Equality means the orders differ: big-endian data on a little-endian host (true, true), or
    // little-endian data on a big-endian host (false, false).
    return swapIf(v, bigEndian_ == kLittleHost);
}

template <class T> void MappedByteBuffer::store(int32_t index, T v) {
    if (index < 0 || static_cast<int64_t>(index) + static_cast<int64_t>(sizeof(T)) > size_)
        throw IndexError("Index out of buffer: " + std::to_string(index));
    v = swapIf(v, bigEndian_ == kLittleHost);
    std::memcpy(data_ + index, &v, sizeof v);
}

int8_t MappedByteBuffer::get(int32_t i) const {
    return load<int8_t>(i);
}
void MappedByteBuffer::put(int32_t i, int8_t v) {
    store(i, v);
}
int16_t MappedByteBuffer::getShort(int32_t i) const {
    return load<int16_t>(i);
}
void MappedByteBuffer::putShort(int32_t i, int16_t v) {
    store(i, v);
}
int32_t MappedByteBuffer::getInt(int32_t i) const {
    return load<int32_t>(i);
}
void MappedByteBuffer::putInt(int32_t i, int32_t v) {
    store(i, v);
}
int64_t MappedByteBuffer::getLong(int32_t i) const {
    return load<int64_t>(i);
}
void MappedByteBuffer::putLong(int32_t i, int64_t v) {
    store(i, v);
}
float MappedByteBuffer::getFloat(int32_t i) const {
    return load<float>(i);
}
// Stores the bits as given; NaNs are not canonicalised here, unlike in
// RandomAccessFile::writeFloat.
void MappedByteBuffer::putFloat(int32_t i, float v) {
    store(i, v);
}
double MappedByteBuffer::getDouble(int32_t i) const {
    return load<double>(i);
}
void MappedByteBuffer::putDouble(int32_t i, double v) {
    store(i, v);
}

} // namespace jsem

// The stream interfaces, descriptor and file streams, the standard handles,
// buffers, memory and borrowed streams.
#include "jsem/BufferedStream.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/MemoryStream.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "jsem/Failure.hpp"
#include "jsem/Parallel.hpp"

namespace jsem {

namespace {

std::string reason(int err) {
    char buf[256];
    // The GNU strerror_r returns the text, which need not be in buf.
    return strerror_r(err, buf, sizeof buf);
}

std::string describe(const std::string& name, int err) {
    return name.empty() ? reason(err) : name + ": " + reason(err);
}

// Set once a standard handle has been closed through one of our streams, so
// that every stream on it fails from then on, as the handle itself would.
std::atomic<bool> gStandardClosed[3];

bool standardHandleClosed(int fd) {
    return fd >= 0 && fd <= 2 && gStandardClosed[fd].load();
}

// Closes fd, raising IOError when the system reports a failure. A standard
// handle's descriptor is kept occupied by /dev/null so that a file opened
// later cannot become the process's "standard output"; its file is still
// released (a reader on the other end of a pipe sees the end).
void closeDescriptor(int fd, const std::string& name) {
    int saved = -1;
    if (fd >= 0 && fd <= 2) {
        saved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        bool swapped = saved >= 0 && null >= 0 && dup2(null, fd) >= 0;
        if (null >= 0) ::close(null);
        if (swapped) {
            gStandardClosed[fd] = true;
            fd = saved;
        } else if (saved >= 0) {
            ::close(saved);
        }
    }
    // Linux releases the descriptor even when close reports EINTR.
    if (::close(fd) != 0 && errno != EINTR) throw IOError(describe(name, errno));
}

void checkPath(const std::string& path) {
    if (path.find('\0') != std::string::npos) throw FileNotFound("Invalid file path");
}

} // namespace

// ---------------------------------------------------------------------------

InputStream::~InputStream() = default;

int InputStream::read() {
    unsigned char b;
    return read(&b, 1) == 1 ? b : -1;
}

void InputStream::readFully(void* buf, size_t n) {
    auto* p = static_cast<unsigned char*>(buf);
    size_t got = 0;
    while (got < n) {
        size_t k = read(p + got, n - got);
        if (k == 0)
            throw EndOfFile("Unexpected end of stream after " + std::to_string(got) + " of " +
                            std::to_string(n) + " bytes");
        got += k;
    }
}

void InputStream::readFullyInStretches(void* buf, size_t n, size_t stretch, const StretchWork& work) {
    if (stretch == 0) throw InvalidArgument("a stretch of 0 bytes");
    auto* p = static_cast<unsigned char*>(buf);
    for (size_t done = 0; done < n;) {
        const size_t k = std::min(stretch, n - done);
        readFully(p + done, k);
        work(p + done, k);
        done += k;
    }
}

uint64_t InputStream::skip(uint64_t n) {
    unsigned char scratch[8192];
    uint64_t done = 0;
    while (done < n) {
        size_t k = read(scratch, static_cast<size_t>(std::min<uint64_t>(n - done, sizeof scratch)));
        if (k == 0) break;
        done += k;
    }
    return done;
}

void InputStream::close() {
    closed_ = true;
}

void InputStream::closeQuietly() noexcept {
    try {
        close();
    } catch (const std::exception&) {
        // A destructor has no one to report to; an explicit close() does.
    }
}

void InputStream::ensureOpen() const {
    if (closed_) throw IOError("Stream closed");
}

OutputStream::~OutputStream() = default;

void OutputStream::write(int byte) {
    unsigned char b = static_cast<unsigned char>(byte);
    write(&b, 1);
}

void OutputStream::write(std::string_view bytes) {
    write(bytes.data(), bytes.size());
}

void OutputStream::flush() {}

void OutputStream::close() {
    if (closed_) return;
    closed_ = true;
    flush();
}

void OutputStream::closeQuietly() noexcept {
    try {
        close();
    } catch (const std::exception&) {
        // As for input streams: an explicit close() reports.
    }
}

void OutputStream::ensureOpen() const {
    if (closed_) throw IOError("Stream closed");
}

// ---------------------------------------------------------------------------

FdInputStream::FdInputStream(int fd, bool owning, std::string name)
    : fd_(fd), owning_(owning), name_(std::move(name)) {}

FdInputStream::~FdInputStream() {
    closeQuietly();
}

size_t FdInputStream::read(void* buf, size_t n) {
    ensureOpen();
    if (n == 0) return 0;
    if (standardHandleClosed(fd_)) throw IOError("Stream closed");
    n = std::min<size_t>(n, 1u << 30);
    for (;;) {
        ssize_t k = ::read(fd_, buf, n);
        if (k >= 0) return static_cast<size_t>(k);
        if (errno != EINTR) throw IOError(describe(name_, errno));
    }
}

namespace {

// Requests below this are read on the caller's thread alone; above it each
// thread takes at least this much, so that starting it pays.
constexpr size_t kParallelReadBytes = size_t{4} << 20;
constexpr int kMaxReadThreads = 8;

} // namespace

void FdInputStream::readFullyInStretches(void* buf, size_t n, size_t stretch, const StretchWork& work) {
    ensureOpen();
    if (stretch == 0) throw InvalidArgument("a stretch of 0 bytes");
    if (standardHandleClosed(fd_)) throw IOError("Stream closed");
    const size_t stretches = (n + stretch - 1) / stretch;
    const size_t threads =
        std::min<size_t>({static_cast<size_t>(std::min(availableProcessors(), kMaxReadThreads)),
                          n / kParallelReadBytes, stretches});
    const std::optional<uint64_t> left = threads > 1 ? remainingBytes() : std::nullopt;
    const off_t start = left ? ::lseek(fd_, 0, SEEK_CUR) : off_t{-1};
    if (!left || *left < n || start < 0) {
        InputStream::readFullyInStretches(buf, n, stretch, work);
        return;
    }
    // A regular file holding the whole request: each thread reads its own
    // run of stretches at their offsets, and the position moves past them
    // all at the end.
    auto* out = static_cast<unsigned char*>(buf);
    runPieces(threads, [&](size_t piece) {
        const size_t first = stretches * piece / threads;
        const size_t last = stretches * (piece + 1) / threads;
        for (size_t s = first; s < last; ++s) {
            const size_t from = s * stretch;
            const size_t k = std::min(stretch, n - from);
            for (size_t got = 0; got < k;) {
                const ssize_t r =
                    ::pread(fd_, out + from + got, k - got, start + static_cast<off_t>(from + got));
                if (r < 0) {
                    if (errno == EINTR) continue;
                    throw IOError(describe(name_, errno));
                }
                if (r == 0)
                    throw EndOfFile("Unexpected end of stream after " + std::to_string(from + got) + " of " +
                                    std::to_string(n) + " bytes");
                got += static_cast<size_t>(r);
            }
            work(out + from, k);
        }
    });
    if (::lseek(fd_, start + static_cast<off_t>(n), SEEK_SET) < 0) throw IOError(describe(name_, errno));
}

namespace {
// Whether the descriptor's file system makes its files' contents up as they
// are read, so that a size of 0 says nothing.
bool madeUpAsRead(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return true;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x9fa0:     // proc
    case 0x62656572: // sysfs
    case 0x64626720: // debugfs
    case 0x74726163: // tracefs
    case 0x73636673: // securityfs
    case 0x62656570: // configfs
    case 0x27e0eb:   // cgroup
    case 0x63677270: // cgroup2
    case 0xcafe4a11: // bpf
    case 0xde5e81e4: // efivarfs
    case 0x65735546: // fuse (its files may report 0)
        return true;
    default:
        return false;
    }
}
} // namespace

std::optional<uint64_t> FdInputStream::remainingBytes() const {
    if (closed() || fd_ < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
    // Files of size 0 include those the kernel makes up as they are read
    // (/proc, /sys); an ordinary empty file holds nothing.
    if (st.st_size == 0 && madeUpAsRead(fd_)) return std::nullopt;
    off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return std::nullopt;
    return at >= st.st_size ? 0 : static_cast<uint64_t>(st.st_size - at);
}

void FdInputStream::close() {
    if (closed()) return;
    markClosed();
    if (owning_ && fd_ >= 0) closeDescriptor(fd_, name_);
}

FdOutputStream::FdOutputStream(int fd, bool owning, std::string name)
    : fd_(fd), owning_(owning), name_(std::move(name)) {}

FdOutputStream::~FdOutputStream() {
    closeQuietly();
}

void FdOutputStream::write(const void* buf, size_t n) {
    ensureOpen();
    if (n == 0) return;
    if (standardHandleClosed(fd_)) throw IOError("Stream closed");
    const auto* p = static_cast<const unsigned char*>(buf);
    while (n > 0) {
        ssize_t k = ::write(fd_, p, std::min<size_t>(n, 1u << 30));
        if (k < 0) {
            if (errno == EINTR) continue;
            throw IOError(describe(name_, errno));
        }
        p += k;
        n -= static_cast<size_t>(k);
    }
}

void FdOutputStream::close() {
    if (closed()) return;
    markClosed();
    if (owning_ && fd_ >= 0) closeDescriptor(fd_, name_);
}

FileInputStream::FileInputStream(int fd, std::string path)
    : FdInputStream(fd, true, path), path_(std::move(path)) {}

std::unique_ptr<FileInputStream> FileInputStream::open(const std::string& path) {
    checkPath(path);
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw FileNotFound(path + " (" + reason(errno) + ")");
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw FileNotFound(path + " (" + reason(EISDIR) + ")");
    }
    return std::make_unique<FileInputStream>(fd, path);
}

FileOutputStream::FileOutputStream(int fd, std::string path)
    : FdOutputStream(fd, true, path), path_(std::move(path)) {}

std::unique_ptr<FileOutputStream> FileOutputStream::create(const std::string& path) {
    checkPath(path);
    int fd;
    do {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw FileNotFound(path + " (" + reason(errno) + ")");
    return std::make_unique<FileOutputStream>(fd, path);
}

std::unique_ptr<InputStream> standardInput() {
    return std::make_unique<FdInputStream>(0, true, "standard input");
}

std::unique_ptr<OutputStream> standardOutputStream() {
    return std::make_unique<FdOutputStream>(1, true, "standard output");
}

// ---------------------------------------------------------------------------

BufferedInputStream::BufferedInputStream(std::unique_ptr<InputStream> in, size_t size)
    : in_(std::move(in)), size_(std::max<size_t>(size, 1)), fill_(std::min<size_t>(size_, 64 * 1024)) {
    if (!in_) throw NullReference("no stream to buffer");
}

BufferedInputStream::~BufferedInputStream() {
    closeQuietly();
}

size_t BufferedInputStream::read(void* buf, size_t n) {
    ensureOpen();
    if (n == 0) return 0;
    if (pos_ == end_) {
        if (n >= fill_) return in_->read(buf, n);
        if (!buf_) buf_ = std::make_unique_for_overwrite<unsigned char[]>(size_);
        pos_ = 0;
        end_ = in_->read(buf_.get(), fill_);
        fill_ = std::min(size_, fill_ * 2);
        if (end_ == 0) return 0;
    }
    size_t k = std::min(n, end_ - pos_);
    std::memcpy(buf, buf_.get() + pos_, k);
    pos_ += k;
    return k;
}

void BufferedInputStream::readFullyInStretches(void* buf, size_t n, size_t stretch, const StretchWork& work) {
    ensureOpen();
    if (stretch == 0) throw InvalidArgument("a stretch of 0 bytes");
    // The stretches that begin in the buffer are served from it (the last
    // of them completed from beneath); the rest go straight to the stream
    // beneath, on its own terms.
    auto* p = static_cast<unsigned char*>(buf);
    size_t done = 0;
    while (done < n && pos_ < end_) {
        const size_t k = std::min(stretch, n - done);
        readFully(p + done, k);
        work(p + done, k);
        done += k;
    }
    if (done < n) in_->readFullyInStretches(p + done, n - done, stretch, work);
}

uint64_t BufferedInputStream::skip(uint64_t n) {
    ensureOpen();
    uint64_t k = std::min<uint64_t>(n, end_ - pos_);
    pos_ += static_cast<size_t>(k);
    if (k < n) k += in_->skip(n - k);
    return k;
}

std::optional<uint64_t> BufferedInputStream::remainingBytes() const {
    if (closed()) return std::nullopt;
    std::optional<uint64_t> below = in_->remainingBytes();
    if (!below) return std::nullopt;
    return *below + (end_ - pos_);
}

void BufferedInputStream::close() {
    if (closed()) return;
    markClosed();
    in_->close();
}

BufferedOutputStream::BufferedOutputStream(std::unique_ptr<OutputStream> out, size_t size)
    : out_(std::move(out)), size_(std::max<size_t>(size, 1)) {
    if (!out_) throw NullReference("no stream to buffer");
    buf_ = std::make_unique_for_overwrite<unsigned char[]>(size_);
}

BufferedOutputStream::~BufferedOutputStream() {
    closeQuietly();
}

void BufferedOutputStream::drain() {
    if (len_ == 0) return;
    // Emptied first: bytes the inner stream refused are not offered again.
    size_t n = len_;
    len_ = 0;
    out_->write(buf_.get(), n);
}

void BufferedOutputStream::write(const void* buf, size_t n) {
    ensureOpen();
    if (n >= size_) {
        drain();
        out_->write(buf, n);
        return;
    }
    if (n > size_ - len_) drain();
    std::memcpy(buf_.get() + len_, buf, n);
    len_ += n;
}

void BufferedOutputStream::flush() {
    ensureOpen();
    drain();
    out_->flush();
}

void BufferedOutputStream::close() {
    if (closed()) return;
    std::exception_ptr first;
    try {
        flush();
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

// ---------------------------------------------------------------------------

MemoryInputStream::MemoryInputStream(std::string bytes) : bytes_(std::move(bytes)) {}

size_t MemoryInputStream::read(void* buf, size_t n) {
    ensureOpen();
    size_t k = std::min(n, bytes_.size() - pos_);
    std::memcpy(buf, bytes_.data() + pos_, k);
    pos_ += k;
    return k;
}

uint64_t MemoryInputStream::skip(uint64_t n) {
    ensureOpen();
    size_t k = static_cast<size_t>(std::min<uint64_t>(n, bytes_.size() - pos_));
    pos_ += k;
    return k;
}

void MemoryOutputStream::write(const void* buf, size_t n) {
    ensureOpen();
    bytes_.append(static_cast<const char*>(buf), n);
}

std::string MemoryOutputStream::take() {
    std::string out;
    out.swap(bytes_);
    return out;
}

size_t BorrowedInputStream::read(void* buf, size_t n) {
    ensureOpen();
    return target_.read(buf, n);
}

void BorrowedInputStream::readFullyInStretches(void* buf, size_t n, size_t stretch, const StretchWork& work) {
    ensureOpen();
    target_.readFullyInStretches(buf, n, stretch, work);
}

uint64_t BorrowedInputStream::skip(uint64_t n) {
    ensureOpen();
    return target_.skip(n);
}

void BorrowedInputStream::close() {
    markClosed();
}

BorrowedOutputStream::~BorrowedOutputStream() {
    closeQuietly();
}

void BorrowedOutputStream::write(const void* buf, size_t n) {
    ensureOpen();
    target_.write(buf, n);
}

void BorrowedOutputStream::flush() {
    ensureOpen();
    target_.flush();
}

void BorrowedOutputStream::close() {
    if (closed()) return;
    markClosed();
    target_.flush();
}

} // namespace jsem

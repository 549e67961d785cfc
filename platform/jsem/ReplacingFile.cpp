// Files written beside their place and renamed over it.
#include "jsem/ReplacingFile.hpp"

#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jsem/Failure.hpp"
#include "jsem/Process.hpp"

namespace jsem {

namespace {

std::string reason(int err) {
    char buf[256];
    return strerror_r(err, buf, sizeof buf);
}

// The file a chain of symbolic links ends at, dangling or not, so that the
// link itself survives the rename.
std::filesystem::path followLinks(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path p = path;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(p, ec))) break;
        fs::path to = fs::read_symlink(p, ec);
        if (ec) break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p;
}

std::string randomSuffix() {
    thread_local std::mt19937_64 engine{std::random_device{}()};
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s;
    uint64_t bits = engine();
    for (int i = 0; i < 10; ++i, bits /= 36)
        s.push_back(digits[bits % 36]);
    return s;
}

// Hidden, in the target's folder, and short enough for any name the target
// could have.
std::string temporaryNameFor(const std::filesystem::path& target) {
    std::string base = target.filename().string();
    if (base.size() > 200) base.resize(200);
    return (target.parent_path() / ("." + base + "." + randomSuffix() + ".part")).string();
}

} // namespace

std::unique_ptr<OutputStream> ReplacingFileOutputStream::create(const std::string& path) {
    if (path.find('\0') != std::string::npos) throw FileNotFound("Invalid file path");
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return FileOutputStream::create(path);
    const std::filesystem::path target = followLinks(path);
    // A file we may not write stays protected: renaming over it would
    // replace what an open for writing refuses.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM || err == EROFS)
            throw FileNotFound(path + " (" + reason(err) + ")");
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string temp = temporaryNameFor(target);
        int fd;
        do {
            // The mode a newly made file gets, umask applied by the system.
            fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            struct stat old {};
            if (::stat(target.c_str(), &old) == 0) {
                // Owner first: changing it may clear the set-id bits the mode restores.
                if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
                    (void)::fchown(fd, old.st_uid, old.st_gid);
                (void)::fchmod(fd, old.st_mode & 07777);
            }
            // A process that ends in the middle of the write leaves no half file behind.
            try {
                deleteOnExit(temp);
            } catch (...) {
                ::close(fd);
                ::unlink(temp.c_str());
                throw;
            }
            return std::make_unique<ReplacingFileOutputStream>(fd, path, target.string(), std::move(temp));
        }
        const int err = errno;
        if (err == EEXIST) continue;
        if (err == EACCES || err == EPERM || err == EROFS) {
            // Writing the old file in place would lose it to any failure on
            // the way (a full disk, the process ended): it stays as it is.
            struct stat old {};
            if (::stat(target.c_str(), &old) == 0) {
                const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
                throw FileNotFound(path + " (its folder " + folder.string() +
                                   " takes no new file: " + reason(err) + ")");
            }
        }
        // No folder, or one that takes no new file while there is no old
        // one: the plain way fails with its own reason.
        if (err == EACCES || err == EPERM || err == EROFS || err == ENOENT || err == ENOTDIR)
            return FileOutputStream::create(path);
        // No room for a new file: writing in place would only spoil the old one.
        throw FileNotFound(path + " (" + reason(err) + ")");
    }
    throw FileNotFound(path + " (no free temporary name beside it)");
}

ReplacingFileOutputStream::ReplacingFileOutputStream(int fd, std::string path, std::string target,
                                                     std::string temp)
    : FdOutputStream(fd, true, path), path_(std::move(path)), target_(std::move(target)),
      temp_(std::move(temp)), unwinding_(std::uncaught_exceptions()) {}

ReplacingFileOutputStream::~ReplacingFileOutputStream() {
    closeQuietly();
}

void ReplacingFileOutputStream::write(const void* buf, size_t n) {
    if (failed_ && !closed()) throw IOError(path_ + ": not written, an earlier write failed");
    try {
        FdOutputStream::write(buf, n);
    } catch (...) {
        failed_ = true;
        throw;
    }
}

void ReplacingFileOutputStream::close() {
    if (closed()) return;
    // Closing while a failure unwinds the stack means the writer above did
    // not finish: its bytes are not the file.
    const bool unwinding = std::uncaught_exceptions() > unwinding_;
    try {
        FdOutputStream::close();
    } catch (...) {
        discard();
        throw;
    }
    if (failed_ || abandoned_ || unwinding) {
        discard();
        if (failed_ && !abandoned_ && !unwinding)
            throw IOError(path_ + ": not written, an earlier write failed");
        return;
    }
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
        const int err = errno;
        discard();
        throw IOError(path_ + " (" + reason(err) + ")");
    }
    keepOnExit(temp_);
}

void ReplacingFileOutputStream::abandon() noexcept {
    abandoned_ = true;
    closeQuietly();
}

void ReplacingFileOutputStream::discard() noexcept {
    ::unlink(temp_.c_str());
    try {
        keepOnExit(temp_);
    } catch (const std::exception&) {
        // Only the list entry is left; unlinking a missing file at the end is harmless.
    }
}

} // namespace jsem

// Streams on descriptors and files, and the standard handles.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "jsem/Stream.hpp"

namespace jsem {

class FdInputStream : public InputStream {
public:
    // An owning stream closes fd when it is closed (fd 0 too: see close()).
    // name, when given, goes into failure messages.
    explicit FdInputStream(int fd, bool owning = true, std::string name = {});
    ~FdInputStream() override;

    using InputStream::read;
    size_t read(void* buf, size_t n) override;
    // A large request on a regular file that holds it is read on several
    // threads at once, each with pread at its own offsets.
    void readFullyInStretches(void* buf, size_t n, size_t stretch, const StretchWork& work) override;
    // For a regular file: its size less the current offset.
    std::optional<uint64_t> remainingBytes() const override;
    // Closing an owning stream on a standard handle (0, 1, 2) closes the
    // handle's file for good: the descriptor is pointed at /dev/null so no
    // later open can take it over, and every later stream on that handle
    // fails with "Stream closed".
    void close() override;
    int fd() const { return fd_; }

private:
    int fd_;
    bool owning_;
    std::string name_;
};

class FdOutputStream : public OutputStream {
public:
    explicit FdOutputStream(int fd, bool owning = true, std::string name = {});
    ~FdOutputStream() override;

    using OutputStream::write;
    // Loops over partial writes and EINTR; a failed write raises IOError.
    void write(const void* buf, size_t n) override;
    void close() override;
    int fd() const { return fd_; }

private:
    int fd_;
    bool owning_;
    std::string name_;
};

class FileInputStream : public FdInputStream {
public:
    // A path holding a NUL character: FileNotFound("Invalid file path"), before
    // the file system is asked. Otherwise FileNotFound("<path> (<reason>)"),
    // a directory giving "(Is a directory)".
    static std::unique_ptr<FileInputStream> open(const std::string& path);
    const std::string& path() const { return path_; }

    FileInputStream(int fd, std::string path);

private:
    std::string path_;
};

class FileOutputStream : public FdOutputStream {
public:
    // Creates the file or empties it; never appends. Failures as for open().
    static std::unique_ptr<FileOutputStream> create(const std::string& path);
    const std::string& path() const { return path_; }

    FileOutputStream(int fd, std::string path);

private:
    std::string path_;
};

// A new, unbuffered, owning stream on the process's standard input (fd 0) or
// standard output (fd 1): closing it closes the handle.
std::unique_ptr<InputStream> standardInput();
std::unique_ptr<OutputStream> standardOutputStream();

} // namespace jsem

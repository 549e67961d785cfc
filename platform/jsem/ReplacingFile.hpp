// Writing a file by name so that a failed write never costs the old file.
//
// The bytes go to a new file beside the target (same folder, so the same
// file system) and are moved over the target by rename() only when the
// stream is closed after a write without failure. A failed write, a close
// reached while a failure is on its way (the layers above closing as the
// stack unwinds), or abandon() removes the new file and leaves the old one
// byte for byte. The file's mode (and, where allowed, its owner) is carried
// over; a symbolic link is followed, so the link stays and its target is
// replaced. Hard links to the old file keep the old bytes. A file the writer
// may not write is refused, as an open for writing would refuse it.
//
// A target that exists and is no regular file (a device, a pipe, a
// terminal) is written in place: there is nothing to replace atomically
// there. An existing file whose folder refuses new files is refused, naming
// the folder, since writing it in place could lose it. The new file is
// removed when the process ends, normally or by SIGINT, SIGTERM or SIGHUP
// (see jsem/Process.hpp); SIGKILL leaves it.
#pragma once

#include <memory>
#include <string>

#include "jsem/FileStream.hpp"

namespace jsem {

class ReplacingFileOutputStream : public FdOutputStream {
public:
    // The stream for path: a replacing stream, or a plain FileOutputStream for
    // the in-place cases above. Fails as FileOutputStream::create does, with
    // nothing made or changed.
    static std::unique_ptr<OutputStream> create(const std::string& path);

    ReplacingFileOutputStream(int fd, std::string path, std::string target, std::string temp);
    ~ReplacingFileOutputStream() override;

    using OutputStream::write;
    void write(const void* buf, size_t n) override;
    // Moves the new file into place, or, after a failure, removes it; in the
    // latter case an explicit close() raises IOError, so a swallowed write
    // failure cannot pass for success.
    void close() override;
    // Drops everything written: the old file stays. Idempotent; close() after
    // it raises nothing more.
    void abandon() noexcept;

    const std::string& path() const { return path_; }
    // The name the bytes are written under until they are moved into place.
    const std::string& temporaryPath() const { return temp_; }

private:
    void discard() noexcept;

    std::string path_;
    std::string target_;
    std::string temp_;
    int unwinding_;
    bool failed_ = false;
    bool abandoned_ = false;
};

} // namespace jsem

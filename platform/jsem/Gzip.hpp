// gzip streams (RFC 1952) over another byte stream.
#pragma once

#include <memory>

#include "jsem/Stream.hpp"

namespace jsem {

class GzipInputStream : public InputStream {
public:
    // Reads and checks the header at once: other data raises
    // IOError("Not in GZIP format"), no data at all EndOfFile. Members that
    // follow one another are read as one stream; bytes after a member that do
    // not begin another end the stream and are ignored. Damaged data or a wrong
    // trailer raises IOError when it is read; data ending early EndOfFile.
    explicit GzipInputStream(std::unique_ptr<InputStream> in);
    ~GzipInputStream() override;

    using InputStream::read;
    size_t read(void* buf, size_t n) override;
    void close() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class GzipOutputStream : public OutputStream {
public:
    // Writes the 10-byte header into the inner stream at once: no name, no
    // time, operating system 0 (1F 8B 08 00 00 00 00 00 00 00 at the default
    // level). level is zlib's (Z_DEFAULT_COMPRESSION = -1, or 0..9). Output
    // beyond 4 MiB is cut into members of 4 MiB of data each, compressed on
    // the machine's processors (ZU_GZIP_THREADS pins the count; the bytes are
    // the same for any count). A stream destroyed without close() leaves its
    // last member unfinished.
    explicit GzipOutputStream(std::unique_ptr<OutputStream> out, int level = -1);
    ~GzipOutputStream() override;

    using OutputStream::write;
    void write(const void* buf, size_t n) override;
    // Passes on what the compressor has given so far and flushes the inner
    // stream; data the compressor still holds stays there (no sync flush).
    void flush() override;
    // Ends the member (remaining data, CRC-32 and length) without closing the
    // inner stream, which is flushed. Later writes fail. Idempotent.
    void finish();
    // finish(), then close the inner stream.
    void close() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace jsem

// Byte streams and what is built on them: file and descriptor streams, the
// standard handles, buffers, gzip, big-endian data streams, character readers
// and the print stream.
//
// A stream that wraps another owns it: closing the outer stream flushes and
// closes everything beneath it, down to the file or handle. Destructors close
// quietly; call close() to learn whether the last bytes reached their place.
//
// Classes deriving from InputStream or OutputStream override the pure
// read/write and bring the base's convenience overloads back into scope with
// `using InputStream::read;` / `using OutputStream::write;`. A stream whose
// close() does real work calls it from its own destructor (closeQuietly()),
// since a base destructor can no longer reach the derived close().
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jsem {

// ---------------------------------------------------------------------------
// The two stream interfaces

class InputStream {
public:
    InputStream() = default;
    InputStream(const InputStream&) = delete;
    InputStream& operator=(const InputStream&) = delete;
    virtual ~InputStream();

    // Reads at least one byte unless n is 0 and at most n; 0 means the end.
    virtual size_t read(void* buf, size_t n) = 0;
    // One byte as 0..255, or -1 at the end.
    int read();
    // Exactly n bytes, else EndOfFile.
    void readFully(void* buf, size_t n);
    // Reads and drops up to n bytes; returns how many were dropped (fewer only at the end).
    virtual uint64_t skip(uint64_t n);
    // The bytes left before the end, where the stream can tell without
    // reading (a regular file, memory, and the layers over them that add or
    // drop nothing); none otherwise. Readers check sizes from headers against
    // it before they allocate.
    virtual std::optional<uint64_t> remainingBytes() const { return std::nullopt; }
    // Idempotent. Closes whatever the stream owns.
    virtual void close();
    bool closed() const { return closed_; }

protected:
    // For destructors: close, swallowing any failure.
    void closeQuietly() noexcept;
    void markClosed() { closed_ = true; }
    // Raises IOError("Stream closed") on a closed stream.
    void ensureOpen() const;

private:
    bool closed_ = false;
};

class OutputStream {
public:
    OutputStream() = default;
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;
    virtual ~OutputStream();

    virtual void write(const void* buf, size_t n) = 0;
    // The low 8 bits of byte.
    void write(int byte);
    void write(std::string_view bytes);
    virtual void flush();
    // Flushes, then releases what the stream owns; a failure of either raises
    // IOError (the resources are released all the same). Idempotent.
    virtual void close();
    bool closed() const { return closed_; }

protected:
    void closeQuietly() noexcept;
    void markClosed() { closed_ = true; }
    void ensureOpen() const;

private:
    bool closed_ = false;
};

// ---------------------------------------------------------------------------
// Descriptors, files and the standard handles

class FdInputStream : public InputStream {
public:
    // An owning stream closes fd when it is closed (fd 0 too: see close()).
    // name, when given, goes into failure messages.
    explicit FdInputStream(int fd, bool owning = true, std::string name = {});
    ~FdInputStream() override;

    using InputStream::read;
    size_t read(void* buf, size_t n) override;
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

// ---------------------------------------------------------------------------
// Buffers

class BufferedInputStream : public InputStream {
public:
    explicit BufferedInputStream(std::unique_ptr<InputStream> in, size_t size = 8192);
    ~BufferedInputStream() override;

    using InputStream::read;
    // Serves from the buffer; a request of at least the next fill's size
    // meeting an empty buffer reads straight from the inner stream. Fills
    // start at 64 KiB and double up to the buffer's size, so that a short
    // header before a large block does not pull the whole block through the
    // buffer in an extra copy.
    size_t read(void* buf, size_t n) override;
    uint64_t skip(uint64_t n) override;
    std::optional<uint64_t> remainingBytes() const override;
    void close() override;
    // Bytes held in the buffer, not yet read.
    size_t buffered() const { return end_ - pos_; }

private:
    std::unique_ptr<InputStream> in_;
    // Allocated at the first fill, and never cleared: only what the inner
    // stream gave is read from it.
    std::unique_ptr<unsigned char[]> buf_;
    size_t size_;
    size_t fill_;
    size_t pos_ = 0;
    size_t end_ = 0;
};

class BufferedOutputStream : public OutputStream {
public:
    explicit BufferedOutputStream(std::unique_ptr<OutputStream> out, size_t size = 8192);
    ~BufferedOutputStream() override;

    using OutputStream::write;
    // A write of at least the buffer's size goes straight through (after what
    // is buffered).
    void write(const void* buf, size_t n) override;
    void flush() override;
    void close() override;

private:
    void drain();

    std::unique_ptr<OutputStream> out_;
    // Never cleared: only what was written into it is passed on.
    std::unique_ptr<unsigned char[]> buf_;
    size_t size_;
    size_t len_ = 0;
};

// ---------------------------------------------------------------------------
// Memory and borrowed streams

class MemoryInputStream : public InputStream {
public:
    explicit MemoryInputStream(std::string bytes);
    using InputStream::read;
    size_t read(void* buf, size_t n) override;
    uint64_t skip(uint64_t n) override;
    std::optional<uint64_t> remainingBytes() const override { return remaining(); }
    size_t remaining() const { return bytes_.size() - pos_; }

private:
    std::string bytes_;
    size_t pos_ = 0;
};

class MemoryOutputStream : public OutputStream {
public:
    using OutputStream::write;
    void write(const void* buf, size_t n) override;
    const std::string& bytes() const { return bytes_; }
    // Hands the bytes over, leaving the stream empty (and still open).
    std::string take();

private:
    std::string bytes_;
};

// A stream that the caller keeps owning, passed where an owned one is wanted:
// reads and writes go to the target; closing only stops this view (and
// flushes, for output), leaving the target open.
class BorrowedInputStream : public InputStream {
public:
    explicit BorrowedInputStream(InputStream& target) : target_(target) {}
    using InputStream::read;
    size_t read(void* buf, size_t n) override;
    uint64_t skip(uint64_t n) override;
    std::optional<uint64_t> remainingBytes() const override { return target_.remainingBytes(); }
    void close() override;

private:
    InputStream& target_;
};

class BorrowedOutputStream : public OutputStream {
public:
    explicit BorrowedOutputStream(OutputStream& target) : target_(target) {}
    ~BorrowedOutputStream() override;
    using OutputStream::write;
    void write(const void* buf, size_t n) override;
    void flush() override;
    void close() override;

private:
    OutputStream& target_;
};

// ---------------------------------------------------------------------------
// gzip (RFC 1952)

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
    // level). level is zlib's (Z_DEFAULT_COMPRESSION = -1, or 0..9). A stream
    // destroyed without close() leaves its member unfinished.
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

// ---------------------------------------------------------------------------
// Big-endian data streams

class DataInputStream : public InputStream {
public:
    explicit DataInputStream(std::unique_ptr<InputStream> in);
    ~DataInputStream() override;

    using InputStream::read;
    size_t read(void* buf, size_t n) override;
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

// ---------------------------------------------------------------------------
// Character readers: text comes out as UTF-8; counts are in UTF-16 units, the
// platform's characters.

class Reader {
public:
    Reader() = default;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    virtual ~Reader();

    // Appends up to maxChars characters (UTF-16 units) to out and returns how
    // many; 0 only at the end (or for maxChars 0). A character beyond U+FFFF
    // counts two and is never split, so with maxChars 1 it still comes whole
    // and the result is 2.
    virtual size_t read(std::string& out, size_t maxChars) = 0;
    virtual void close();
    bool closed() const { return closed_; }

protected:
    void closeQuietly() noexcept;
    void markClosed() { closed_ = true; }
    void ensureOpen() const;

private:
    bool closed_ = false;
};

// What a decoder does with bytes that are no text of its character set.
enum class Malformed { Replace, Strict };

class InputStreamReader : public Reader {
public:
    // charset: "UTF-8" (decoded here) or any name glibc's iconv knows. A name
    // of no supported character set raises UnsupportedEncoding with the name
    // as its message, before anything is read. Malformed::Replace gives U+FFFD
    // for bad bytes; Malformed::Strict raises IOError.
    explicit InputStreamReader(std::unique_ptr<InputStream> in, std::string_view charset = "UTF-8",
                               Malformed mode = Malformed::Replace);
    ~InputStreamReader() override;

    size_t read(std::string& out, size_t maxChars) override;
    void close() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A character buffer over another reader, with line reading.
class BufferedReader : public Reader {
public:
    explicit BufferedReader(std::unique_ptr<Reader> in, size_t size = 8192);
    ~BufferedReader() override;

    size_t read(std::string& out, size_t maxChars) override;
    // The next line without its end (LF, CR or CR LF); none at the end.
    std::optional<std::string> readLine();
    void close() override;

private:
    bool fill();

    std::unique_ptr<Reader> in_;
    size_t size_;
    std::string buf_;
    size_t pos_ = 0;
    bool skipLf_ = false;
};

// The rest of the reader's text, read 1000 characters at a time. The reader
// stays open.
std::string readAllText(Reader& reader);

// ---------------------------------------------------------------------------
// Print stream: text out, failures latched instead of raised.

class PrintStream : public OutputStream {
public:
    // autoFlush: flush after every print and write.
    explicit PrintStream(std::unique_ptr<OutputStream> out, bool autoFlush = false);
    ~PrintStream() override;

    using OutputStream::write;
    void write(const void* buf, size_t n) override;
    void print(std::string_view text);
    void println(std::string_view text);
    void println();
    void flush() override;
    void close() override;
    // Flushes, then tells whether any operation has failed so far.
    bool checkError();

    // Process-wide print streams on standard error (fd 2) and standard output
    // (fd 1), unbuffered, never closing the handle. Safe to share between threads.
    static std::shared_ptr<PrintStream> standardError();
    static std::shared_ptr<PrintStream> standardOutput();

protected:
    void setError() { error_ = true; }
    const OutputStream& target() const { return *out_; }

private:
    void emitText(std::string_view a, std::string_view b);

    std::mutex mutex_;
    std::unique_ptr<OutputStream> out_;
    bool autoFlush_;
    bool error_ = false;
};

// A print stream that keeps its text in memory.
class StringPrintStream : public PrintStream {
public:
    StringPrintStream();
    // What has been printed so far.
    std::string text() const;
};

} // namespace jsem

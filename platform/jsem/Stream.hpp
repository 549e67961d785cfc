// The two byte-stream interfaces that every stream of the platform implements.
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
#include <functional>
#include <optional>
#include <string_view>

namespace jsem {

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
    // What readFullyInStretches hands each stretch to.
    using StretchWork = std::function<void(unsigned char* at, size_t n)>;
    // Exactly n bytes, as readFully reads them, handed to `work` stretch by
    // stretch as they arrive, while each is still in the cache: the stretches
    // start at buf and every `stretch` bytes after it, the last one shorter
    // where n is no multiple. A stream over a regular file may read a large
    // request on several threads, so `work` must be safe to run at once on
    // different stretches. A failure leaves the stream's position undefined.
    virtual void readFullyInStretches(void* buf, size_t n, size_t stretch, const StretchWork& work);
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

} // namespace jsem

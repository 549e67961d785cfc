/*
 * Wraps byte streams so that data passes through a SimpleCrypt on its way in or out. The one rule
 * behind the methods is that the keystream moves by exactly as many bytes as the data: reads
 * convert what arrived, skips discard what was skipped, and writes convert what is handed on. The
 * demonstrations at the end encipher the bytes 0 to 255 and recover them through a new stream,
 * whose cipher starts afresh.
 */
#include "scrypt/SimpleCryptInputStream.hpp"

#include <cstdio>
#include <cstring>

#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"

namespace scrypt {

namespace {
void checkRange(size_t size, int32_t offset, int32_t length) {
    // The signs are tested first, since a negative value cast to size_t would turn into a huge
    // one.
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > size)
        throw jsem::IndexError("range " + std::to_string(offset) + " + " + std::to_string(length) +
                               " out of bounds for length " + std::to_string(size));
}
} // namespace

SimpleCryptInputStream::SimpleCryptInputStream(std::unique_ptr<jsem::InputStream> in_,
                                               const std::string& passphrase)
    : in(std::move(in_)), simplecrypt(passphrase) {
    // Tests the member, as the parameter has been moved from by now.
    if (!in) throw jsem::NullReference("no stream to decipher");
}

size_t SimpleCryptInputStream::read(void* buf, size_t n) {
    const size_t got = in->read(buf, n);
    // Only the bytes that arrived are converted. If 100 are asked for and 40 come, the keystream
    // moves by 40 and the next read continues at the right place.
    if (got > 0) simplecrypt.convert(static_cast<uint8_t*>(buf), got);
    return got;
}

int32_t SimpleCryptInputStream::read(std::vector<uint8_t>& buf, int32_t offset, int32_t length) {
    checkRange(buf.size(), offset, length);
    // Without this return, an empty request would read 0 bytes and be reported as the end, -1.
    if (length == 0) return 0;
    const size_t got = read(buf.data() + offset, static_cast<size_t>(length));
    return got == 0 ? -1 : static_cast<int32_t>(got);
}

uint64_t SimpleCryptInputStream::skip(uint64_t n) {
    const uint64_t r = in->skip(n);
    // Uses the count really skipped, which may be less than n; discarding n would garble
    // everything read afterwards.
    simplecrypt.discard(r);
    return r;
}

void SimpleCryptInputStream::close() {
    in->close();
}

SimpleCryptOutputStream::SimpleCryptOutputStream(std::unique_ptr<jsem::OutputStream> out_,
                                                 const std::string& passphrase)
    : out(std::move(out_)), simplecrypt(passphrase) {
    if (!out) throw jsem::NullReference("no stream to encipher into");
}

void SimpleCryptOutputStream::write(const void* buf, size_t n) {
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(buf), static_cast<const uint8_t*>(buf) + n);
    // The keystream moves on before the wrapped stream is written, so repeating a failed write
    // enciphers the same bytes differently.
    simplecrypt.convert(copy);
    out->write(copy.data(), copy.size());
}

void SimpleCryptOutputStream::write(const std::vector<uint8_t>& buf, int32_t offset, int32_t length) {
    checkRange(buf.size(), offset, length);
    write(buf.data() + offset, static_cast<size_t>(length));
}

void SimpleCryptOutputStream::flush() {
    out->flush();
}

void SimpleCryptOutputStream::close() {
    out->close();
}

namespace {
std::vector<uint8_t> bytesOf(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}
std::string textOf(const std::vector<uint8_t>& b) {
    return std::string(b.begin(), b.end());
}

// Reads up to `length` bytes in one call through a deciphering stream; a
// failure is reported and the demonstration goes on.
std::vector<uint8_t> readThrough(const std::vector<uint8_t>& source, int32_t length) {
    std::vector<uint8_t> out(static_cast<size_t>(length));
    // Each call makes a stream with a new cipher, so a second pass over the result of the first
    // restores the source.
    SimpleCryptInputStream in(std::make_unique<jsem::MemoryInputStream>(textOf(source)), samplePassphrase());
    try {
        const int32_t n = in.read(out, 0, length);
        out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    } catch (const jsem::IOError& failure) {
        reportFailure(failure);
    }
    // Closing has its own try block, so it also happens after a failed read.
    try {
        in.close();
    } catch (const jsem::IOError& failure) {
        reportFailure(failure);
    }
    return out;
}
} // namespace

int SimpleCryptInputStream::main(const std::vector<std::string>&) {
    std::vector<uint8_t> plain(256);
    for (int i = 0; i < 256; ++i)
        plain[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    std::fputs("Plain text:\n", stdout);
    SimpleCrypt::dump(plain);
    // A deciphering stream serves to encipher here, as XOR is its own inverse.
    const std::vector<uint8_t> enciphered = readThrough(plain, 256);
    std::fputs("Encrypted text:\n", stdout);
    SimpleCrypt::dump(enciphered);
    const std::vector<uint8_t> deciphered = readThrough(enciphered, 256);
    std::fputs("Decrypted text:\n", stdout);
    SimpleCrypt::dump(deciphered);
    std::fflush(stdout);
    return 0;
}

int SimpleCryptOutputStream::main(const std::vector<std::string>&) {
    auto memory = std::make_unique<jsem::MemoryOutputStream>();
    // The reference is taken before ownership moves into the stream; it stays valid as long as out
    // lives.
    jsem::MemoryOutputStream& collected = *memory;
    SimpleCryptOutputStream out(std::move(memory), samplePassphrase());
    try {
        // The keystream carries over from one write to the next, so readThrough can decipher the
        // 256 single writes as one block.
        for (int i = 0; i < 256; ++i)
            out.write(i);
        out.flush();
    } catch (const jsem::IOError& failure) {
        reportFailure(failure);
    }
    const std::vector<uint8_t> enciphered = bytesOf(collected.bytes());
    std::fputs("Encrypted text:\n", stdout);
    SimpleCrypt::dump(enciphered);
    const std::vector<uint8_t> deciphered = readThrough(enciphered, static_cast<int32_t>(enciphered.size()));
    std::fputs("Decrypted text:\n", stdout);
    SimpleCrypt::dump(deciphered);
    std::fflush(stdout);
    return 0;
}

} // namespace scrypt

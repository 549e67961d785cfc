// Streams that decipher what they read and encipher what they write, each
// with a cipher of its own that starts at the first keystream byte when the
// stream is made. I/O failures of the wrapped streams pass unchanged; a
// failed read draws no keystream byte.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "jsem/Stream.hpp"
#include "scrypt/SimpleCrypt.hpp"

namespace scrypt {

class SimpleCryptInputStream : public jsem::InputStream {
public:
    SimpleCryptInputStream(std::unique_ptr<jsem::InputStream> in, const std::string& passphrase);

    using jsem::InputStream::read;
    // At most n bytes, deciphered; 0 only at the end (or for n = 0).
    size_t read(void* buf, size_t n) override;
    // The count read into buf from offset on, or -1 at the end.
    int32_t read(std::vector<uint8_t>& buf, int32_t offset, int32_t length);
    // What the wrapped stream skipped, the keystream moved on by as much.
    uint64_t skip(uint64_t n) override;
    std::optional<uint64_t> remainingBytes() const override { return in->remainingBytes(); }
    void close() override;
    // Marking and resetting would move the stream without the keystream.
    bool markSupported() const { return false; }

    static int main(const std::vector<std::string>& args);

private:
    std::unique_ptr<jsem::InputStream> in;
    SimpleCrypt simplecrypt;
};

class SimpleCryptOutputStream : public jsem::OutputStream {
public:
    SimpleCryptOutputStream(std::unique_ptr<jsem::OutputStream> out, const std::string& passphrase);

    using jsem::OutputStream::write;
    // Enciphers a copy: the caller's bytes stay as they are.
    void write(const void* buf, size_t n) override;
    void write(const std::vector<uint8_t>& buf, int32_t offset, int32_t length);
    void flush() override;
    void close() override;
    jsem::OutputStream& wrapped() { return *out; }

    static int main(const std::vector<std::string>& args);

private:
    std::unique_ptr<jsem::OutputStream> out;
    SimpleCrypt simplecrypt;
};

} // namespace scrypt

// AES streams for ciphered image files: electronic-codebook mode with
// PKCS #5 padding, no initialisation vector and nothing else around the
// blocks. The key's length chooses AES-128, -192 or -256.
//
// The output stream enciphers what it is given and writes whole blocks; its
// close() writes the last, padded block and closes the inner stream. One
// destroyed without close() writes no last block, so a write that failed
// never looks finished. The input stream reads the ciphered bytes 512 at a
// time; at their end it checks and removes the padding, and bytes that are
// no whole number of blocks or carry bad padding are an I/O failure.
//
// Keys are never part of a message.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jsem/Failure.hpp"
#include "jsem/Stream.hpp"

namespace zupkg::fund::voxels {

// A key AES does not take (a length other than 16, 24 or 32 bytes).
class ZuInvalidKeyException : public jsem::FailureOf<ZuInvalidKeyException, jsem::Failure> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.fund.voxels.ZuInvalidKeyException";
};

class ZuCipherKey {
public:
    // An empty key is a jsem::InvalidArgument; one AES cannot use a
    // ZuInvalidKeyException.
    static void check(const std::vector<uint8_t>& key);
};

class ZuCipherOutputStream : public jsem::OutputStream {
public:
    ZuCipherOutputStream(std::unique_ptr<jsem::OutputStream> out, const std::vector<uint8_t>& key);
    ~ZuCipherOutputStream() override;

    using OutputStream::write;
    void write(const void* buf, size_t n) override;
    // Passes on the whole blocks written so far; the last part of a block waits.
    void flush() override;
    void close() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class ZuCipherInputStream : public jsem::InputStream {
public:
    ZuCipherInputStream(std::unique_ptr<jsem::InputStream> in, const std::vector<uint8_t>& key);
    ~ZuCipherInputStream() override;

    using InputStream::read;
    size_t read(void* buf, size_t n) override;
    void close() override;

private:
    bool fill();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace zupkg::fund::voxels

/*
 * Enciphers what is written to an output stream and deciphers what is read from an input stream,
 * using AES in ECB mode with padding through OpenSSL's EVP interface. Both constructors build
 * their context with makeContext, which checks the key, before they store the inner stream. A
 * writer has to call close(), which sends the padded last block; the reader checks that padding
 * when its inner stream ends.
 */
#include "zupkg/fund/voxels/ZuCipherStream.hpp"
#include "jsem/Stream.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

namespace zupkg::fund::voxels {

namespace {

constexpr size_t kInputChunk = 512;
constexpr int kBlock = 16;

// Also serves ZuCipherKey::check as the test of the key length. The returned cipher belongs to
// OpenSSL and is not freed.
const EVP_CIPHER* cipherFor(size_t keyLength) {
    switch (keyLength) {
    case 16:
        return EVP_aes_128_ecb();
    case 24:
        return EVP_aes_192_ecb();
    case 32:
        return EVP_aes_256_ecb();
    default:
        throw ZuInvalidKeyException("Invalid AES key length: " + std::to_string(keyLength) + " bytes");
    }
}

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

Context makeContext(const std::vector<uint8_t>& key, bool encrypt) {
    // Runs first so that an empty key is reported as an invalid argument and not as a wrong key
    // length.
    ZuCipherKey::check(key);
    Context ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw std::bad_alloc();
    if (EVP_CipherInit_ex(ctx.get(), cipherFor(key.size()), nullptr, key.data(), nullptr, encrypt ? 1 : 0) !=
        1)
        throw ZuInvalidKeyException("the cipher refused the key");
    // Padding fills up to the next multiple of 16 and adds a whole block where the length already
    // is one: 20 bytes become 32, and 32 become 48.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 1);
    return ctx;
}

int asInt(size_t n) {
    return static_cast<int>(n);
}

} // namespace

void ZuCipherKey::check(const std::vector<uint8_t>& key) {
    if (key.empty()) throw jsem::InvalidArgument("Empty key");
    cipherFor(key.size());
}

// --- output ---

struct ZuCipherOutputStream::Impl {
    std::unique_ptr<jsem::OutputStream> out;
    Context ctx;
    std::vector<unsigned char> scratch;
};

ZuCipherOutputStream::ZuCipherOutputStream(std::unique_ptr<jsem::OutputStream> out,
                                           const std::vector<uint8_t>& key)
    : impl_(std::make_unique<Impl>()) {
    if (!out) throw jsem::NullReference("no stream to encipher into");
    impl_->ctx = makeContext(key, true);
    impl_->out = std::move(out);
}

ZuCipherOutputStream::~ZuCipherOutputStream() {
    // Without close() the last block stays unwritten: see the header.
    if (!closed()) {
        markClosed();
        impl_->out.reset();
    }
}

void ZuCipherOutputStream::write(const void* buf, size_t n) {
    ensureOpen();
    const auto* p = static_cast<const unsigned char*>(buf);
    // EVP takes int lengths: feed large writes in slices.
    constexpr size_t kSlice = size_t{1} << 20;
    while (n > 0) {
        size_t part = n < kSlice ? n : kSlice;
        // The output can be longer than the part, as the context may hold bytes from an earlier
        // write: after 10 bytes, a write of 6 produces 16.
        impl_->scratch.resize(part + kBlock);
        int produced = 0;
        if (EVP_CipherUpdate(impl_->ctx.get(), impl_->scratch.data(), &produced, p, asInt(part)) != 1)
            throw jsem::IOError("enciphering failed");
        if (produced > 0) impl_->out->write(impl_->scratch.data(), static_cast<size_t>(produced));
        p += part;
        n -= part;
    }
}

void ZuCipherOutputStream::flush() {
    ensureOpen();
    // Bytes of an unfinished block stay in the context: of 20 bytes written, 16 have gone on and 4
    // wait for more data or for close().
    impl_->out->flush();
}

void ZuCipherOutputStream::close() {
    if (closed()) return;
    markClosed();
    // Held locally from here on, so the inner stream is released even if a step below throws, and
    // a second close() returns at once.
    std::unique_ptr<jsem::OutputStream> out = std::move(impl_->out);
    unsigned char last[2 * kBlock];
    int produced = 0;
    if (EVP_CipherFinal_ex(impl_->ctx.get(), last, &produced) != 1) throw jsem::IOError("enciphering failed");
    if (produced > 0) out->write(last, static_cast<size_t>(produced));
    out->close();
}

// --- input ---

struct ZuCipherInputStream::Impl {
    std::unique_ptr<jsem::InputStream> in;
    Context ctx;
    std::vector<unsigned char> plain;
    // The bytes of plain from pos on are still to be handed out; pos equal to its size means that
    // more must be deciphered.
    size_t pos = 0;
    bool ended = false;
};

ZuCipherInputStream::ZuCipherInputStream(std::unique_ptr<jsem::InputStream> in,
                                         const std::vector<uint8_t>& key)
    : impl_(std::make_unique<Impl>()) {
    if (!in) throw jsem::NullReference("no stream to decipher");
    impl_->ctx = makeContext(key, false);
    impl_->in = std::move(in);
    impl_->plain.reserve(kInputChunk + kBlock);
}

ZuCipherInputStream::~ZuCipherInputStream() {
    closeQuietly();
}

bool ZuCipherInputStream::fill() {
    Impl& s = *impl_;
    // Loops because an update may produce nothing: the context holds back the latest full block,
    // which could be the padded last one, so the first 16 bytes in give none out.
    while (s.pos == s.plain.size()) {
        if (s.ended) return false;
        unsigned char chunk[kInputChunk];
        size_t got = s.in->read(chunk, sizeof chunk);
        s.plain.resize(kInputChunk + kBlock);
        s.pos = 0;
        int produced = 0;
        if (got == 0) {
            s.ended = true;
            // An empty inner stream fails here too, since even an empty text is enciphered to one
            // block of padding.
            if (EVP_CipherFinal_ex(s.ctx.get(), s.plain.data(), &produced) != 1) {
                s.plain.clear();
                throw jsem::IOError("Given final block not properly padded");
            }
        } else if (EVP_CipherUpdate(s.ctx.get(), s.plain.data(), &produced, chunk, asInt(got)) != 1) {
            s.plain.clear();
            throw jsem::IOError("deciphering failed");
        }
        s.plain.resize(static_cast<size_t>(produced));
    }
    return true;
}

size_t ZuCipherInputStream::read(void* buf, size_t n) {
    ensureOpen();
    if (n == 0) return 0;
    if (!fill()) return 0;
    Impl& s = *impl_;
    // May give fewer than n bytes, as it stops at the end of the deciphered piece; a return of 0
    // for a nonzero n means the end.
    size_t take = std::min(n, s.plain.size() - s.pos);
    std::memcpy(buf, s.plain.data() + s.pos, take);
    s.pos += take;
    return take;
}

void ZuCipherInputStream::close() {
    if (closed()) return;
    markClosed();
    std::unique_ptr<jsem::InputStream> in = std::move(impl_->in);
    if (in) in->close();
}

} // namespace zupkg::fund::voxels

/*
 * Turns a passphrase into a stream of bytes and XORs that stream into the caller's data. The
 * constructor digests and seeds, and each conversion or discard then draws from the one generator
 * through generator(), so the order and sizes of the calls decide which keystream byte meets which
 * data byte. Undoing a conversion therefore takes a second cipher of the same passphrase that has
 * drawn equally many bytes before. selfTest shows this round trip, and the stream classes build on
 * the pointer form of convert and on discard.
 */
#include "scrypt/SimpleCrypt.hpp"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "jsem/Failure.hpp"
#include "jsem/Process.hpp"

namespace scrypt {

namespace {
// The enciphered forms of the bytes 0 to 255 under the sample passphrase,
// converted in one call: a known-answer vector of SHA1PRNG.
constexpr std::array<uint8_t, 256> kExpected = {
    0x0b, 0x68, 0xfc, 0x95, 0xf7, 0x32, 0x79, 0x20, 0xc8, 0x29, 0x75, 0x2f, 0x68, 0x45, 0x24, 0x91,
    0x78, 0x18, 0x08, 0x69, 0xed, 0xd5, 0x5b, 0x8d, 0x85, 0x2e, 0x4c, 0x49, 0x81, 0x29, 0x0a, 0xfc,
    0x43, 0x2b, 0x8a, 0x10, 0x05, 0x0e, 0x34, 0x85, 0xa3, 0x55, 0x1b, 0x78, 0x73, 0xee, 0x0a, 0xee,
    0x46, 0xa6, 0x7c, 0x52, 0x1f, 0xf3, 0x0f, 0xdd, 0xc7, 0x03, 0x36, 0xed, 0xea, 0x36, 0xed, 0x8f,
    0x08, 0x7e, 0xb8, 0x76, 0xf4, 0x19, 0x99, 0x07, 0x5b, 0x3c, 0xb0, 0xee, 0xf5, 0x36, 0x33, 0x23,
    0x2a, 0x2b, 0x38, 0xd0, 0xc4, 0xf9, 0x58, 0x83, 0xb1, 0x6d, 0x0f, 0x87, 0x71, 0x93, 0x25, 0x2a,
    0xd1, 0x3a, 0xec, 0x52, 0x8f, 0x58, 0x2a, 0xd9, 0xeb, 0x10, 0x16, 0xda, 0x6b, 0x1c, 0x6e, 0x74,
    0x25, 0xb6, 0x0c, 0x2e, 0x6b, 0x3a, 0xb7, 0x9e, 0x91, 0x73, 0x0a, 0x9f, 0x85, 0x86, 0x33, 0x15,
    0x81, 0x2e, 0xe9, 0x61, 0x8b, 0xb7, 0xf7, 0xb5, 0x91, 0xbc, 0x10, 0x99, 0xab, 0xe0, 0xdf, 0xd7,
    0x07, 0x28, 0x90, 0x1b, 0xa6, 0x0a, 0x2a, 0xee, 0x19, 0x01, 0xf4, 0x41, 0x00, 0xc3, 0x19, 0xc0,
    0xbd, 0x8d, 0x53, 0x30, 0x4e, 0x13, 0xc8, 0x98, 0x4b, 0x75, 0x1e, 0x9f, 0xc8, 0xba, 0xb0, 0x4c,
    0xcb, 0xef, 0x99, 0x64, 0xf8, 0x2c, 0x10, 0xb2, 0x35, 0x66, 0x4c, 0x66, 0x91, 0xa4, 0xa6, 0xee,
    0x5e, 0xd1, 0x6b, 0xf9, 0x7a, 0x95, 0x6e, 0x40, 0x2b, 0xa6, 0x74, 0xc3, 0xce, 0xd3, 0x65, 0x3f,
    0x58, 0xfa, 0x2e, 0xa2, 0x9e, 0x9b, 0x95, 0xb4, 0x9c, 0x54, 0x0a, 0x4b, 0xd6, 0x0c, 0x4f, 0xfb,
    0x7a, 0xd9, 0xf7, 0xe2, 0xb1, 0xc8, 0x09, 0x40, 0xc6, 0xed, 0x3f, 0x2b, 0x33, 0x9f, 0x26, 0xef,
    0x08, 0x83, 0xfa, 0xd9, 0x89, 0xdf, 0x4a, 0x15, 0xb8, 0x15, 0xb2, 0x72, 0xa0, 0xd7, 0xef, 0xb8,
};
} // namespace

SimpleCrypt::SimpleCrypt(const std::string& passphrase)
    : SimpleCrypt(passphrase, "SHA", "SHA1PRNG", "UTF8") {}

SimpleCrypt::SimpleCrypt(const std::string& passphrase, const std::string& digestName,
                         const std::string& generatorName, const std::string& charsetName) {
    // The names are checked in the order charset, digest, generator, so only the first unsupported
    // one is reported.
    try {
        // Texts are UTF-8 throughout, so the passphrase's bytes are its encoding.
        if (charsetName != "UTF8" && charsetName != "UTF-8") throw jsem::UnsupportedEncoding(charsetName);
        if (digestName != "SHA" && digestName != "SHA-1" && digestName != "SHA1")
            throw jsem::UnsupportedOperation(digestName + " MessageDigest not available");
        if (generatorName != "SHA1PRNG")
            throw jsem::UnsupportedOperation(generatorName + " SecureRandom not available");
        const auto digest = jsem::Sha1Prng::sha1(passphrase);
        // The generator becomes a member only after it is seeded: a failure on the way leaves
        // securerandom null, which generator() detects, and not an unseeded generator.
        auto generator = std::make_unique<jsem::Sha1Prng>();
        generator->setSeed(digest.data(), digest.size());
        securerandom = std::move(generator);
    } catch (const jsem::Failure& failure) {
        reportFailure(failure);
    }
}

jsem::Sha1Prng& SimpleCrypt::generator() {
    // Reached when the constructor reported a failure and returned normally; the error surfaces
    // here, at the first use of the cipher.
    if (!securerandom) throw jsem::NullReference("the cipher has no keystream generator");
    return *securerandom;
}

void SimpleCrypt::convert(std::vector<uint8_t>& bytes) {
    convert(bytes.data(), bytes.size());
}

void SimpleCrypt::convert(std::vector<uint8_t>& bytes, int32_t offset, int32_t length) {
    // Tested before the buffer is made, because a negative length cast to size_t would become a
    // huge size. No keystream is drawn in this case.
    if (length < 0) throw jsem::NegativeSize("length = " + std::to_string(length));
    std::vector<uint8_t> k(static_cast<size_t>(length));
    generator().nextBytes(k.data(), k.size());
    // The keystream has already moved here: offset 8 and length 4 on 10 bytes fail since 12 > 10,
    // yet 4 bytes are used up. The sum is taken in size_t so that two large 32-bit values can't
    // overflow.
    if (offset < 0 || static_cast<size_t>(offset) + static_cast<size_t>(length) > bytes.size())
        throw jsem::IndexError("range " + std::to_string(offset) + " + " + std::to_string(length) +
                               " out of bounds for length " + std::to_string(bytes.size()));
    for (int32_t i = 0; i < length; ++i)
        bytes[static_cast<size_t>(offset + i)] ^= k[static_cast<size_t>(i)];
}

void SimpleCrypt::convert(uint8_t* data, size_t n) {
    jsem::Sha1Prng& g = generator();
    // A fixed buffer keeps memory use constant for any n: 10000 bytes are converted as 4096, 4096
    // and 1808. For n = 0 nothing is drawn, but a missing generator still raises.
    uint8_t k[4096];
    while (n > 0) {
        const size_t take = std::min(n, sizeof k);
        g.nextBytes(k, take);
        for (size_t i = 0; i < take; ++i)
            data[i] ^= k[i];
        data += take;
        n -= take;
    }
}

void SimpleCrypt::discard(uint64_t n) {
    jsem::Sha1Prng& g = generator();
    uint8_t k[4096];
    while (n > 0) {
        // The minimum is taken in 64 bits and narrowed afterwards, when it is at most 4096, so a
        // large n isn't cut off where size_t is smaller.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(n, sizeof k));
        g.nextBytes(k, take);
        n -= take;
    }
}

void SimpleCrypt::dump(const std::vector<uint8_t>& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    // Three characters per byte and one line break per full sixteen: 256 bytes need 768 + 16 =
    // 784.
    text.reserve(bytes.size() * 3 + bytes.size() / 16);
    for (size_t i = 0; i < bytes.size(); ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
        text += ' ';
        // Breaks follow the indexes 15, 31 and so on; a last row of fewer than sixteen bytes ends
        // without one.
        if (i % 16 == 15) text += '\n';
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int SimpleCrypt::main(const std::vector<std::string>&) {
    return selfTest(kExpected);
}

int SimpleCrypt::selfTest(const std::array<uint8_t, 256>& expected) {
    bool mismatch = false;
    SimpleCrypt cipher(SAMPLE_PASSPHRASE);
    std::vector<uint8_t> data(256);
    for (int i = 0; i < 256; ++i)
        data[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    std::fputs("Plain text:\n", stdout);
    dump(data);
    cipher.convert(data);
    for (int i = 0; i < 256; ++i) {
        if (data[static_cast<size_t>(i)] != expected[static_cast<size_t>(i)]) {
            // A difference is printed and remembered, not raised, so all differing positions and
            // the later dumps still appear.
            std::printf("\nVerify Error in encryption:%d\n", i);
            mismatch = true;
        }
    }
    std::fputs("Encrypted text:\n", stdout);
    dump(data);
    // The first cipher has already drawn 256 bytes, so deciphering needs a new one that starts at
    // the beginning of the keystream.
    SimpleCrypt second(SAMPLE_PASSPHRASE);
    second.convert(data);
    for (int i = 0; i < 256; ++i) {
        // Compared with the index and not with the table: a wrong table alone causes encryption
        // errors but no decryption errors.
        if (data[static_cast<size_t>(i)] != i) {
            std::printf("\nVerify Error in decryption:%d\n", i);
            mismatch = true;
        }
    }
    std::fputs("Decrypted text:\n", stdout);
    dump(data);
    std::fflush(stdout);
    return mismatch ? 1 : 0;
}

std::string samplePassphrase() {
    const char* setting = std::getenv("SCRYPT_SAMPLE_PASSPHRASE");
    // selfTest doesn't use this setting, because its table holds for the built-in passphrase only.
    return setting != nullptr ? std::string(setting) : std::string(SimpleCrypt::SAMPLE_PASSPHRASE);
}

void reportFailure(const std::exception& failure) {
    std::string report;
    if (auto f = dynamic_cast<const jsem::Failure*>(&failure))
        report = f->stackTraceText();
    else
        report = std::string(failure.what()) + "\n";
    // Standard output is flushed first so that earlier output comes before the report when both go
    // to the same place.
    std::fflush(stdout);
    std::fwrite(report.data(), 1, report.size(), stderr);
    std::fflush(stderr);
}

} // namespace scrypt

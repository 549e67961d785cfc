// The keystream cipher of the file encryption tool: the passphrase's UTF-8
// bytes are digested with SHA-1, the digest seeds a SHA1PRNG generator, and
// its bytes are XORed into the data, so one operation both enciphers and
// deciphers. The keystream is continuous: data may be converted in pieces of
// any size. Enciphered data has no header, salt or integrity check.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jsem/Sha1Prng.hpp"

namespace scrypt {

class SimpleCrypt {
public:
    explicit SimpleCrypt(const std::string& passphrase);
    virtual ~SimpleCrypt() = default;

    // In place. A range outside the array is an index failure, raised after
    // the keystream has moved on by length bytes.
    void convert(std::vector<uint8_t>& bytes);
    void convert(std::vector<uint8_t>& bytes, int32_t offset, int32_t length);
    // The n bytes at data, in place.
    void convert(uint8_t* data, size_t n);
    // Draws n keystream bytes and drops them.
    void discard(uint64_t n);

    // Two lower-case hexadecimal digits and a blank per byte, a line break
    // after every sixteenth, on standard output.
    static void dump(const std::vector<uint8_t>& bytes);
    // The self-test against the stored known-answer table; the status is 1
    // when any byte differs.
    static int main(const std::vector<std::string>& args);
    // The self-test against the given table of the bytes 0 to 255 enciphered
    // with the sample passphrase.
    static int selfTest(const std::array<uint8_t, 256>& expected);

    // The passphrase of the self-test's table.
    static constexpr const char* SAMPLE_PASSPHRASE = "Blue Harbor.";

protected:
    // The platform's services by name: a missing one leaves a cipher without
    // a generator (reported on standard error), which refuses to convert.
    SimpleCrypt(const std::string& passphrase, const std::string& digestName,
                const std::string& generatorName, const std::string& charsetName);

private:
    jsem::Sha1Prng& generator();

    std::unique_ptr<jsem::Sha1Prng> securerandom;
};

// The demonstrations' passphrase: the setting SCRYPT_SAMPLE_PASSPHRASE, or the
// sample passphrase when it is unset.
std::string samplePassphrase();
// A failure's report (kind, message and call frames) on standard error.
void reportFailure(const std::exception& failure);

} // namespace scrypt

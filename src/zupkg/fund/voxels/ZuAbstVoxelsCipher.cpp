// The ciphered file operations of ZuAbstVoxels.
//
// Layers as in the other file operations: each is an object the operation
// owns, closed innermost first on the way out normally; on a failure the
// destructors drop them quietly and the enciphering layer writes no last
// block, so a broken write never ends in a file that deciphers cleanly.
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "jsem/BufferedStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/ReplacingFile.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"
#include "zupkg/fund/voxels/ZuCipherStream.hpp"

namespace zupkg::fund::voxels {

namespace {

// The toolkit's own pass phrase, used when the setting is absent.
const char* const kDefaultPassphrase = "(R)KOSWAND@QF47";

// The per-position terms of the default key: a sine of the position,
// rounded half up. Fixed for good: every ciphered file written with the
// default key depends on them.
constexpr int kTerms[16] = {4, 6, 7, 7, 6, 4, 1, -1, -4, -6, -7, -7, -6, -4, -1, 1};

size_t bufferSize() {
    return static_cast<size_t>(ZuAbstVoxels::streamBufferSize());
}

} // namespace

std::vector<uint8_t> ZuAbstVoxels::defaultPasswd() {
    const char* setting = std::getenv(CIPHER_PASSPHRASE_VARIABLE.c_str());
    std::string phrase = setting != nullptr ? setting : kDefaultPassphrase;
    std::vector<uint8_t> key(16);
    for (size_t i = 0; i < key.size(); ++i) {
        int v = kTerms[i];
        // Each phrase byte counts as a signed byte.
        if (i < phrase.size()) v += static_cast<int8_t>(static_cast<uint8_t>(phrase[i]));
        key[i] = static_cast<uint8_t>(v & 0xff);
    }
    // The phrase is not kept beyond this call.
    std::fill(phrase.begin(), phrase.end(), '\0');
    return key;
}

int32_t ZuAbstVoxels::readGZippedCipheredVoxels(jsem::InputStream& in, const std::vector<uint8_t>& key) {
    jsem::BufferedInputStream buffered(
        std::make_unique<ZuCipherInputStream>(std::make_unique<jsem::BorrowedInputStream>(in), key),
        bufferSize());
    int32_t result = readGZippedVoxels(static_cast<jsem::InputStream&>(buffered));
    buffered.close();
    in.close();
    return result;
}

int32_t ZuAbstVoxels::readGZippedCipheredVoxels(const Path& path, const std::vector<uint8_t>& key) {
    ZuCipherKey::check(key);
    const bool standard = !path || *path == STDIN;
    return jsem::namingOutOfMemory(standard ? std::string("standard input") : *path, [&] {
        std::unique_ptr<jsem::InputStream> source =
            standard ? jsem::standardInput() : jsem::FileInputStream::open(*path);
        jsem::BufferedInputStream buffered(std::move(source), bufferSize());
        int32_t result = readGZippedCipheredVoxels(static_cast<jsem::InputStream&>(buffered), key);
        buffered.close();
        return result;
    });
}

int32_t ZuAbstVoxels::readVoxelss(const Path& path) {
    return readGZippedCipheredVoxels(path, defaultPasswd());
}

int32_t ZuAbstVoxels::writeGZippedCipheredVoxels(jsem::OutputStream& out,
                                                 const std::vector<uint8_t>& key) const {
    // The enciphering layer is not owned by the buffer above it: a write that
    // fails must not write the last block as if the data were complete.
    ZuCipherOutputStream cipher(std::make_unique<jsem::BorrowedOutputStream>(out), key);
    jsem::BufferedOutputStream buffered(std::make_unique<jsem::BorrowedOutputStream>(cipher), bufferSize());
    int32_t result = writeGZippedVoxels(static_cast<jsem::OutputStream&>(buffered));
    buffered.close();
    cipher.close();
    out.close();
    return result;
}

int32_t ZuAbstVoxels::writeGZippedCipheredVoxels(const Path& path, const std::vector<uint8_t>& key) const {
    ZuCipherKey::check(key);
    std::unique_ptr<jsem::OutputStream> target = !path || *path == STDOUT
                                                     ? jsem::standardOutputStream()
                                                     : jsem::ReplacingFileOutputStream::create(*path);
    jsem::BufferedOutputStream buffered(std::move(target), bufferSize());
    int32_t result = writeGZippedCipheredVoxels(static_cast<jsem::OutputStream&>(buffered), key);
    buffered.close();
    return result;
}

int32_t ZuAbstVoxels::writeVoxelss(const Path& path) const {
    return writeGZippedCipheredVoxels(path, defaultPasswd());
}

} // namespace zupkg::fund::voxels

// The file and stream operations of ZuAbstVoxels.
//
// Each operation builds its layers as objects it owns, so that every layer
// is closed however the operation ends. On the way out normally the layers
// are closed innermost first with close(), which raises flush and close
// failures; when a failure is already on its way the destructors close them
// quietly, and the first failure is the one that reaches the caller. A
// caller's stream is seen through a borrowing layer, which leaves it open,
// and is closed explicitly only after a normal return.
#include <memory>

#include "jsem/BufferedStream.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Gzip.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Regex.hpp"
#include "jsem/ReplacingFile.hpp"
#include "zupkg/fund/voxels/ZuAbstVoxels.hpp"

namespace zupkg::fund::voxels {

namespace {

std::unique_ptr<jsem::InputStream> openForReading(const std::string& path) {
    return jsem::FileInputStream::open(path);
}

// The old file stays until the new one is complete.
std::unique_ptr<jsem::OutputStream> openForWriting(const std::string& path) {
    return jsem::ReplacingFileOutputStream::create(path);
}

size_t bufferSize() {
    return static_cast<size_t>(ZuAbstVoxels::streamBufferSize());
}

} // namespace

bool ZuAbstVoxels::isGZippedPath(const Path& path) {
    static const std::shared_ptr<const jsem::Regex> pattern = jsem::Regex::compile("(?i).*\\.gz");
    return path && pattern->matches(*path);
}

// --- reading ---

int32_t ZuAbstVoxels::readVoxels(jsem::InputStream& in) {
    jsem::DataInputStream data(std::make_unique<jsem::BorrowedInputStream>(in));
    int32_t result = readVoxelsBase(data);
    data.close();
    in.close();
    return result;
}

int32_t ZuAbstVoxels::readGZippedVoxels(jsem::InputStream& in) {
    jsem::BufferedInputStream buffered(
        std::make_unique<jsem::GzipInputStream>(std::make_unique<jsem::BorrowedInputStream>(in)),
        bufferSize());
    int32_t result = readVoxels(static_cast<jsem::InputStream&>(buffered));
    buffered.close();
    in.close();
    return result;
}

int32_t ZuAbstVoxels::readGZippedVoxels(jsem::GzipInputStream& gz) {
    return readVoxels(static_cast<jsem::InputStream&>(gz));
}

int32_t ZuAbstVoxels::readGZippedVoxels(const Path& path) {
    if (!path) throw jsem::NullReference("no path");
    return jsem::namingOutOfMemory(*path, [&] {
        jsem::BufferedInputStream buffered(openForReading(*path), bufferSize());
        int32_t result = readGZippedVoxels(static_cast<jsem::InputStream&>(buffered));
        buffered.close();
        return result;
    });
}

int32_t ZuAbstVoxels::readNonGZippedVoxels(const Path& path) {
    const bool standard = !path || *path == STDIN;
    return jsem::namingOutOfMemory(standard ? std::string("standard input") : *path, [&] {
        std::unique_ptr<jsem::InputStream> source = standard ? jsem::standardInput() : openForReading(*path);
        jsem::BufferedInputStream buffered(std::move(source), bufferSize());
        int32_t result = readVoxels(static_cast<jsem::InputStream&>(buffered));
        buffered.close();
        return result;
    });
}

int32_t ZuAbstVoxels::readVoxels(const std::filesystem::path& file) {
    return jsem::namingOutOfMemory(file.string(), [&] {
        jsem::BufferedInputStream buffered(openForReading(file.string()), bufferSize());
        int32_t result = readVoxels(static_cast<jsem::InputStream&>(buffered));
        buffered.close();
        return result;
    });
}

int32_t ZuAbstVoxels::readVoxels(const Path& path) {
    if (isGZippedPath(path)) return readGZippedVoxels(path);
    return readNonGZippedVoxels(path);
}

// --- writing ---

int32_t ZuAbstVoxels::writeVoxels(jsem::OutputStream& out) const {
    jsem::DataOutputStream data(std::make_unique<jsem::BorrowedOutputStream>(out));
    int32_t result = writeVoxelsBase(data);
    data.close();
    out.close();
    return result;
}

int32_t ZuAbstVoxels::writeGZippedVoxels(jsem::OutputStream& out) const {
    // The compressor is not owned by the buffer above it: a write that fails
    // leaves the member unfinished instead of closing it as if complete.
    ZuGzipOutputStream gz(std::make_unique<jsem::BorrowedOutputStream>(out));
    jsem::BufferedOutputStream buffered(std::make_unique<jsem::BorrowedOutputStream>(gz), bufferSize());
    int32_t result = writeVoxels(static_cast<jsem::OutputStream&>(buffered));
    buffered.close();
    gz.close();
    out.close();
    return result;
}

int32_t ZuAbstVoxels::writeGZippedVoxels(ZuGzipOutputStream& gz) const {
    return writeVoxels(static_cast<jsem::OutputStream&>(gz));
}

int32_t ZuAbstVoxels::writeGZippedVoxels(const Path& path) const {
    if (!path) throw jsem::NullReference("no path");
    jsem::BufferedOutputStream buffered(openForWriting(*path), bufferSize());
    int32_t result = writeGZippedVoxels(static_cast<jsem::OutputStream&>(buffered));
    buffered.close();
    return result;
}

int32_t ZuAbstVoxels::writeNonGZippedVoxels(const Path& path) const {
    std::unique_ptr<jsem::OutputStream> target =
        !path || *path == STDOUT ? jsem::standardOutputStream() : openForWriting(*path);
    jsem::BufferedOutputStream buffered(std::move(target), bufferSize());
    int32_t result = writeVoxels(static_cast<jsem::OutputStream&>(buffered));
    buffered.close();
    return result;
}

int32_t ZuAbstVoxels::writeVoxels(const std::filesystem::path& file) const {
    jsem::BufferedOutputStream buffered(openForWriting(file.string()), bufferSize());
    int32_t result = writeVoxels(static_cast<jsem::OutputStream&>(buffered));
    buffered.close();
    return result;
}

int32_t ZuAbstVoxels::writeVoxels(const Path& path) const {
    if (isGZippedPath(path)) return writeGZippedVoxels(path);
    return writeNonGZippedVoxels(path);
}

} // namespace zupkg::fund::voxels

/*
 * Prepares fuzz input in the forms the targets feed to readers: a string, gzip data, a stream or a
 * scratch file. The scratch files share one folder, made on first use and kept for the life of the
 * process. A failure while preparing input aborts instead of throwing, so it can't pass for a
 * reader's clean failure.
 */
#include "FuzzSupport.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>
#include <zlib.h>

namespace fuzz {

std::string bytesOf(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

std::string gzipped(const std::string& bytes) {
    z_stream z{};
    // Adding 16 to the window bits asks zlib for a gzip header and trailer instead of the zlib
    // ones.
    if (deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // The output buffer is sized from deflateBound, so one Z_FINISH call has to reach the end of
    // the stream.
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

namespace {

// Forwards just the reads to the memory stream; any question about the length falls to the base
// class.
class UnknownLengthStream : public jsem::InputStream {
public:
    explicit UnknownLengthStream(std::string bytes) : in_(std::move(bytes)) {}
    using jsem::InputStream::read;
    size_t read(void* buf, size_t n) override { return in_.read(buf, n); }

private:
    jsem::MemoryInputStream in_;
};

const std::filesystem::path& scratchFolder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        // The process id keeps fuzzers running in parallel out of one another's files.
        std::filesystem::path dir = base / ("zu-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir;
    }();
    return folder;
}

} // namespace

std::unique_ptr<jsem::InputStream> streamOfUnknownLength(std::string bytes) {
    return std::make_unique<UnknownLengthStream>(std::move(bytes));
}

std::string scratchFolderPath() {
    return scratchFolder().string();
}

// A later call with the same name overwrites the earlier file.
std::string scratchFile(const std::string& name, const std::string& bytes) {
    std::filesystem::path path = scratchFolder() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, because buffered bytes may fail to reach the disk until then.
    if (!out) std::abort();
    return path.string();
}

} // namespace fuzz

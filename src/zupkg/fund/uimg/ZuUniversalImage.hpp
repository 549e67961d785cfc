// The universal image: one object that opens any image file the toolkit can
// read and writes an image in the format its output name selects.
//
// It wraps one concrete image (an MI, codec, BMP, PNM, PARL, CVL or EPS
// image, a named raw image, a video volume or a camera source) and forwards
// every value access to it.
//
// Reading looks at the name only for "-" (the standard input), names ending
// in "raw" (named raw files) and video; otherwise the readers are tried in a
// fixed order on the same bytes, each on the plain bytes, then through a gzip
// decoder, then through the AES decipherer of ciphered image files (gzip
// inside). Every attempt starts again from the first byte of the input: a
// file is opened anew for each attempt, and a stream (the standard input
// included) is read once into memory and replayed. A file that no reader
// takes is opened as a video or camera.
//
// Writing takes the first file-name pattern of a fixed table that matches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "jsem/Stream.hpp"
#include "zupkg/fund/pixels/ZuAbstPixels.hpp"
#include "zupkg/fund/voxels/ImageFront.hpp"
#include "zupkg/fund/voxels/ZuVoxelBuffer.hpp"

namespace zupkg::fund::uimg {

using voxels::Path;
using voxels::ZuBufferHandle;
using voxels::ZuConstVoxels;
using voxels::ZuVoxelBuffer;
using voxels::ZuVoxels;

class ZuUniversalImage : public pixels::ZuAbstPixels, public voxels::ImageFront {
public:
    // How far an attempt was once allowed to read before the next attempt
    // restarted; kept as a constant of the class. Attempts now restart at the
    // true beginning whatever they read.
    static constexpr int32_t MARK_AT_LENGTH = 1024;
    // The image types tried, numbered 0 to 6 in reading order: MI, codec,
    // BMP, PNM, PARL, CVL, EPS.
    static constexpr int32_t NUMBER_OF_IMAGE_TYPES = 7;

    // "Appropriate image classes are not found. (...)": the failure of a
    // read by name that no reader accepted.
    static const std::string NOT_FOUND_MESSAGE;

    // No image yet.
    ZuUniversalImage();
    // A new zero-filled in-memory image; ZuVoxelMakingFailureException.
    ZuUniversalImage(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth);
    // A new in-memory copy of voxels (sizes, depth, every value).
    explicit ZuUniversalImage(const ZuConstVoxels& voxels);
    // Wraps the buffer itself, not copied.
    explicit ZuUniversalImage(std::shared_ptr<ZuVoxelBuffer> buffer);
    ~ZuUniversalImage() override;

    using ZuAbstPixels::getUnsignedValue;
    using ZuAbstPixels::getValue;
    using ZuAbstPixels::readVoxels;
    using ZuAbstPixels::setValue;
    using ZuAbstPixels::writeVoxels;

    // Not supported: always fails.
    std::shared_ptr<ZuVoxels> clone() const override;
    // Not supported: ZuCannotChgDepthException "not supported".
    void chgDepth(Depth depth) override;

    Depth depth() const override;
    int32_t xsize() const override;
    int32_t ysize() const override;
    int32_t zsize() const override;
    int32_t getValue(int32_t x, int32_t y, int32_t z) const override;
    int32_t getUnsignedValue(int32_t x, int32_t y, int32_t z) const override;
    void setValue(int32_t x, int32_t y, int32_t z, int32_t value) override;

    // The wrapped image (a std::shared_ptr<ZuVoxels>), none before a read.
    ZuBufferHandle getBuffer() const override;
    // The wrapped image, or none.
    std::shared_ptr<ZuVoxels> getVoxels() const;
    // Deprecated twin of getVoxels.
    std::shared_ptr<ZuVoxels> getImage() const;
    // getVoxels, for the formats below the front end.
    std::shared_ptr<ZuVoxels> imageBehind() const override { return image; }
    // The wrapped image's memory, for bulk loops. Not for BP64D images:
    // getDoubleValue is this class's own, not the wrapped image's.
    std::optional<Direct> directVoxels() const override;
    std::optional<DirectView> directView() const override;
    // The image's, for this very class.
    std::optional<std::pair<int32_t, int32_t>> rangeAsRead(bool unsignedValues) const override;

    // Reads the named file (see the file's top comment): 1, or the I/O
    // failure NOT_FOUND_MESSAGE, whose cause is the failure of the local read
    // when that failed.
    int32_t readVoxels(const Path& path) override;
    // The local read behind readVoxels(path): 1 when a reader took the file,
    // another value when none did; failures of the named-raw and video steps
    // (and of opening the file) are raised.
    int32_t readVoxelsLocal(const Path& path);
    int32_t readVoxelsLocal(const std::string& path) { return readVoxelsLocal(Path(path)); }
    int32_t readVoxelsLocal(const char* path) { return readVoxelsLocal(Path(path)); }
    // Reads the whole stream through the readers and closes it: 1 when a
    // reader took it, else 0.
    int32_t readVoxels(jsem::InputStream& in) override;
    // Reads the file with the image readers alone: no video and no camera is
    // ever opened, whatever the name. RW_FINISHED when a reader took the
    // file, RW_UNDEF when none did; a file that cannot be opened fails as
    // its opening does.
    int32_t readImageFile(const std::string& path);
    // The reader chain on a stream with the given cipher key: 1 or 0. The
    // stream is read to its end (and not closed).
    int32_t readUniversalVoxels(jsem::InputStream& in, const std::vector<uint8_t>& key);

    // Writes the wrapped image to the named file in the format the name
    // selects: "-" or none writes it to the standard output in its own
    // format, a name ending in "raw" as a named raw file (a failure there is
    // treated and gives 0). A failure opening, writing or closing the file
    // reaches the caller as ZuExceptionWrapper around it.
    int32_t writeVoxels(const Path& path) const override;
    // Writes the wrapped image to out in the format that name selects, and
    // closes out. An unknown name is the I/O failure "Unknown Image Type : "
    // followed by the name.
    int32_t writeVoxels(jsem::OutputStream& out, const std::string& name) const;

    // Why the last read of a name took nothing, as one failure that names
    // the file: the failure of the reader that the file's first bytes, or
    // else its name, say it is for (a PNG file: the PNG decoder's), or of the
    // video reader for a video's name; otherwise that no reader takes it.
    // None after a read that took the file, and before any read.
    const std::shared_ptr<const jsem::Failure>& whyNotRead() const { return whyNotRead_; }

    // Where the reader chain takes its bytes from (defined where it is used).
    struct Source;

private:
    // The reader the file says it is for, and whether it says gzip.
    struct Named {
        int32_t type = -1;
        bool png = false;
        bool video = false;
        bool gzip = false;
        std::shared_ptr<const jsem::Failure> failure;
    };
    // What the reader chain learns of the reader the input names.
    void noteFailure(int32_t type, bool gzipAttempt, const std::exception& failure);

    int32_t readChain(Source& source, const std::vector<uint8_t>& key);
    // The chain, what its readers report kept back unless one takes the input.
    int32_t readChainExplained(Source& source, const std::vector<uint8_t>& key);
    int32_t readVoxelsByClass(int32_t type, Source& source, const std::vector<uint8_t>& key);
    // The video or camera step; a failure the grabber reports on the way is
    // kept in failure instead of being printed.
    int32_t readVideo(const std::string& name, std::shared_ptr<const jsem::Failure>& failure);
    const ZuVoxels& wrapped() const;
    ZuVoxels& wrapped();

    std::shared_ptr<ZuVoxels> image;
    Named named_;
    std::shared_ptr<const jsem::Failure> whyNotRead_;
};

} // namespace zupkg::fund::uimg

/*
 * Reads and writes voxel files whose header is the file name. Reading takes sizes, type, byte
 * order and offset from a matching name or else from the arguments, checks the total size, skips
 * the offset and fills typed storage that is wrapped into a mapped image. Writing goes the other
 * way: it builds the name, gathers offset and values in one buffer and writes that out. Both
 * directions share the size check in totalBytes and turn the bytes of a value only when the file's
 * order differs from the host's.
 */
#include "zupkg/fund/nraw/ZuNamedRaw.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/ReplacingFile.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/nraw/Help.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"
#include "zupkg/fund/voxels/ZuByteSwap.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer16.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer32.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer8.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"

namespace zupkg::fund::nraw {

namespace {

using Depth = ZuConstVoxels::Depth;
using voxels::ZuArray3;

struct PixelType {
    Depth depth;
    bool unsignedValues;
};

// The first matching row of the table decides, so a text with several type letters, such as "usb",
// counts as 8-bit. An absent text fails like an unknown one and is reported as "null".
PixelType pixelTypeOf(const std::optional<std::string>& text) {
    if (text) {
        static const struct {
            const char* pattern;
            Depth depth;
            bool unsignedValues;
        } kTypes[] = {
            {"(?i)b.*", Depth::BP8, false},    {"(?i)s.*", Depth::BP16, false},
            {"(?i)i.*", Depth::BP32, false},   {"(?i)u.*b.*", Depth::BP8, true},
            {"(?i)u.*s.*", Depth::BP16, true}, {"(?i)u.*i.*", Depth::BP32, true},
        };
        for (const auto& t : kTypes)
            if (jsem::regexMatches(t.pattern, *text)) return {t.depth, t.unsignedValues};
    }
    throw jsem::IOError("unknown pixel type : " + text.value_or("null"));
}

std::endian byteOrderOf(const std::optional<std::string>& text) {
    if (text) {
        if (jsem::regexMatches("(?i)b.*", *text)) return std::endian::big;
        if (jsem::regexMatches("(?i)l.*", *text)) return std::endian::little;
    }
    throw jsem::IOError("unknown byte-order type : " + text.value_or("null"));
}

// Every depth other than BP8 and BP16 counts as 4 bytes, so callers must rule out other depths
// first: pixelTypeOf yields only the three, and writeRaw refuses the rest.
int32_t widthOf(Depth d) {
    return d == Depth::BP8 ? 1 : d == Depth::BP16 ? 2 : 4;
}

// offset + x * y * z * width in 64 bits; negative or beyond what the voxel
// model holds is an InvalidArgument.
int64_t totalBytes(int32_t x, int32_t y, int32_t z, int32_t width, int32_t offset) {
    if (x < 0 || y < 0 || z < 0 || offset < 0)
        throw jsem::InvalidArgument("negative size or offset: " + std::to_string(x) + " x " +
                                    std::to_string(y) + " x " + std::to_string(z) + ", offset " +
                                    std::to_string(offset));
    int64_t data = 0, total = 0;
    // The chain stops at the first overflow, so data is compared with the limit only when it is
    // exact. The limit applies to the values alone; the offset only has to fit into the 64-bit
    // sum. For 512 x 512 x 100 values of 2 bytes and offset 16, data is 52428800 and total
    // 52428816.
    if (__builtin_mul_overflow(int64_t{x}, int64_t{y}, &data) ||
        __builtin_mul_overflow(data, int64_t{z}, &data) ||
        __builtin_mul_overflow(data, int64_t{width}, &data) ||
        __builtin_add_overflow(data, int64_t{offset}, &total) || data > voxels::ZuArrayLimit::maxBytes())
        throw jsem::InvalidArgument("raw data of " + std::to_string(x) + " x " + std::to_string(y) + " x " +
                                    std::to_string(z) + " values of " + std::to_string(width) +
                                    " bytes exceeds the limit of " +
                                    std::to_string(voxels::ZuArrayLimit::maxBytes()) + " bytes");
    return total;
}

template <class T, class Storage>
std::shared_ptr<ZuVoxels> readValues(jsem::InputStream& in, const std::string& name, int32_t x, int32_t y,
                                     int32_t z, std::endian order) {
    // When the length is unknown, readRaw could not compare it with the wanted total beforehand,
    // and a short file shows only as a read of 0 bytes in the loop below.
    const bool lengthKnown = in.remainingBytes().has_value();
    // Each stretch is turned while it is still in the core's own cache.
    constexpr size_t kStretch = voxels::kTurnStretchBytes;
    // Single bytes have no order, and values already in the host's order stay as read.
    const bool swap = sizeof(T) > 1 && order != std::endian::native;
    int64_t got = 0;
    auto values = ZuArray3<T>::readInSteps(x, y, z, lengthKnown, [&](T* at, int64_t n) {
        char* p = reinterpret_cast<char*>(at);
        const size_t bytes = static_cast<size_t>(n) * sizeof(T);
        for (size_t done = 0; done < bytes;) {
            // kStretch has to be a multiple of sizeof(T): otherwise a value would lie across two
            // stretches and its bytes would be turned in two separate parts.
            const size_t stretch = std::min(kStretch, bytes - done);
            for (size_t filled = 0; filled < stretch;) {
                // One read may deliver less than asked for, so the stretch is filled in a loop
                // before its values are turned.
                size_t k = in.read(p + done + filled, stretch - filled);
                if (k == 0)
                    throw jsem::EndOfFile(
                        name + ": " + std::to_string(int64_t{x} * y * z * static_cast<int64_t>(sizeof(T))) +
                        " bytes of values wanted, the file ends after " +
                        std::to_string(got + static_cast<int64_t>(done + filled)));
                filled += k;
            }
            if (swap) voxels::reverseValueBytes(p + done, stretch / sizeof(T), sizeof(T));
            done += stretch;
        }
        // Counts the bytes of finished steps; the end-of-file message adds the part of the current
        // step.
        got += static_cast<int64_t>(bytes);
    });
    auto storage =
        std::make_shared<voxels::ZuMemoryVoxelBufferm>(std::make_shared<Storage>(std::move(values)));
    return std::make_shared<mi::ZuMappedImage>(std::move(storage));
}

template <class T> void putValues(const ZuConstVoxels& image, char* out, std::endian order) {
    const int32_t xs = image.xsize(), ys = image.ysize(), zs = image.zsize();
    auto direct = image.directVoxels();
    size_t i = 0;
    // The block copy needs the image's own depth and rows without gaps between them. Any other
    // layout goes value by value through getValue, in the same order: x fastest, then y, then z.
    if (direct && direct->depth == image.depth() && direct->rowLength == xs) {
        // Values of this width lie in one block already.
        std::memcpy(out, direct->data, static_cast<size_t>(int64_t{xs} * ys * zs) * sizeof(T));
        i = static_cast<size_t>(int64_t{xs} * ys * zs);
    } else {
        for (int32_t k = 0; k < zs; ++k)
            for (int32_t j = 0; j < ys; ++j)
                for (int32_t h = 0; h < xs; ++h) {
                    // Going through the unsigned type keeps the low bits whatever the sign: for 8
                    // bits, 200 becomes the byte 0xC8, held in T as -56.
                    T v = static_cast<T>(static_cast<std::make_unsigned_t<T>>(image.getValue(h, j, k)));
                    // Copied bytewise because out starts after an arbitrary offset and need not be
                    // aligned for T.
                    std::memcpy(out + sizeof(T) * i++, &v, sizeof v);
                }
    }
    // Both branches leave the number of values in i, so one pass over the buffer turns them all.
    if (sizeof(T) > 1 && order != std::endian::native) voxels::reverseValueBytes(out, i, sizeof(T));
}

} // namespace

ZuNamedRaw::Matcher::Matcher(std::string name)
    : pattern_(jsem::Regex::compile(fileNamePattern)), name_(std::move(name)) {}

// Fills match_, which group() then reads together with name_; call this first and use the groups
// only after true.
bool ZuNamedRaw::Matcher::matches() {
    return pattern_->matches(name_, match_);
}

std::string ZuNamedRaw::Matcher::group(int g) const {
    return std::string(match_.group(name_, g));
}

bool ZuNamedRaw::checkFileName(const std::string& name) {
    return getMatcher(name).matches();
}

ZuNamedRaw::Matcher ZuNamedRaw::getMatcher(const std::string& name) {
    return Matcher(name);
}

// A name that does not match leaves the type empty, so the call ends in the IOError from
// pixelTypeOf instead of giving an image of size zero.
std::shared_ptr<ZuVoxels> ZuNamedRaw::readRaw(const std::string& fileName) {
    return readRaw(fileName, 0, 0, 0, std::nullopt, std::nullopt, 0);
}

std::shared_ptr<ZuVoxels> ZuNamedRaw::readRaw(const std::string& fileName, int32_t xsize, int32_t ysize,
                                              int32_t zsize, const std::optional<std::string>& pixelType,
                                              const std::optional<std::string>& byteOrder, int32_t offset) {
    std::optional<std::string> type = pixelType, order = byteOrder;
    Matcher m = getMatcher(fileName);
    if (m.matches()) {
        xsize = jsem::parseIntOrThrow(m.group(1));
        ysize = jsem::parseIntOrThrow(m.group(2));
        zsize = jsem::parseIntOrThrow(m.group(3));
        type = m.group(4);
        order = m.group(5);
        offset = jsem::parseIntOrThrow(m.group(6));
    }
    const PixelType pt = pixelTypeOf(type);
    const std::endian bo = byteOrderOf(order);
    const int32_t width = widthOf(pt.depth);
    const int64_t total = totalBytes(xsize, ysize, zsize, width, offset);

    return jsem::namingOutOfMemory(fileName, [&] {
        auto file = jsem::FileInputStream::open(fileName);
        // Finds a short file before storage for the values is allocated. This works only when the
        // stream knows its length; otherwise the checks on skip and read catch the shortage.
        if (auto left = file->remainingBytes(); left && *left < static_cast<uint64_t>(total))
            throw jsem::EndOfFile(fileName + ": " + std::to_string(total) + " bytes wanted (offset " +
                                  std::to_string(offset) + " and values), the file holds " +
                                  std::to_string(*left));
        if (file->skip(static_cast<uint64_t>(offset)) < static_cast<uint64_t>(offset))
            throw jsem::EndOfFile(fileName + ": the file ends inside the offset of " +
                                  std::to_string(offset) + " bytes");

        std::shared_ptr<ZuVoxels> image;
        // With a size of 0 there is nothing to read, but the image still gets its sizes and depth,
        // for example 0 x 512 x 100. The product cannot overflow here, since totalBytes has
        // checked it.
        if (int64_t{xsize} * ysize * zsize == 0) {
            auto empty = std::make_shared<mi::ZuMappedImage>();
            empty->makeVoxels(xsize, ysize, zsize, pt.depth);
            image = empty;
        } else if (pt.depth == Depth::BP8) {
            image =
                readValues<int8_t, voxels::ZuMemoryVoxelBuffer8>(*file, fileName, xsize, ysize, zsize, bo);
        } else if (pt.depth == Depth::BP16) {
            image =
                readValues<int16_t, voxels::ZuMemoryVoxelBuffer16>(*file, fileName, xsize, ysize, zsize, bo);
        } else {
            image =
                readValues<int32_t, voxels::ZuMemoryVoxelBuffer32>(*file, fileName, xsize, ysize, zsize, bo);
        }
        file->close();
        return image;
    });
}

void ZuNamedRaw::writeRaw(const ZuConstVoxels& image, const std::string& prefix) {
    writeRaw(image, prefix, false, std::endian::big, 0);
}

void ZuNamedRaw::writeRaw(const ZuConstVoxels& image, const std::string& prefix, bool unsignedValues,
                          std::optional<std::endian> byteOrder, int32_t offset) {
    const int32_t xs = image.xsize(), ys = image.ysize(), zs = image.zsize();
    const Depth d = image.depth();
    const char* letter = d == Depth::BP8 ? "B" : d == Depth::BP16 ? "S" : d == Depth::BP32 ? "I" : nullptr;
    // The format has no 1-bit type: such a file could not be read back.
    if (letter == nullptr)
        throw voxels::ZuUnknownDepthSpecifiedException("invalid depth : " + voxels::toString(d));
    // Settled once, so that the letter in the name and the order of the bytes agree.
    const std::endian order = byteOrder.value_or(std::endian::native);
    const int64_t total = totalBytes(xs, ys, zs, widthOf(d), offset);
    // The prefix "ct" with 512 x 512 x 100 BP16 values, unsigned, little-endian and offset 0 gives
    // ct_512_512_100_US_L_0.raw. The capitals are fine for reading, as the pattern ignores case.
    // unsignedValues changes only the name, not the bytes written.
    const std::string name = prefix + "_" + std::to_string(xs) + "_" + std::to_string(ys) + "_" +
                             std::to_string(zs) + "_" + (unsignedValues ? "U" : "") + letter +
                             (order == std::endian::big ? "_B" : "_L") + "_" + std::to_string(offset) + "." +
                             FILENAME_EXTENTION;

    // The whole file in one buffer, written with one write.
    auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(total > 0 ? total : 1));
    // The buffer comes uninitialized, so the offset area has to be cleared or stray memory would
    // end up in the file.
    std::memset(buffer.get(), 0, static_cast<size_t>(offset));
    char* values = buffer.get() + offset;
    if (int64_t{xs} * ys * zs > 0) {
        if (d == Depth::BP8)
            putValues<int8_t>(image, values, order);
        else if (d == Depth::BP16)
            putValues<int16_t>(image, values, order);
        else
            putValues<int32_t>(image, values, order);
    }
    // Opened only after the buffer is complete, so a failure while collecting the values happens
    // before any file is touched.
    auto file = jsem::ReplacingFileOutputStream::create(name);
    file->write(buffer.get(), static_cast<size_t>(total));
    file->close();
}

// The arguments stay behind in Help's process-wide fields and affect later calls of
// Help::message() and Help::it().
std::string ZuNamedRaw::helpMessage(int32_t indexOfBaseItem, const std::string& indent) {
    return Help::message(indexOfBaseItem, indent);
}

} // namespace zupkg::fund::nraw

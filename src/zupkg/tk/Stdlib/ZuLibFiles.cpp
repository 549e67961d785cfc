// The file family of ZuLib: whole texts, the named-raw forwards, the DICOM
// directory check, animated GIFs and image directories of PNM slices.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "codec/ImageCodec.hpp"
#include "jsem/Arith.hpp"
#include "jsem/BufferedStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Format.hpp"
#include "jsem/ReplacingFile.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/io/ZuIOException.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/nraw/ZuNamedRaw.hpp"
#include "zupkg/fund/pnm/ZuPnm.hpp"
#include "zupkg/fund/voxels/ZuVoxelMacro.hpp"
#include "zupkg/tk/Stdlib/ZuLib.hpp"

namespace zupkg::tk::Stdlib {

using fund::mi::ZuMappedImage;
using fund::voxels::Path;
using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuVoxelMacro;
using fund::voxels::ZuVoxels;
using Depth = ZuConstVoxels::Depth;

namespace {

// Block counts given to readString and readFile are multiples of this, so 3 blocks ask for at most
// 300 characters.
constexpr size_t kBlockChars = 100;
// 1 << 20 is 1048576 bytes, used for the GIF and slice files, which are produced in many small
// writes.
constexpr size_t kFileBuffer = 1 << 20;

bool isStandardPath(const Path& path) {
    // The absent path is tested first, so *path is not evaluated without a value. A file really
    // named "-" has to be given as "./-".
    return !path || *path == "-";
}

std::string textOf(std::unique_ptr<jsem::InputStream> in, int32_t blocks,
                   std::string (*read)(jsem::Reader&, int32_t)) {
    // The reader takes over the stream, so the caller's pointer is empty afterwards and the stream
    // ends with this call. `read` is a plain function pointer, which works because readString is a
    // static member.
    jsem::BufferedReader reader(std::make_unique<jsem::InputStreamReader>(std::move(in)));
    std::string text = read(reader, blocks);
    reader.close();
    return text;
}

// The colour of a frame pixel from a packed colour (red in bits 0-7), in
// the codec's packing (red in bits 16-23), by frame type.
uint32_t framePixel(int32_t c, int32_t imageType) {
    const uint32_t u = static_cast<uint32_t>(c);
    // Red and blue change places while green and the top byte stay: 0x00302010, with red 0x10 and
    // blue 0x30, becomes 0x00102030.
    const uint32_t argb = ((u >> 16) & 0xFFu) | (u & 0xFF00u) | ((u & 0xFFu) << 16) | (u & 0xFF000000u);
    if (imageType == 10) {
        // A grey frame keeps the colour's luminance.
        const uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
        // The weights add up to 1000 and the 500 rounds to the nearest value, so the result stays
        // within 255. Pure red gives (76245 + 500) / 1000 = 76.
        const uint32_t grey = (299 * r + 587 * g + 114 * b + 500) / 1000;
        // The multiplication repeats the grey byte in all three colour bytes: 76, or 0x4C, becomes
        // 0xFF4C4C4C.
        return 0xFF000000u | grey * 0x010101u;
    }
    if (imageType == 2 || imageType == 6) return argb | 0xFF000000u;
    return argb;
}

void checkImageType(int32_t imageType) {
    // Both writeAnimationGif forms call this before they produce output, so an unknown type fails
    // before a file is created or a byte reaches the stream.
    switch (imageType) {
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 10:
        return;
    default:
        throw fund::io::ZuIOException("Unknown image type for an animated GIF : " +
                                      std::to_string(imageType));
    }
}

void writeGif(const ZuConstVoxels& voxels, int32_t delayTime, int32_t loopCount, int32_t imageType,
              jsem::OutputStream& out) {
    const int32_t xs = voxels.xsize(), ys = voxels.ysize(), zs = voxels.zsize();
    // The writer's callback holds `out` by reference, so the writer must not outlive the stream;
    // here it ends with the function.
    codec::GifAnimationWriter writer(xs, ys, [&out](const char* bytes, size_t n) { out.write(bytes, n); });
    codec::RgbImage frame;
    frame.width = xs;
    frame.height = ys;
    // The product is formed in size_t, as width times height may exceed 32 bits. The one frame is
    // reused for the slices, and each pass overwrites all of its pixels.
    frame.pixels.resize(static_cast<size_t>(xs) * static_cast<size_t>(ys));
    for (int32_t z = 0; z < zs; ++z) {
        // Pixels run row by row with x fastest, the order in which the index i counts.
        size_t i = 0;
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                frame.pixels[i++] = framePixel(voxels.getValue(x, y, z), imageType);
        writer.addFrame(frame, delayTime, loopCount);
    }
    // finish() comes once, after the last frame. The stream is neither flushed nor closed here, as
    // that differs between the two callers.
    writer.finish();
}

// The error number is passed by value, so the string building here cannot change it before
// strerror reads it. The system's text becomes the cause of the exception thrown.
[[noreturn]] void directoryFailure(const std::string& directory, int error) {
    throw jsem::IOError("ディレクトリ「" + directory + "」を生成できませんでした",
                        std::make_shared<jsem::IOError>(directory + " (" + std::strerror(error) + ")"));
}

} // namespace

// --- texts ---

std::string ZuLib::readString(jsem::Reader& reader, int32_t blocks) {
    std::string text;
    // Reading stops after `blocks` reads or at the first one that delivers nothing. A short read
    // counts as a full block, so the limit is an upper bound, and a count of zero or less gives an
    // empty text.
    for (int32_t i = 0; i < blocks; ++i)
        if (reader.read(text, kBlockChars) == 0) break;
    return text;
}

std::string ZuLib::readFile(std::unique_ptr<jsem::InputStream> stream) {
    // The check has to come before the move into the reader, which expects a real stream.
    if (!stream) throw jsem::NullReference("readFile: no stream");
    return textOf(std::move(stream), INT_MAX, &ZuLib::readString);
}

std::string ZuLib::readFile(const Path& path) {
    // INT_MAX blocks serve as "no limit": in practice the end of the input stops the loop first.
    return readFile(path, INT_MAX);
}

std::string ZuLib::readFile(const Path& path, int32_t blocks) {
    std::unique_ptr<jsem::InputStream> in;
    if (isStandardPath(path))
        in = jsem::standardInput();
    else
        in = jsem::FileInputStream::open(*path);
    return textOf(std::move(in), blocks, &ZuLib::readString);
}

void ZuLib::printFile(const Path& path, const std::optional<std::string>& text) {
    // An absent text is written as the four letters null, while an empty text writes nothing. The
    // view points into the caller's string and copies nothing.
    const std::string_view bytes = text ? std::string_view(*text) : std::string_view("null");
    if (isStandardPath(path)) {
        // Closing the standard output would end every later print of the
        // process: it is only flushed.
        jsem::BufferedOutputStream out(std::make_unique<jsem::FdOutputStream>(1, false, "standard output"));
        out.write(bytes);
        out.flush();
        return;
    }
    jsem::BufferedOutputStream out(jsem::ReplacingFileOutputStream::create(*path));
    out.write(bytes);
    out.close();
}

// --- named raw ---

std::shared_ptr<ZuVoxels> ZuLib::readRaw(const std::string& path) {
    // Zero sizes and absent types mean that the caller gives no layout; the other overload passes
    // on explicit ones.
    return fund::nraw::ZuNamedRaw::readRaw(path, 0, 0, 0, std::nullopt, std::nullopt, 0);
}

std::shared_ptr<ZuVoxels> ZuLib::readRaw(const std::string& path, int32_t xsize, int32_t ysize, int32_t zsize,
                                         const std::optional<std::string>& pixelType,
                                         const std::optional<std::string>& byteOrder, int32_t offset) {
    return fund::nraw::ZuNamedRaw::readRaw(path, xsize, ysize, zsize, pixelType, byteOrder, offset);
}

void ZuLib::writeRaw(const ZuConstVoxels& voxels, const std::string& prefix, bool unsignedValues,
                     std::optional<std::endian> byteOrder, int32_t offset) {
    fund::nraw::ZuNamedRaw::writeRaw(voxels, prefix, unsignedValues, byteOrder, offset);
}

// --- DICOM directory ---

std::shared_ptr<ZuVoxels> ZuLib::readDicom(const std::string& directory, const std::string& second) {
    struct stat st;
    // c_str() ends at the first NUL, so a name containing one would have its shortened form
    // tested; it is refused first. stat follows symbolic links, so a link to a directory is
    // accepted.
    if (directory.find('\0') != std::string::npos || ::stat(directory.c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode))
        throw fund::io::ZuIOException(directory + "がディレクトリではありません");
    fund::debug::ZuDebug::println(directory + " " + second);
    return nullptr;
}

// --- animated GIF ---

void ZuLib::writeAnimationGif(const ZuConstVoxels& voxels, int32_t delayTime, int32_t loopCount,
                              int32_t imageType, const std::string& path) {
    checkImageType(imageType);
    // The type has been checked by now, so a bad one does not touch the target path.
    jsem::BufferedOutputStream out(jsem::ReplacingFileOutputStream::create(path), kFileBuffer);
    writeGif(voxels, delayTime, loopCount, imageType, out);
    out.close();
}

void ZuLib::writeAnimationGif(const ZuConstVoxels& voxels, int32_t delayTime, int32_t loopCount,
                              int32_t imageType, jsem::OutputStream& out) {
    checkImageType(imageType);
    writeGif(voxels, delayTime, loopCount, imageType, out);
    // The stream belongs to the caller, so it is flushed and left open, unlike the file in the
    // path form, which is closed.
    out.flush();
}

// --- image directories ---

void ZuLib::writeVoxelsIntoDirectory(const ZuConstVoxels& voxels, const std::string& directory) {
    // The system calls below would see only the part before the NUL and could create a different
    // directory from the one named.
    if (directory.find('\0') != std::string::npos) directoryFailure(directory, EINVAL);
    struct stat st;
    // lstat does not follow links, so even a link that points nowhere counts as existing. If
    // something appears between this test and mkdir, mkdir fails itself and its error is reported.
    if (::lstat(directory.c_str(), &st) == 0)
        throw jsem::IOError("ディレクトリ「" + directory + "」が既に存在します");
    // The last level only: a missing parent is a failure, not a new tree.
    if (::mkdir(directory.c_str(), 0777) != 0) directoryFailure(directory, errno);

    // The z size first: an in-memory volume of no slice has no rows to tell its other sizes.
    const int32_t zs = voxels.zsize();
    const Depth depth = voxels.depth();
    for (int32_t z = 0; z < zs; ++z) {
        const int32_t xs = voxels.xsize(), ys = voxels.ysize();
        // The depth is tested per slice, so a volume of no slice gives an empty directory whatever
        // its depth.
        if (depth != Depth::BP8 && depth != Depth::BP16 && depth != Depth::BP32)
            throw jsem::IOError("Unknown depth");
        fund::pnm::ZuPnm slice(xs, ys, depth);
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                slice.setValue(x, y, voxels.getValue(x, y, z));
        // Slice 12 becomes z00012.pnm. The zero padding makes names sort in slice order up to
        // 99999.
        const std::string file = directory + "/" + jsem::format("z%05d.pnm", z);
        jsem::BufferedOutputStream out(jsem::FileOutputStream::create(file), kFileBuffer);
        // P2 is the plain-text grey format and P3 the plain-text colour one, so BP32 values are
        // written as packed colours and the two smaller depths as grey levels.
        if (depth == Depth::BP8)
            slice.writeP2(out);
        else if (depth == Depth::BP16)
            slice.writeP2Short(out);
        else
            slice.writeP3(out);
        out.close();
    }
}

void ZuLib::writeGrayVoxelsIntoDirectory(const ZuConstVoxels& voxels, int32_t min, int32_t max,
                                         const std::string& directory) {
    const int32_t xs = voxels.xsize(), ys = voxels.ysize(), zs = voxels.zsize();
    // The whole volume is scaled in memory first, so a failure while reading or scaling happens
    // before the directory is created.
    ZuMappedImage grey(xs, ys, zs, Depth::BP8);
    // 64 bits: (v - min) * 255 leaves 32 bits from a range of 8421504 on.
    const int64_t range = static_cast<int64_t>(max) - min;
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                // With min 100 and max 300, a value of 150 gives 50 * 255 / 200 = 63. A max below
                // min reverses the scale, since both difference and range change sign.
                int64_t g = jsem::ldiv((static_cast<int64_t>(voxels.getValue(x, y, z)) - min) * 255, range);
                // Values outside min to max saturate at 0 or 255, which keeps them within the BP8
                // target.
                grey.setValue(x, y, z, static_cast<int32_t>(std::clamp<int64_t>(g, 0, 255)));
            }
    writeVoxelsIntoDirectory(grey, directory);
}

void ZuLib::writePseudoColorVoxelsIntoDirectory(const ZuConstVoxels& voxels, int32_t type,
                                                const std::string& directory) {
    const int32_t xs = voxels.xsize(), ys = voxels.ysize(), zs = voxels.zsize();
    // BP32 leaves room for a full packed colour and makes writeVoxelsIntoDirectory choose the
    // colour format.
    ZuMappedImage colours(xs, ys, zs, Depth::BP32);
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x) {
                const int32_t v = voxels.getValue(x, y, z);
                // This is the result for a type other than 1 or 2: the voxel value itself is then
                // taken as the packed colour.
                int32_t c = v;
                if (type == 1)
                    c = ZuVoxelMacro::int2PseudoColor(v);
                else if (type == 2)
                    c = ZuVoxelMacro::int2PseudoColor2(static_cast<double>(v));
                colours.setValue(x, y, z, c);
            }
    writeVoxelsIntoDirectory(colours, directory);
}

} // namespace zupkg::tk::Stdlib

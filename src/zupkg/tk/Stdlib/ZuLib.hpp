// The static image and voxel utility library. One class, its families
// declared in the sections below and implemented in ZuLib<Family>.cpp.
#pragma once

#include "zupkg/tk/Stdlib/ZuLibFiles.hpp"
#include "zupkg/tk/Stdlib/ZuStdlibException.hpp"

namespace zupkg::tk::Stdlib {

class ZuLib {
public:
    ZuLib() = default;

    // ---------------------------------------------------------------------
    // Geometric transformation and resampling (ZuLibGeometry.cpp)
    // ---------------------------------------------------------------------


    // ---------------------------------------------------------------------
    // Statistics, matching and value operations (ZuLibStatistics.cpp)
    // ---------------------------------------------------------------------


    // ---------------------------------------------------------------------
    // Value conversion and colour codes (ZuLibConversion.cpp)
    // ---------------------------------------------------------------------


    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================


    // ---------------------------------------------------------------------
    // File readers and writers (ZuLibFiles.cpp)
    // ---------------------------------------------------------------------
    // Texts are UTF-8; a path of "-" or none is a standard stream. Readers
    // take 100 characters (UTF-16 units) a read.
    static inline const std::string STDIN = "-";
    static inline const std::string STDOUT = "-";
    // The key of the element holding a DICOM header table; callers may change it.
    static inline int16_t MIKEY_DICOM_HEADER = 4931;

    // The whole text of the stream, which is closed afterwards.
    static std::string readFile(std::unique_ptr<jsem::InputStream> stream);
    // The whole text of the file or of the standard input (closed afterwards).
    static std::string readFile(const fund::voxels::Path& path);
    // At most blocks reads of up to 100 characters.
    static std::string readFile(const fund::voxels::Path& path, int32_t blocks);
    static std::string readFile(const char* path) { return readFile(fund::voxels::Path(path)); }
    static std::string readFile(const char* path, int32_t blocks) {
        return readFile(fund::voxels::Path(path), blocks);
    }
    static std::string readFile(const std::string& path) { return readFile(fund::voxels::Path(path)); }
    static std::string readFile(const std::string& path, int32_t blocks) {
        return readFile(fund::voxels::Path(path), blocks);
    }
    // Writes the text (none as "null") to the file, which replaces the old
    // one only once every byte is written, or to the standard output, which
    // is flushed and stays open. Write failures are raised.
    static void printFile(const fund::voxels::Path& path, const std::optional<std::string>& text);
    static void printFile(const char* path, const std::string& text) {
        printFile(fund::voxels::Path(path), std::optional<std::string>(text));
    }
    static void printFile(const std::string& path, const std::string& text) {
        printFile(fund::voxels::Path(path), std::optional<std::string>(text));
    }

    // Forwards to the named-raw format.
    static std::shared_ptr<fund::voxels::ZuVoxels> readRaw(const std::string& path);
    static std::shared_ptr<fund::voxels::ZuVoxels> readRaw(const std::string& path, int32_t xsize,
                                                           int32_t ysize, int32_t zsize,
                                                           const std::optional<std::string>& pixelType,
                                                           const std::optional<std::string>& byteOrder,
                                                           int32_t offset);
    static void writeRaw(const fund::voxels::ZuConstVoxels& voxels, const std::string& prefix,
                         bool unsignedValues, std::optional<std::endian> byteOrder, int32_t offset);

    // Checks that directory names a directory (else ZuIOException), prints
    // directory + " " + second on the debug stream and returns no image.
    static std::shared_ptr<fund::voxels::ZuVoxels> readDicom(const std::string& directory,
                                                             const std::string& second);

    // One GIF frame per z slice of packed colours (red in bits 0-7), each
    // shown delayTime hundredths of a second, the animation repeated
    // loopCount times (0: for ever). imageType is the frame type: 1, 2, 4, 5
    // and 6 give colour frames (the same pixels: GIF keeps no alpha), 10
    // grey ones; any other is a ZuIOException. The file is replaced only once
    // the whole animation is written; the stream is flushed, not closed.
    static void writeAnimationGif(const fund::voxels::ZuConstVoxels& voxels, int32_t delayTime,
                                  int32_t loopCount, int32_t imageType, const std::string& path);
    static void writeAnimationGif(const fund::voxels::ZuConstVoxels& voxels, int32_t delayTime,
                                  int32_t loopCount, int32_t imageType, jsem::OutputStream& out);

    // Makes the directory (its last level only; an existing one is refused
    // before anything is written) and writes each slice z as "z%05d.pnm":
    // BP8 and BP16 as P2, BP32 as P3; any other depth is "Unknown depth".
    static void writeVoxelsIntoDirectory(const fund::voxels::ZuConstVoxels& voxels,
                                         const std::string& directory);
    // The values windowed to 0..255, (v - min) * 255 / (max - min) toward
    // zero in 64 bits and clamped, as BP8 slices; min = max raises the
    // division failure.
    static void writeGrayVoxelsIntoDirectory(const fund::voxels::ZuConstVoxels& voxels, int32_t min,
                                             int32_t max, const std::string& directory);
    // The values as BP32 colours: type 1 the 6-bit colour cube, type 2 the
    // rainbow map, any other type unchanged.
    static void writePseudoColorVoxelsIntoDirectory(const fund::voxels::ZuConstVoxels& voxels, int32_t type,
                                                    const std::string& directory);

private:
    static std::string readString(jsem::Reader& reader, int32_t blocks);

public:


    // =====================================================================
    // (the families below are kept apart from those above)
    // =====================================================================


    // ---------------------------------------------------------------------
    // Cropping, copying and stacking (ZuLibCopying.cpp)
    // ---------------------------------------------------------------------


    // ---------------------------------------------------------------------
    // Array, vector and text utilities (ZuLibArrays.cpp)
    // ---------------------------------------------------------------------

};

} // namespace zupkg::tk::Stdlib

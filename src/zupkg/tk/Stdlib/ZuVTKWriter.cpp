/*
 * Writes voxel volumes as VTK files in a text and a binary form. The headers share headerTail();
 * binaryHeader() puts the binary title lines before it, while writeText() adds its own. Both text
 * overloads run through writeText() and differ only in the sink passed as emit. In the binary form
 * the header goes out first, then the samples slice by slice and row by row, with x running
 * fastest.
 */
#include "zupkg/tk/Stdlib/ZuVTKWriter.hpp"

#include <cstdint>
#include <functional>

#include "zupkg/fund/mi/ZuMappedImage.hpp"

namespace zupkg::tk::Stdlib {

using fund::voxels::ZuConstVoxels;

// The platform's line separator, as ZuIOMacro's. Spelled out rather than
// copied from it: static objects of two files start in no fixed order.
const std::string ZuVTKWriter::LSEP = "\n";

namespace {

// A missing title is written as the word null, so the header keeps its title line in either case.
std::string titleText(const std::optional<std::string>& title) {
    return title ? *title : std::string("null");
}

// The header lines from the dimensions on.
std::string headerTail(const std::string& dims, const std::string& origin, int64_t points,
                       const std::string& scalars, const std::string& table) {
    const std::string& L = ZuVTKWriter::LSEP;
    return "DATASET STRUCTURED_POINTS" + L + "DIMENSIONS " + dims + L + origin + L +
           "ASPECT_RATIO 1.0 1.0 1.0" + L + "POINT_DATA " + std::to_string(points) + L + scalars + L + table +
           L;
}

std::string binaryHeader(const std::optional<std::string>& title, int32_t xs, int32_t ys, int32_t zs,
                         const std::string& scalars, const std::string& table) {
    const std::string& L = ZuVTKWriter::LSEP;
    // Widened before multiplying: 2048 x 2048 x 1024 is 4294967296 points, beyond 32 bits.
    const int64_t points = static_cast<int64_t>(xs) * ys * zs;
    return "# vtk DataFile Version 1.0" + L + titleText(title) + L + "BINARY" + L +
           headerTail(std::to_string(xs) + " " + std::to_string(ys) + " " + std::to_string(zs),
                      "ORIGIN 0 0 0", points, scalars, table);
}

// The ASCII form in pieces of about 1 MiB handed to emit.
void writeText(const ZuConstVoxels& v, const std::optional<std::string>& title,
               const std::function<void(const std::string&)>& emit) {
    const std::string& L = ZuVTKWriter::LSEP;
    const int32_t xs = v.xsize(), ys = v.ysize(), zs = v.zsize();
    // The image sits in the low corner of a cube with this side: 4 x 3 x 2 voxels become 4 x 4 x 4
    // = 64 points, 24 from the image and 40 of padding.
    const int32_t l = std::max(xs, std::max(ys, zs));
    const std::string side = std::to_string(l);
    std::string text =
        "# vtk DataFile Version 1.0" + L + titleText(title) + L + "ASCII" + L +
        headerTail(side + " " + side + " " + side, "ORIGIN 0.0 0.0 0.0", static_cast<int64_t>(l) * l * l,
                   "SCALARS scalars int", "LOOKUP_TABLE default");
    // Starts at the upper limit so that the voxels can lower it. The minimum serves as padding,
    // which therefore adds no value outside the image's own range.
    int32_t min = v.maxLimitValue();
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                min = std::min(min, v.getValue(x, y, z));
    const std::string pad = std::to_string(min) + " ";
    constexpr size_t kPiece = 1 << 20;
    for (int32_t z = 0; z < l; ++z) {
        for (int32_t y = 0; y < l; ++y) {
            for (int32_t x = 0; x < l; ++x) {
                if (v.checkIndex(x, y, z)) {
                    text += std::to_string(v.getValue(x, y, z));
                    text += ' ';
                } else {
                    text += pad;
                }
            }
            // Tested once a row, not once a number, so a piece may exceed the limit by up to the
            // length of a row.
            if (text.size() >= kPiece) {
                emit(text);
                text.clear();
            }
        }
        text += L;
    }
    // Sends what is left after the last full piece; when all sides are zero, that is the header
    // alone.
    emit(text);
}

} // namespace

std::string& ZuVTKWriter::writeParaviewText(const ZuConstVoxels& voxels,
                                            const std::optional<std::string>& title, std::string& out) {
    writeText(voxels, title, [&out](const std::string& piece) { out += piece; });
    return out;
}

jsem::OutputStream& ZuVTKWriter::writeParaviewText(const ZuConstVoxels& voxels,
                                                   const std::optional<std::string>& title,
                                                   jsem::OutputStream& out) {
    writeText(voxels, title, [&out](const std::string& piece) { out.write(piece); });
    return out;
}

jsem::DataOutputStream& ZuVTKWriter::writeParaviewBinaryShort(const ZuConstVoxels& voxels,
                                                              const std::optional<std::string>& title,
                                                              jsem::DataOutputStream& out) {
    const int32_t xs = voxels.xsize(), ys = voxels.ysize(), zs = voxels.zsize();
    out.writeBytes(binaryHeader(title, xs, ys, zs, "SCALARS scalars short", "LOOKUP_TABLE default"));
    // One buffer serves all rows; the max keeps a negative size from turning into a huge unsigned
    // length.
    std::vector<int16_t> row(static_cast<size_t>(std::max(xs, 0)));
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y) {
            // Keeps the low 16 bits of each value, so 40000 is stored as -25536 and 70000 as 4464.
            for (int32_t x = 0; x < xs; ++x)
                row[static_cast<size_t>(x)] = static_cast<int16_t>(
                    static_cast<uint16_t>(static_cast<uint32_t>(voxels.getValue(x, y, z))));
            out.writeShorts(row.data(), row.size());
        }
    return out;
}

jsem::DataOutputStream& ZuVTKWriter::_writeParaviewBinaryShort(const ZuConstVoxels&,
                                                               const std::optional<std::string>& title,
                                                               jsem::DataOutputStream& out) {
    constexpr int32_t n = 5;
    fund::mi::ZuMappedImage sample(n, n, n, ZuConstVoxels::Depth::BP8);
    // Each voxel holds its own slice number, 0 to 4, so the order of these loops does not matter.
    for (int32_t z = 0; z < n; ++z)
        for (int32_t x = 0; x < n; ++x)
            for (int32_t y = 0; y < n; ++y)
                sample.setValue(x, y, z, z);
    out.writeBytes(binaryHeader(title, n, n, n, "SCALARS scalars float", "LOOKUP_TABLE my_table 4"));
    // Four opaque RGBA rows: black, red, green and blue. Their number must agree with the 4 after
    // my_table in the header.
    const float table[4][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    for (const auto& rgba : table) {
        out.writeFloats(rgba, 4);
        out.writeBytes(LSEP);
    }
    for (int32_t z = 0; z < n; ++z)
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
                out.writeFloat(static_cast<float>(sample.getUnsignedValue(x, y, z)));
    return out;
}

} // namespace zupkg::tk::Stdlib

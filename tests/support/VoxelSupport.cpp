/*
 * Builds reproducible random volumes, flattens images to value vectors or stream bytes, and
 * carries data to and from numpy's .npy files. The loops here run z outermost and x innermost, so
 * the random draws, the vector of valuesOf and the data of saveNpy follow one order and can be
 * compared index by index. The shorter saveNpy picks the stored type from the depth and passes on
 * to the longer one, which puts the data behind the text of npyHeader. loadNpy reads such files
 * back and converts the stored numbers to double through appendAs. ArrayLimit holds a changed
 * limit for as long as the object lives.
 */
#include "support/VoxelSupport.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "jsem/MemoryStream.hpp"
#include "zupkg/fund/voxels/ZuArray3.hpp"

namespace testsupport {

using zupkg::fund::voxels::ZuArrayLimit;

std::shared_ptr<zupkg::fund::voxels::ZuMemoryVoxelBufferm>
randomVolume(int32_t X, int32_t Y, int32_t Z, zupkg::fund::voxels::ZuConstVoxels::Depth depth, int32_t lo,
             int32_t hi, unsigned seed) {
    auto v = std::make_shared<zupkg::fund::voxels::ZuMemoryVoxelBufferm>(X, Y, Z, depth);
    std::mt19937 gen(seed);
    // Both ends are included, and lo must not exceed hi. The standard fixes the numbers of mt19937
    // but not how a distribution maps them, so one seed may give other volumes under another
    // standard library.
    std::uniform_int_distribution<int32_t> dist(lo, hi);
    for (int32_t z = 0; z < Z; ++z)
        for (int32_t y = 0; y < Y; ++y)
            for (int32_t x = 0; x < X; ++x)
                v->setValue(x, y, z, dist(gen));
    return v;
}

std::vector<int32_t> valuesOf(const zupkg::fund::voxels::ZuConstVoxels& image) {
    std::vector<int32_t> out;
    for (int32_t z = 0; z < image.zsize(); ++z)
        for (int32_t y = 0; y < image.ysize(); ++y)
            for (int32_t x = 0; x < image.xsize(); ++x)
                out.push_back(image.getValue(x, y, z));
    return out;
}

std::string bytesOf(const zupkg::fund::voxels::ZuConstVoxels& image) {
    jsem::MemoryOutputStream out;
    image.writeVoxels(out);
    return out.bytes();
}

namespace {

using zupkg::fund::voxels::ZuConstVoxels;

// The shape is written slowest axis first, (z, y, x), which together with fortran_order False
// makes x the contiguous axis, as the loops of saveNpy write it.
std::string npyHeader(const char* descr, const ZuConstVoxels& image) {
    std::ostringstream dict;
    dict << "{'descr': '" << descr << "', 'fortran_order': False, 'shape': (" << image.zsize() << ", "
         << image.ysize() << ", " << image.xsize() << "), }";
    std::string h = dict.str();
    // Magic, version 1.0, a 16-bit header length; the header pads with
    // blanks to a multiple of 64 and ends in a line feed.
    const size_t total = 10 + h.size() + 1;
    // With 70 characters of dictionary the total is 81, 81 % 64 is 17, and 47 blanks bring it to
    // 128. The outer % 64 turns a padding of 64 into none when the total is already a multiple.
    h.append((64 - total % 64) % 64, ' ');
    h += '\n';
    // The explicit length is needed because the literal holds a zero byte, where a constructor
    // without a length would stop.
    std::string out("\x93NUMPY\x01\x00", 8);
    // The length goes low byte first and counts the blanks and the line feed: 118 in the example
    // above, so 10 + 118 gives 128.
    out += static_cast<char>(h.size() & 0xFF);
    out += static_cast<char>(h.size() >> 8);
    return out + h;
}

} // namespace

void saveNpy(const ZuConstVoxels& image, const std::string& path) {
    saveNpy(image, path, image.depth() == ZuConstVoxels::Depth::BP64D ? NpyType::Float64 : NpyType::Int32);
}

void saveNpy(const ZuConstVoxels& image, const std::string& path, NpyType type) {
    std::string bytes = npyHeader(type == NpyType::Int32 ? "<i4" : "<f8", image);
    const size_t head = bytes.size();
    // Widening the first factor makes the whole product size_t; 2048 x 2048 x 1024 would already
    // overflow 32 bits.
    const size_t n = size_t(image.xsize()) * image.ysize() * image.zsize();
    // The string gets its full size before the pointer is taken, since a later resize could move
    // the buffer and leave the pointer dangling.
    bytes.resize(head + n * (type == NpyType::Int32 ? 4 : 8));
    char* at = bytes.data() + head;
    for (int32_t z = 0; z < image.zsize(); ++z)
        for (int32_t y = 0; y < image.ysize(); ++y)
            for (int32_t x = 0; x < image.xsize(); ++x) {
                if (type == NpyType::Int32) {
                    const int32_t v = image.getValue(x, y, z);
                    // The bytes are copied in the host's order while the header declares
                    // little-endian, so this relies on a little-endian host.
                    std::memcpy(at, &v, 4);
                    at += 4;
                } else {
                    const double v = image.getDoubleValue(x, y, z);
                    std::memcpy(at, &v, 8);
                    at += 8;
                }
            }
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Written bytes may still sit in the stream's buffer, so a full disk may show only at the
    // flush. A file that could not be opened ends here too, because the stream has already failed.
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

namespace {

// Copies each element out with memcpy because the data need not be aligned for T. The caller must
// have checked that n elements are there. 64-bit integers beyond 2^53 are rounded to the nearest
// double.
template <typename T> void appendAs(const char* from, size_t n, std::vector<double>& to) {
    for (size_t i = 0; i < n; ++i) {
        T v;
        std::memcpy(&v, from + i * sizeof(T), sizeof(T));
        to.push_back(static_cast<double>(v));
    }
}

} // namespace

NpyArray loadNpy(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty and so fails here with the same message.
    if (bytes.size() < 10 || bytes.compare(0, 6, "\x93NUMPY") != 0)
        throw std::runtime_error(path + ": not a .npy file");
    size_t headLen, start;
    // Version 1 has a two-byte header length and its dictionary starts at byte 10; the other form
    // has four bytes and starts at 12. The casts to uint8_t keep bytes above 127 from being
    // sign-extended into the length.
    if (bytes[6] == 1) {
        headLen = uint8_t(bytes[8]) | size_t(uint8_t(bytes[9])) << 8;
        start = 10;
    } else {
        headLen = uint8_t(bytes[8]) | size_t(uint8_t(bytes[9])) << 8 | size_t(uint8_t(bytes[10])) << 16 |
                  size_t(uint8_t(bytes[11])) << 24;
        start = 12;
    }
    const std::string head = bytes.substr(start, headLen);
    // Returns the rest of the header behind the key's colon, not just the value, so each caller
    // cuts out its own part. A missing key throws.
    const auto field = [&](const std::string& key) {
        const size_t at = head.find("'" + key + "'");
        if (at == std::string::npos) throw std::runtime_error(path + ": no " + key);
        return head.substr(head.find(':', at) + 1);
    };
    // A True counts only before the next comma, where this key's value ends. When there is none,
    // find gives npos, the largest size_t, and the comparison is false.
    if (field("fortran_order").find("True") < field("fortran_order").find(','))
        throw std::runtime_error(path + ": Fortran order");
    std::string descr = field("descr");
    descr = descr.substr(descr.find('\'') + 1);
    descr = descr.substr(0, descr.find('\''));
    NpyArray array;
    std::string shape = field("shape");
    // For " (3, 4, 5), }" the parentheses are at 1 and 9, so 7 characters from position 2 remain:
    // "3, 4, 5".
    shape = shape.substr(shape.find('(') + 1, shape.find(')') - shape.find('(') - 1);
    std::istringstream dims(shape);
    size_t n = 1;
    // Blank pieces are skipped because stoll would throw on them. An empty shape leaves n at 1,
    // which is numpy's scalar with a single value.
    for (std::string d; std::getline(dims, d, ',');)
        if (d.find_first_not_of(' ') != std::string::npos) {
            array.shape.push_back(std::stoll(d));
            n *= size_t(array.shape.back());
        }
    const char* data = bytes.data() + start + headLen;
    const size_t left = bytes.size() - start - headLen;
    if (descr[0] == '>') throw std::runtime_error(path + ": big-endian data");
    const std::string kind = descr.substr(1);
    // "<i4" gives the kind "i4" and the width 4. The width is needed before the type is chosen, so
    // that a file shorter than its shape claims is refused before memory is reserved.
    const size_t width = std::stoul(kind.substr(1));
    if (left < n * width) throw std::runtime_error(path + ": truncated");
    array.values.reserve(n);
    if (kind == "b1" || kind == "u1")
        appendAs<uint8_t>(data, n, array.values);
    else if (kind == "i1")
        appendAs<int8_t>(data, n, array.values);
    else if (kind == "i2")
        appendAs<int16_t>(data, n, array.values);
    else if (kind == "u2")
        appendAs<uint16_t>(data, n, array.values);
    else if (kind == "i4")
        appendAs<int32_t>(data, n, array.values);
    else if (kind == "u4")
        appendAs<uint32_t>(data, n, array.values);
    else if (kind == "i8")
        appendAs<int64_t>(data, n, array.values);
    else if (kind == "u8")
        appendAs<uint64_t>(data, n, array.values);
    else if (kind == "f4")
        appendAs<float>(data, n, array.values);
    else if (kind == "f8")
        appendAs<double>(data, n, array.values);
    else
        throw std::runtime_error(path + ": unsupported type " + descr);
    return array;
}

// The old limit is read in the initializer, before the body replaces it. Nested objects therefore
// restore correctly, the innermost first.
ArrayLimit::ArrayLimit(int64_t bytes) : old_(ZuArrayLimit::maxBytes()) {
    ZuArrayLimit::setMaxBytes(bytes);
}

ArrayLimit::~ArrayLimit() {
    // Runs as well when a test leaves its scope early through an exception or a failed ASSERT, so
    // the lowered limit does not reach the next test.
    ZuArrayLimit::setMaxBytes(old_);
}

} // namespace testsupport

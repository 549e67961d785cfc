/*
 * Converts between a PARL header in memory and its stream form: an 8-byte tag, seven ints, then
 * records of number, length and data up to a closing number 0. Comments are ordinary records:
 * addArgs builds a line of text for addCmt, which stores it padded, and getCmts strips the padding
 * again. Records are held by shared pointer, so a cloned header sees later changes to a record's
 * bytes. readHdr and writeHdr must keep the same field order.
 */
#include "zupkg/fund/parl/ZuParlHdr.hpp"

#include <algorithm>
#include <cstring>

#include "jsem/BufferedStream.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/FileStream.hpp"
#include "jsem/Utf16.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/parl/ZuNotParlException.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"

namespace zupkg::fund::parl {

namespace {

using Depth = voxels::ZuConstVoxels::Depth;

// Record data arrives in pieces of this size at most, so that a length
// beyond the end of an unbounded stream ends in EndOfFile, not in a huge
// allocation.
constexpr size_t kBlobChunk = size_t{1} << 20;

std::vector<uint8_t> readBlob(jsem::DataInputStream& in, int32_t id, int32_t length) {
    // Tested before the cast, since a negative length would become a huge size_t.
    if (length < 0)
        throw jsem::NegativeSize("record " + std::to_string(id) + ": negative length " +
                                 std::to_string(length));
    const auto n = static_cast<size_t>(length);
    if (auto left = in.remainingBytes(); left && *left < n)
        throw jsem::EndOfFile("record " + std::to_string(id) + ": " + std::to_string(n) + " bytes of data, " +
                              std::to_string(*left) + " left in the stream");
    std::vector<uint8_t> data;
    data.reserve(std::min(n, kBlobChunk));
    // A length of 2.5 MiB is read as 1, 1 and 0.5 MiB; a length of 0 reads nothing and gives empty
    // data.
    while (data.size() < n) {
        size_t at = data.size();
        data.resize(at + std::min(n - at, kBlobChunk));
        in.readFully(data.data() + at, data.size() - at);
    }
    return data;
}

std::string textOf(const std::optional<std::string>& name,
                   const std::vector<std::optional<std::string>>* args) {
    // Name "Copy" with the arguments a and none gives "Copy a null"; a null args pointer leaves
    // the name alone.
    std::string text = name.value_or("");
    if (args != nullptr)
        for (const auto& a : *args)
            text += " " + a.value_or("null");
    return text;
}

std::vector<std::optional<std::string>> optionalsOf(const std::vector<std::string>& args) {
    return {args.begin(), args.end()};
}

} // namespace

ZuParlHdr::ZuParlHdr(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth)
    : _xsize(xsize), _ysize(ysize), _zsize(zsize), _depth(depth) {}

void ZuParlHdr::addCmt(const std::string& text) {
    auto record = std::make_shared<ZuParlExData>();
    record->setId(YICOMENT);
    record->setData(std::vector<uint8_t>(text.begin(), text.end()));
    _exData.push_back(std::move(record));
}

void ZuParlHdr::addCmts(const std::vector<std::string>& texts) {
    for (const auto& t : texts)
        addCmt(t);
}

void ZuParlHdr::addArgs(const std::optional<std::string>& name,
                        const std::vector<std::optional<std::string>>* args) {
    addCmt(textOf(name, args));
}

void ZuParlHdr::addArgs(const std::optional<std::string>& name, const std::vector<std::string>& args) {
    auto list = optionalsOf(args);
    addArgs(name, &list);
}

void ZuParlHdr::addArgs(const jsem::Object& object, const std::vector<std::optional<std::string>>* args) {
    addArgs(std::optional<std::string>(object.className()), args);
}

void ZuParlHdr::addArgs(const jsem::Object& object, const std::vector<std::string>& args) {
    auto list = optionalsOf(args);
    addArgs(object, &list);
}

std::vector<std::string> ZuParlHdr::getCmts() const {
    std::vector<std::string> texts;
    for (const auto& record : _exData) {
        // Records under YLABEL are returned too, because that constant has the same number.
        if (!record || record->getId() != YICOMENT) continue;
        const auto& data = record->getData();
        size_t end = data.size();
        // Undoes the padding of setData: "abcd" is stored as 8 bytes and cut back to 4. NULs at
        // the end of the text itself go as well.
        while (end > 0 && data[end - 1] == 0)
            --end;
        texts.push_back(
            jsem::decodeUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), end), false));
    }
    return texts;
}

void ZuParlHdr::addExData(const ZuParlExDataList& list) {
    // A copy first: the list may be this header's own.
    ZuParlExDataList snapshot = list;
    // Only pointers are appended, so the records stay shared with list. A null entry is accepted
    // here but makes writeHdr throw.
    _exData.insert(_exData.end(), snapshot.begin(), snapshot.end());
}

std::shared_ptr<ZuParlHdr> ZuParlHdr::clone() const {
    return std::make_shared<ZuParlHdr>(*this);
}

void ZuParlHdr::readHdr(jsem::DataInputStream& in) {
    char tag[8] = {};
    size_t got = 0;
    // A read may deliver fewer bytes than asked, so it repeats until the tag is full or nothing
    // more comes. A stream shorter than the tag thus counts as not PARL, not as EndOfFile.
    while (got < sizeof tag) {
        size_t k = in.read(tag + got, sizeof tag - got);
        if (k == 0) break;
        got += k;
    }
    if (got < sizeof tag || std::memcmp(tag, PARLTAG.data(), sizeof tag) != 0)
        throw ZuNotParlException("invalid parl-tag");

    // Reset only once the tag has matched, so a foreign stream leaves the header unchanged, while
    // an unknown depth leaves it at BPU with sizes 0.
    _depth = Depth::BPU;
    _xsize = _ysize = _zsize = _kind = 0;

    int32_t bytes = in.readInt();
    // The file gives bytes per voxel and the message gives bits: 3 is reported as 24. The 64-bit
    // product keeps a large value from overflowing.
    if (bytes != 1 && bytes != 2 && bytes != 4)
        throw voxels::ZuUnknownDepthSpecifiedException("invalid depth : " +
                                                       std::to_string(int64_t{bytes} * 8));
    _depth = bytes == 1 ? Depth::BP8 : bytes == 2 ? Depth::BP16 : Depth::BP32;
    _xsize = in.readInt();
    _ysize = in.readInt();
    _zsize = in.readInt();
    _kind = in.readInt();
    // These two ints are read and dropped to reach the records; writeHdr puts zeros in their
    // place.
    in.readInt();
    in.readInt();

    for (;;) {
        int32_t id = in.readInt();
        if (id == YINOCODE) break;
        int32_t length = in.readInt();
        auto record = std::make_shared<ZuParlExData>();
        record->_id = id;
        // Set directly and not through setData, which would pad again: 8 bytes read from a file
        // would become 12 and grow with each further round trip.
        record->_data = readBlob(in, id, length);
        // Records are added after those the header already holds, whereas sizes, depth and kind
        // are replaced.
        _exData.push_back(std::move(record));
    }
}

void ZuParlHdr::readHdr(const voxels::Path& path) {
    std::unique_ptr<jsem::InputStream> source;
    // An absent path means standard input, just as the STDIN name does.
    if (!path || *path == voxels::ZuConstVoxels::STDIN)
        source = std::make_unique<jsem::FdInputStream>(0, false, "standard input");
    else
        source = std::make_unique<jsem::BufferedInputStream>(jsem::FileInputStream::open(*path), 8192);
    jsem::DataInputStream data(std::move(source));
    readHdr(data);
    data.close();
}

void ZuParlHdr::writeHdr(jsem::DataOutputStream& out) const {
    int32_t bytes = _depth == Depth::BP8 ? 1 : _depth == Depth::BP16 ? 2 : _depth == Depth::BP32 ? 4 : 0;
    // 1-bit rows would be written with 0 bytes per voxel, which no reader takes.
    if (bytes == 0)
        throw debug::ZuExceptionWrapper(
            voxels::ZuUnknownDepthSpecifiedException("invalid depth : " + voxels::toString(_depth)));
    // Checked in a pass of its own before the first write, so a refused record leaves nothing half
    // written in the stream.
    for (const auto& record : _exData)
        if (!record || record->getId() == YINOCODE)
            throw jsem::InvalidArgument("a record numbered 0 would end the record list early");

    out.write(PARLTAG);
    out.writeInt(bytes);
    out.writeInt(_xsize);
    out.writeInt(_ysize);
    out.writeInt(_zsize);
    out.writeInt(_kind);
    out.writeInt(0);
    out.writeInt(0);
    for (const auto& record : _exData) {
        const auto& data = record->getData();
        out.writeInt(record->getId());
        out.writeInt(static_cast<int32_t>(data.size()));
        out.write(data.data(), data.size());
    }
    // Written even when there are no records; without it readHdr would take the voxel values that
    // follow for a record number.
    out.writeInt(YINOCODE);
}

} // namespace zupkg::fund::parl

/*
 * Acts as a voxel storage while keeping just three sizes and a depth. The constructors and
 * makeVoxels record these, the value accessors answer with constants, and setValue drops its
 * value. readBuffer records the sizes it is given, works out how many bytes the block takes and
 * has skipInputStream step over them, so what follows in the stream is read from the right place.
 * Sizes are stored unchecked, negative ones included.
 */
#include "zupkg/fund/voxels/ZuDummyVoxelBuffer.hpp"

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/PrintStream.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"

namespace zupkg::fund::voxels {

ZuDummyVoxelBuffer::ZuDummyVoxelBuffer() = default;

ZuDummyVoxelBuffer::ZuDummyVoxelBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth)
    : _xsize(xsize), _ysize(ysize), _zsize(zsize), _depth(depth) {}

ZuDummyVoxelBuffer::ZuDummyVoxelBuffer(const ZuConstVoxels& src)
    : _xsize(src.xsize()), _ysize(src.ysize()), _zsize(src.zsize()), _depth(src.depth()) {}

ZuDummyVoxelBuffer::ZuDummyVoxelBuffer(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    if (!buf) throw jsem::NullReference("no storage");
    // The cast picks the overload that takes sizes and depth from an image; no values are copied.
    makeVoxels(static_cast<const ZuConstVoxels&>(*buf));
}

ZuDummyVoxelBuffer::~ZuDummyVoxelBuffer() = default;

std::shared_ptr<ZuVoxels> ZuDummyVoxelBuffer::clone() const {
    return std::make_shared<ZuDummyVoxelBuffer>(*this);
}

void ZuDummyVoxelBuffer::chgDepth(Depth) {
    throw ZuCannotChgDepthException();
}

ZuConstVoxels::Depth ZuDummyVoxelBuffer::depth() const {
    return _depth;
}

ZuBufferHandle ZuDummyVoxelBuffer::getBuffer() const {
    // The empty alternative tells callers there is no next layer down.
    return std::monostate{};
}

int32_t ZuDummyVoxelBuffer::getUnsignedValue(int32_t, int32_t, int32_t) const {
    return 0;
}

int32_t ZuDummyVoxelBuffer::getValue(int32_t, int32_t, int32_t) const {
    return 0;
}

void ZuDummyVoxelBuffer::makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    _xsize = xsize;
    _ysize = ysize;
    _zsize = zsize;
    _depth = depth;
}

void ZuDummyVoxelBuffer::makeVoxels(const ZuConstVoxels& src) {
    makeVoxels(src.xsize(), src.ysize(), src.zsize(), src.depth());
}

int32_t ZuDummyVoxelBuffer::readVoxels(jsem::InputStream&) {
    throw jsem::IOError("not implemented");
}

void ZuDummyVoxelBuffer::setValue(int32_t, int32_t, int32_t, int32_t) {}

int32_t ZuDummyVoxelBuffer::writeVoxels(jsem::OutputStream&) const {
    throw jsem::IOError("not implemented");
}

int32_t ZuDummyVoxelBuffer::xsize() const {
    return _xsize;
}

int32_t ZuDummyVoxelBuffer::ysize() const {
    return _ysize;
}

int32_t ZuDummyVoxelBuffer::zsize() const {
    return _zsize;
}

void ZuDummyVoxelBuffer::chgByteOrder() {
    throw debug::ZuExceptionWrapper(jsem::Failure());
}

void ZuDummyVoxelBuffer::mkVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    makeVoxels(buf);
}

int32_t ZuDummyVoxelBuffer::readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth,
                                       jsem::InputStream& in) {
    auto* data = dynamic_cast<jsem::DataInputStream*>(&in);
    // Refused before anything is printed or stored, so the old sizes and depth survive a wrong
    // stream type.
    if (data == nullptr) throw jsem::TypeMismatch("the voxel block is read from a data input stream");
    jsem::PrintStream::standardError()->println(className() + "#readBuffer(" + std::to_string(xsize) + "," +
                                                std::to_string(ysize) + "," + std::to_string(zsize) + "," +
                                                voxels::toString(depth) + ")");
    // Stored before the skipping, so a stream that ends early throws with the new sizes already in
    // place.
    makeVoxels(xsize, ysize, zsize, depth);
    // A size below 1 makes the block empty. Multiplying in 64 bits lets 2048 x 2048 x 1024 count
    // as 4294967296 instead of overflowing.
    int64_t n = xsize > 0 && ysize > 0 && zsize > 0 ? static_cast<int64_t>(xsize) * ysize * zsize : 0;
    int64_t bytes = 0;
    switch (depth) {
    // A row of 10 voxels takes (10 - 1) / 8 + 1 = 2 bytes, so 10 x 3 x 2 voxels take 12 bytes,
    // where BP8 takes 60.
    case Depth::BP1:
        // Rows of whole bytes, as the ordinary 1-bit block has them.
        bytes = n == 0 ? 0 : static_cast<int64_t>((xsize - 1) / 8 + 1) * ysize * zsize;
        break;
    case Depth::BP8:
        bytes = n;
        break;
    case Depth::BP16:
        bytes = 2 * n;
        break;
    case Depth::BP32:
        bytes = 4 * n;
        break;
    case Depth::BP64D:
        bytes = 8 * n;
        break;
    // For BPU the byte count stays 0 and the stream is left where it is.
    default:
        break;
    }
    skipInputStream(*data, bytes);
    return RW_FINISHED;
}

int32_t ZuDummyVoxelBuffer::writeBuffer(jsem::OutputStream&) const {
    throw jsem::IOError("Dummy Voxel Buffer is used");
}

int32_t ZuDummyVoxelBuffer::getUnsignedByteValue(int32_t) {
    return 0;
}

// One skip may cover less than asked: of 100 bytes owed, a skip of 60 leaves 40 for the next
// round. A skip of 0 counts as the end of the stream, which also keeps the loop from running
// forever. A count of 0 returns without touching the stream.
void ZuDummyVoxelBuffer::skipInputStream(jsem::InputStream& in, int64_t count) {
    int64_t owed = count;
    while (owed > 0) {
        uint64_t skipped = in.skip(static_cast<uint64_t>(owed));
        if (skipped == 0)
            throw jsem::EndOfFile("the voxel block ends " + std::to_string(owed) + " bytes early");
        owed -= static_cast<int64_t>(skipped);
    }
}

} // namespace zupkg::fund::voxels

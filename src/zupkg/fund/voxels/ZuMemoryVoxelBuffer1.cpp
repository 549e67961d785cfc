/*
 * Packs one-bit voxels eight to a byte on top of the 8-bit storage, whose array here holds row
 * bytes instead of voxels. The array's own x size is therefore a byte count, and _xsize separately
 * keeps the number of voxels. Single voxels go through byteOf and MASK, whole images through
 * directVoxels and the copy kernel when both sides offer a direct view. Stream blocks are the
 * packed rows unchanged.
 */
#include "zupkg/fund/voxels/ZuMemoryVoxelBuffer1.hpp"

#include <algorithm>
#include <typeinfo>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"

namespace zupkg::fund::voxels {

ZuMemoryVoxelBuffer1::ZuMemoryVoxelBuffer1() = default;

ZuMemoryVoxelBuffer1::ZuMemoryVoxelBuffer1(int32_t xsize, int32_t ysize, int32_t zsize) {
    // During construction the virtual call resolves to this class's makeVoxels, even when a
    // subclass is being built.
    makeVoxels(xsize, ysize, zsize);
}

ZuMemoryVoxelBuffer1::ZuMemoryVoxelBuffer1(const ZuConstVoxels& src) {
    makeVoxels(src);
}

// The base starts empty and the bits are copied into a new array, so later changes to one object
// do not reach the other.
ZuMemoryVoxelBuffer1::ZuMemoryVoxelBuffer1(const ZuMemoryVoxelBuffer1& src) : ZuMemoryVoxelBuffer8() {
    makeVoxels(static_cast<const ZuConstVoxels&>(src));
}

ZuMemoryVoxelBuffer1::ZuMemoryVoxelBuffer1(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    makeVoxels(buf);
}

ZuMemoryVoxelBuffer1::~ZuMemoryVoxelBuffer1() = default;

std::shared_ptr<ZuVoxels> ZuMemoryVoxelBuffer1::clone() const {
    auto copy = std::make_shared<ZuMemoryVoxelBuffer1>();
    int32_t x = xsize(), y = ysize(), z = zsize();
    // With a size below 1 there are no voxels to copy one by one, so the clone takes over the
    // array handle and x size as they stand.
    if (x < 1 || y < 1 || z < 1) {
        copy->_buff = _buff;
        copy->_xsize = _xsize;
    } else {
        copy->makeVoxels(static_cast<const ZuConstVoxels&>(*this));
    }
    return copy;
}

ZuConstVoxels::Depth ZuMemoryVoxelBuffer1::depth() const {
    return Depth::BP1;
}

int8_t& ZuMemoryVoxelBuffer1::byteOf(int32_t x, int32_t y, int32_t z) const {
    const Array& a = array();
    // Division truncates toward zero, so x = -1 would pick byte 0, a valid one, and x % 8 would be
    // a negative mask index. At the upper end only the byte index counts.
    if (x < 0) throw jsem::IndexError("Index " + std::to_string(x % 8) + " out of bounds for length 8");
    return a.at(z, y, x / 8);
}

int32_t ZuMemoryVoxelBuffer1::getUnsignedValue(int32_t x, int32_t y, int32_t z) const {
    return getValue(x, y, z);
}

int32_t ZuMemoryVoxelBuffer1::getValue(int32_t x, int32_t y, int32_t z) const {
    // Voxel 10 is in byte 1 under mask 4, so it reads as 4 when set, not as 1.
    return (byteOf(x, y, z) & 0xff) & MASK[x % 8];
}

void ZuMemoryVoxelBuffer1::makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize, Depth depth) {
    if (depth != Depth::BP1) throw ZuVoxelMakingFailureException("bit per pixel is not 1");
    makeVoxels(xsize, ysize, zsize);
}

void ZuMemoryVoxelBuffer1::makeVoxels(const ZuConstVoxels& src) {
    // The new rows replace the old ones before src is read, so src must be another object.
    makeVoxels(src.xsize(), src.ysize(), src.zsize());
    int32_t x = std::min(src.xsize(), xsize()), y = std::min(src.ysize(), ysize()),
            z = std::min(src.zsize(), zsize());
    auto from = src.directView();
    auto to = directVoxels();
    if (from && to) {
        // The kernel is given first and last voxel positions, hence the - 1 on each extent.
        // Without two direct views the loop below does the same through setValue.
        ZuVoxelKernels::copy(*from, false, *to, 0, x - 1, 0, y - 1, 0, z - 1);
        return;
    }
    for (int32_t k = 0; k < z; ++k)
        for (int32_t j = 0; j < y; ++j)
            for (int32_t i = 0; i < x; ++i)
                setValue(i, j, k, src.getValue(i, j, k));
}

void ZuMemoryVoxelBuffer1::makeVoxels(const std::shared_ptr<ZuVoxelBuffer>& buf) {
    if (!buf) throw jsem::NullReference("no storage");
    makeVoxels(static_cast<const ZuConstVoxels&>(*buf));
}

void ZuMemoryVoxelBuffer1::setValue(int32_t x, int32_t y, int32_t z, int32_t value) {
    int8_t& b = byteOf(x, y, z);
    int32_t mask = MASK[x % 8];
    // Only this voxel's bit changes. With x = 10 a byte of 0x01 becomes 0x05 when set and 0x01
    // again when cleared. The whole value is tested, so 256 sets the bit too.
    b = static_cast<int8_t>(value != 0 ? b | mask : b & ~mask);
}

int32_t ZuMemoryVoxelBuffer1::xsize() const {
    return _xsize;
}

void ZuMemoryVoxelBuffer1::makeVoxels(int32_t xsize, int32_t ysize, int32_t zsize) {
    // Nine voxels need (9 - 1) / 8 + 1 = 2 bytes. As the division truncates, every xsize from -6
    // to 8 gives one byte. If a size rules out an array, the old one stays under the new x size,
    // which directVoxels must allow for.
    int32_t r = rowBytes(xsize);
    if (r >= 1 && ysize >= 1 && zsize >= 1) _buff = Array::zeros(r, ysize, zsize);
    _xsize = xsize;
}

int32_t ZuMemoryVoxelBuffer1::readBuffer(int32_t xsize, int32_t ysize, int32_t zsize, Depth,
                                         jsem::InputStream& in) {
    auto* data = dynamic_cast<jsem::DataInputStream*>(&in);
    if (data == nullptr) throw jsem::TypeMismatch("the voxel block is read from a data input stream");
    int32_t r = rowBytes(xsize);
    // Called for its check alone: it limits the voxel count, while the later call limits the
    // packed bytes.
    ZuArrayLimit::checkedBytes(xsize, ysize, zsize, 1);
    if (r >= 1 && ysize >= 1 && zsize >= 1) {
        const int64_t bytes = ZuArrayLimit::checkedBytes(r, ysize, zsize, 1);
        // When the stream knows its length, a short one is refused before any array is made: 9 x 2
        // x 3 voxels need 2 * 2 * 3 = 12 bytes.
        const std::optional<uint64_t> left = data->remainingBytes();
        if (left && *left < static_cast<uint64_t>(bytes))
            throw jsem::EndOfFile("the rows of " + std::to_string(xsize) + " x " + std::to_string(ysize) +
                                  " x " + std::to_string(zsize) + " bits need " + std::to_string(bytes) +
                                  " bytes, the stream holds " + std::to_string(*left));
        Array fresh = Array::readInSteps(r, ysize, zsize, left.has_value(), [&](auto* at, int64_t n) {
            data->readFully(at, static_cast<size_t>(n));
        });
        _buff = std::move(fresh);
    }
    _xsize = xsize;
    return RW_FINISHED;
}

int32_t ZuMemoryVoxelBuffer1::writeBuffer(jsem::OutputStream& out) const {
    auto* data = dynamic_cast<jsem::DataOutputStream*>(&out);
    if (data == nullptr) throw jsem::TypeMismatch("the voxel block is written to a data output stream");
    if (zsize() > 0 && ysize() > 0) {
        const Array& a = array();
        // Writes the array's full length, padding bits included, whatever _xsize says.
        data->write(a.data(), static_cast<size_t>(a.count()));
    }
    return RW_FINISHED;
}

std::optional<ZuConstVoxels::Direct> ZuMemoryVoxelBuffer1::directVoxels() const {
    // Only this exact class qualifies, so the accessors of a subclass are not bypassed.
    if (typeid(*this) != typeid(ZuMemoryVoxelBuffer1) || !_buff.present() || _buff.count() == 0)
        return std::nullopt;
    // An x size left from a making that kept an older array may not fit it.
    if (_xsize < 1 || (_xsize - 1) / 8 >= _buff.xsize()) return std::nullopt;
    return Direct{Depth::BP1, _buff.data(), _xsize, _buff.ysize(), _buff.zsize(), _buff.xsize()};
}

} // namespace zupkg::fund::voxels

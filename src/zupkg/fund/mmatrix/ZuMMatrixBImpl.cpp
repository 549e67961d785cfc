/*
 * Writes a byte matrix as a sized Base64 record and reads one back into the same object. Reading
 * takes the whole record from the stream and checks it before the matrix is touched, then keeps
 * the old state aside until the new storage is known to be large enough.
 */
#include "zupkg/fund/mmatrix/ZuMMatrixBImpl.hpp"

#include <limits>
#include <span>
#include <string>
#include <utility>

#include "jsem/DataStream.hpp"
#include "zupkg/fund/io/_Base64Coder.hpp"

namespace zupkg::fund::mmatrix {

namespace {
std::string recordSizes(int32_t rows, int32_t cols) {
    return std::to_string(rows) + " x " + std::to_string(cols);
}
} // namespace

void ZuMMatrixBImpl::writeBase64(jsem::DataOutputStream& out) const {
    if (!_hasValue) raiseNoStorage();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(_value.data()), _value.size());
    const std::string text = io::_Base64Coder::encodeLines(bytes);
    // The length goes out as an unsigned 16-bit field, so a longer text could not be described by
    // its own header.
    if (text.size() > 65535)
        throw jsem::IOError("the Base64 text of a " + recordSizes(isize(), jsize()) + " byte matrix is " +
                            std::to_string(text.size()) + " bytes long, more than a record holds (65535)");
    out.writeInt(isize());
    out.writeInt(jsize());
    out.writeShort(static_cast<int>(text.size()));
    out.write(text.data(), text.size());
}

ZuMMatrixBImpl& ZuMMatrixBImpl::readBase64(jsem::DataInputStream& in) {
    const int32_t rows = in.readInt();
    const int32_t cols = in.readInt();
    const int length = in.readUnsignedShort();
    std::string text(static_cast<size_t>(length), '\0');
    in.readFully(text.data(), text.size());
    const std::vector<uint8_t> decoded = io::_Base64Coder::decodeLines(text);

    // The product is formed in 64 bits, since 65536 x 65536 would overflow 32.
    const int64_t count = static_cast<int64_t>(rows) * cols;
    if (rows < 0 || cols < 0 || count > std::numeric_limits<int32_t>::max())
        throw ZuMMatrixException(std::string(ZuMMatrixException::SIZE_MESSAGE) + " (" +
                                 recordSizes(rows, cols) + " in the Base64 record)");
    if (static_cast<int64_t>(decoded.size()) < count)
        throw ZuMMatrixException(std::string(ZuMMatrixException::SIZE_MESSAGE) + " (the Base64 record of " +
                                 recordSizes(rows, cols) + " holds " + std::to_string(decoded.size()) +
                                 " bytes)");

    // Re-make the matrix in its own kind, and put the old state back when
    // the new storage cannot take the record.
    const int32_t oldIsize = _isize;
    const int32_t oldJsize = _jsize;
    // Moving the storage out avoids a copy, but leaves the matrix without its elements until one
    // of the restore paths or the new storage takes over.
    std::vector<int8_t> oldValue = std::move(_value);
    const bool oldHas = _hasValue;
    try {
        makeMMatrix(rows, cols);
    } catch (...) {
        _isize = oldIsize;
        _jsize = oldJsize;
        _value = std::move(oldValue);
        _hasValue = oldHas;
        throw;
    }
    // A kind may allocate less than rows x cols: the bit kind takes (cols - 1) / 8 + 1 bytes a
    // row, so a 4 x 2 record of 8 bytes meets 4 and is refused.
    if (static_cast<int64_t>(_value.size()) < count) {
        const size_t made = _value.size();
        _isize = oldIsize;
        _jsize = oldJsize;
        _value = std::move(oldValue);
        _hasValue = oldHas;
        throw ZuMMatrixException(std::string(ZuMMatrixException::SIZE_MESSAGE) + " (the Base64 record of " +
                                 recordSizes(rows, cols) + " does not fit a storage of " +
                                 std::to_string(made) + " bytes)");
    }
    // Decoded bytes beyond count are ignored.
    for (int64_t p = 0; p < count; ++p)
        _value[static_cast<size_t>(p)] = static_cast<int8_t>(decoded[static_cast<size_t>(p)]);
    return *this;
}

} // namespace zupkg::fund::mmatrix

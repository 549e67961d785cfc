// The storage shared by the in-memory matrix kinds: one array of the kind's
// element type holding the elements row after row, element (i, j) at the
// flat position j + i * jsize(). Only that position is checked against the
// storage, so (0, jsize()) is element (1, 0); positions are computed in 64
// bits and an element count beyond the 32-bit range is refused.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "jsem/DataStream.hpp"
#include "jsem/Serial.hpp"
#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"

namespace zupkg::fund::mmatrix {

template <class T, ZuDenseKind Kind> class ZuMMatrixStorage : public ZuAbstMMatrix {
public:
    using ZuAbstMMatrix::makeMMatrix;

    void clear() override {
        ZuAbstMMatrix::clear();
        _value = std::vector<T>();
        _hasValue = false;
    }
    // Both sizes and new zeroed storage; the old storage is dropped once the
    // new one exists.
    void makeMMatrix(int32_t isize, int32_t jsize) override { allocate(isize, jsize); }

    ZuDenseStorage denseStorage() const override {
        if (!_hasValue) return {};
        return {Kind, const_cast<T*>(_value.data()), static_cast<int64_t>(_value.size()), jsize(), 1};
    }
    const void* storageIdentity() const override {
        return _value.empty() ? static_cast<const void*>(this) : static_cast<const void*>(_value.data());
    }

    // The sizes, whether there is storage, its length and every stored element.
    void writeSerial(jsem::SerialWriter& out) const override {
        writeSizes(out);
        jsem::DataOutputStream& data = out.data();
        data.writeBoolean(_hasValue);
        data.writeInt(static_cast<int32_t>(_value.size()));
        if constexpr (std::is_same_v<T, double>)
            data.writeDoubles(_value.data(), _value.size());
        else if constexpr (std::is_same_v<T, float>)
            data.writeFloats(_value.data(), _value.size());
        else if constexpr (std::is_same_v<T, int16_t>)
            data.writeShorts(_value.data(), _value.size());
        else
            data.write(_value.data(), _value.size());
    }
    // Restores what writeSerial wrote; the storage grows only as its bytes arrive.
    void readSerial(jsem::SerialReader& in) {
        jsem::DataInputStream& data = in.data();
        const int32_t isize = data.readInt();
        const int32_t jsize = data.readInt();
        const bool has = data.readBoolean();
        const uint32_t length = in.readCount();
        std::vector<T> values;
        constexpr uint32_t kPiece = 65536;
        for (uint32_t done = 0; done < length;) {
            const uint32_t n = std::min(kPiece, length - done);
            values.resize(done + n);
            T* dst = values.data() + done;
            if constexpr (std::is_same_v<T, double>)
                data.readDoubles(dst, n);
            else if constexpr (std::is_same_v<T, float>)
                data.readFloats(dst, n);
            else if constexpr (std::is_same_v<T, int16_t>)
                data.readShorts(dst, n);
            else
                data.readFully(dst, n);
            done += n;
        }
        _isize = isize;
        _jsize = jsize;
        _hasValue = has;
        _value = std::move(values);
    }

protected:
    ZuMMatrixStorage() = default;

    // Stores the sizes and new zeroed storage of isize x jsize elements.
    void allocate(int32_t isize, int32_t jsize) {
        const int64_t n = storageLength(isize, jsize);
        std::vector<T> fresh(static_cast<size_t>(n));
        _isize = isize;
        _jsize = jsize;
        _value = std::move(fresh);
        _hasValue = true;
    }
    // The checked flat position of (i, j).
    size_t position(int32_t i, int32_t j) const {
        if (!_hasValue) raiseNoStorage();
        const int64_t p = j + static_cast<int64_t>(i) * jsize();
        const auto n = static_cast<int64_t>(_value.size());
        if (p < 0 || p >= n) raiseIndex(p, n);
        return static_cast<size_t>(p);
    }

    std::vector<T> _value;
    bool _hasValue = false;
};

} // namespace zupkg::fund::mmatrix

// Large matrices of which only some elements are defined, held row by row
// as the defined elements' column indices (ascending, as long as rows are
// built through setValue) and single-precision values. An element never
// defined reads as undefinedValueDF() (0.0) and shows as "U" in the text
// form; defining one, with any value, keeps it defined until the matrix is
// cleared or re-made. ZuLargeSparseMMatrixOf holds the rows for a width of
// column index: its first capacity of a row and the slots a full row grows by.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jsem/DataStream.hpp"
#include "jsem/Serial.hpp"
#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"

namespace zupkg::fund::mmatrix {

class ZuAbstLargeSparseMMatrix : public ZuAbstMMatrix, public virtual ZuLargeSparseMMatrix {
public:
    using ZuAbstMMatrix::makeMMatrix;
    using ZuAbstMMatrix::setValues;
    using ZuAbstMMatrix::toAppendable;

    // The defined value of column j in row i, else undefinedValueDF().
    double getValue(int32_t i, int32_t j) const override;
    // Defines or overwrites column j of row i; a column after the row's last
    // defined one is appended without a search.
    void setValue(int32_t i, int32_t j, double v) override;
    // The text form, "U" for every element not defined.
    std::string& toAppendable(std::string& out, std::string_view format, std::string_view delimiter,
                              std::string_view lineSeparator) const override;
    double undefinedValueDF() const override { return 0.0; }
    const void* storageIdentity() const override { return this; }

protected:
    ZuAbstLargeSparseMMatrix() = default;

private:
    // The slot of column j in row i, or -(insertion point) - 1.
    int32_t searchK(int32_t i, int32_t j) const;
};

template <class Index, int32_t FirstCapacity, int32_t Growth>
class ZuLargeSparseMMatrixOf : public ZuAbstLargeSparseMMatrix {
public:
    using ZuAbstMMatrix::makeMMatrix;

    void clear() override {
        ZuAbstMMatrix::clear();
        _jnum = {};
        _jインデクlist = {};
        _v定義要素list = {};
        _hasRows = false;
    }
    // Each row keeps its own lists.
    int64_t storageEntries(int32_t rows, int32_t) const override { return rows; }
    // The sizes and isize() empty rows.
    void makeMMatrix(int32_t isize, int32_t jsize) override {
        const auto n = static_cast<size_t>(storageLength(isize, 1));
        std::vector<Index> counts(n);
        std::vector<std::vector<Index>> indexes(n);
        std::vector<std::vector<float>> values(n);
        _isize = isize;
        _jsize = jsize;
        _jnum = std::move(counts);
        _jインデクlist = std::move(indexes);
        _v定義要素list = std::move(values);
        _hasRows = true;
    }

    int32_t jnumDF(int32_t i) const override { return _jnum[row(i)]; }
    int32_t jDF(int32_t i, int32_t k) const override {
        const size_t r = row(i);
        return _jインデクlist[r][slot(r, k)];
    }
    double getValueDF(int32_t i, int32_t k) const override {
        const size_t r = row(i);
        return _v定義要素list[r][slot(r, k)];
    }
    void setValueDF(int32_t i, int32_t k, double v) override {
        const size_t r = row(i);
        _v定義要素list[r][slot(r, k)] = static_cast<float>(v);
    }
    // Inserts column j with value v at slot k, moving the slots from k on one
    // place up; a row without room grows to max(k, n) + Growth slots.
    void inseartDF(int32_t i, int32_t k, int32_t j, double v) override {
        const size_t r = row(i);
        if (k < 0) raiseIndex(k, static_cast<int64_t>(_jインデクlist[r].size()));
        std::vector<Index>& idx = _jインデクlist[r];
        std::vector<float>& val = _v定義要素list[r];
        const int32_t n = _jnum[r];
        if (idx.empty()) {
            idx.assign(FirstCapacity, Index{0});
            val.assign(FirstCapacity, 0.0f);
        }
        const auto capacity = static_cast<int32_t>(idx.size());
        if (k >= capacity || n >= capacity) {
            const auto grown = static_cast<size_t>(std::max(k, n)) + Growth;
            idx.resize(grown, Index{0});
            val.resize(grown, 0.0f);
        }
        for (int32_t s = n - 1; s >= k; --s) {
            idx[static_cast<size_t>(s) + 1] = idx[static_cast<size_t>(s)];
            val[static_cast<size_t>(s) + 1] = val[static_cast<size_t>(s)];
        }
        idx[static_cast<size_t>(k)] = static_cast<Index>(j);
        val[static_cast<size_t>(k)] = static_cast<float>(v);
        _jnum[r] = static_cast<Index>(n + 1);
    }

    // The slots a row has room for, 0 for a row without arrays.
    int32_t capacityDF(int32_t i) const { return static_cast<int32_t>(_jインデクlist[row(i)].size()); }

    // The sizes, then per row its count, its capacity and its slots.
    void writeSerial(jsem::SerialWriter& out) const override {
        writeSizes(out);
        jsem::DataOutputStream& data = out.data();
        data.writeBoolean(_hasRows);
        data.writeInt(static_cast<int32_t>(_jnum.size()));
        for (size_t r = 0; r < _jnum.size(); ++r) {
            data.writeInt(_jnum[r]);
            const std::vector<Index>& idx = _jインデクlist[r];
            data.writeInt(static_cast<int32_t>(idx.size()));
            for (Index c : idx)
                data.writeInt(c);
            data.writeFloats(_v定義要素list[r].data(), _v定義要素list[r].size());
        }
    }
    void readSerial(jsem::SerialReader& in) {
        jsem::DataInputStream& data = in.data();
        const int32_t isize = data.readInt();
        const int32_t jsize = data.readInt();
        const bool has = data.readBoolean();
        const uint32_t rows = in.readCount();
        std::vector<Index> counts;
        std::vector<std::vector<Index>> indexes;
        std::vector<std::vector<float>> values;
        for (uint32_t r = 0; r < rows; ++r) {
            counts.push_back(static_cast<Index>(data.readInt()));
            const uint32_t capacity = in.readCount();
            std::vector<Index> idx;
            for (uint32_t s = 0; s < capacity; ++s)
                idx.push_back(static_cast<Index>(data.readInt()));
            std::vector<float> val(capacity);
            data.readFloats(val.data(), val.size());
            indexes.push_back(std::move(idx));
            values.push_back(std::move(val));
        }
        _isize = isize;
        _jsize = jsize;
        _hasRows = has;
        _jnum = std::move(counts);
        _jインデクlist = std::move(indexes);
        _v定義要素list = std::move(values);
    }

protected:
    ZuLargeSparseMMatrixOf() = default;

    // The checked position of row i.
    size_t row(int32_t i) const {
        if (!_hasRows) raiseNoStorage();
        if (i < 0 || static_cast<size_t>(i) >= _jnum.size())
            raiseIndex(i, static_cast<int64_t>(_jnum.size()));
        return static_cast<size_t>(i);
    }
    // The checked slot k of row r, whose arrays must exist.
    size_t slot(size_t r, int32_t k) const {
        const size_t capacity = _jインデクlist[r].size();
        if (capacity == 0) throw jsem::NullReference("row " + std::to_string(r) + " defines no element");
        if (k < 0 || static_cast<size_t>(k) >= capacity) raiseIndex(k, static_cast<int64_t>(capacity));
        return static_cast<size_t>(k);
    }

    // n(i), the defined elements of each row.
    std::vector<Index> _jnum;
    // The column indices of each row; a row without arrays has none.
    std::vector<std::vector<Index>> _jインデクlist;
    // The values of each row, slot by slot.
    std::vector<std::vector<float>> _v定義要素list;
    bool _hasRows = false;
};

} // namespace zupkg::fund::mmatrix

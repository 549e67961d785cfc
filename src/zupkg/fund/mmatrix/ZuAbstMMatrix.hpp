// The abstract base of every matrix kind: the two sizes, and every generic
// operation (element-wise arithmetic, products, copies, the text forms and
// the binary matrix file) built on the two primitives getValue and setValue.
//
// The primitives stay virtual, but the bulk operations look once at how
// their operands keep their elements (denseStorage) and, for the in-memory
// real, half and byte kinds, run a typed loop over the storage instead of a
// virtual call per element. Each typed loop visits and rounds the elements in
// the order and by the rules of the per-element loop, so both give the same
// results bit for bit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"

namespace zupkg::fund::mmatrix {

// The element types of the storages the typed loops know.
enum class ZuDenseKind : uint8_t {
    None,   // no typed access: use getValue and setValue
    Double, // 64-bit reals, each stored value rounded to single precision
    Float,  // 32-bit reals
    Half,   // the toolkit's 16-bit half codes
    Byte,   // signed bytes, values truncated and cut to 8 bits
};

// Where a kind keeps its elements: element (i, j) is data[i * rowStep + j *
// colStep], for every (i, j) whose position lies in 0 .. length - 1 (the
// in-memory kinds check nothing else, so this also covers indices beyond the
// sizes).
struct ZuDenseStorage {
    ZuDenseKind kind = ZuDenseKind::None;
    void* data = nullptr;
    int64_t length = 0;
    int64_t rowStep = 0;
    int64_t colStep = 0;

    // Whether every element of the rows x cols corner lies in the storage.
    bool covers(int32_t rows, int32_t cols) const;
};

class ZuAbstMMatrix : public virtual ZuOperativeMMatrix {
public:
    using ZuOperativeMMatrix::makeMMatrix;
    using ZuOperativeMMatrix::setValues;

    ~ZuAbstMMatrix() override = default;

    // A copy: a field copy of this object given fresh storage by its own
    // makeMMatrix(isize(), jsize()), then every element written through the
    // copy's setValue.
    std::shared_ptr<ZuConstMMatrix> clone() const override;
    // clone(), as the given type; TypeMismatch when the copy is not one.
    template <class T> std::shared_ptr<T> cloneAs() const {
        auto copy = std::dynamic_pointer_cast<T>(clone());
        if (!copy) throw jsem::TypeMismatch(className() + " does not copy into the type asked for");
        return copy;
    }
    // The text form with "%1.5g", rows on lines of their own.
    std::string toString() const override;

    ZuMMatrix& add(double v) override { return addValue(v); }
    ZuMMatrix& add(const ZuConstMMatrix& other) override;
    ZuMMatrix& addValue(double v) override;
    void clear() override;
    // A new, zeroed ZuMMatrixImpl of that size (the sparse kinds make their own kind).
    virtual std::shared_ptr<ZuOperativeMMatrix> createMMatrix(int32_t isize, int32_t jsize) const;
    ZuMMatrix& div(double v) override { return divValue(v); }
    ZuMMatrix& divValue(double v) override;
    void fillValue(double v) override;
    std::vector<std::vector<double>> getValues2d() const override;
    std::vector<std::vector<float>> getValues2f() const override;
    int32_t isize() const override { return _isize; }
    int32_t jsize() const override { return _jsize; }
    // Sets the two sizes only; the storage kinds allocate zeroed storage.
    void makeMMatrix(int32_t isize, int32_t jsize) override;
    void makeMMatrix(int32_t isize, int32_t jsize, const std::vector<double>& values) override;
    void makeMMatrix(const ZuConstMMatrix& other) override;
    // The number of rows and the length of row 0; no rows is an index failure.
    void makeMMatrix(const std::vector<std::vector<double>>& rows) override;
    virtual void makeMMatrix(const std::vector<std::vector<float>>& rows);
    void mkMMatrix(int32_t isize, int32_t jsize) override { makeMMatrix(isize, jsize); }
    void mkMMatrix(int32_t isize, int32_t jsize, const std::vector<double>& values) override {
        makeMMatrix(isize, jsize, values);
    }
    void mkMMatrix(const ZuConstMMatrix& other) override { makeMMatrix(other); }
    void mkMMatrix(const std::vector<std::vector<double>>& rows) override { makeMMatrix(rows); }
    ZuMMatrix& mul(double v) override { return mulValue(v); }
    // The product this x other, written back over this matrix's own elements;
    // other must be jsize() x jsize(). Each element of the product passes
    // through a single-precision ZuMMatrixImpl first.
    ZuOperativeMMatrix& mul(const ZuConstMMatrix& other) override;
    // out(i, j) := the sum over k ascending of other(k, j) x this(i, k).
    ZuOperativeMMatrix& mulConst(const ZuConstMMatrix& other, ZuOperativeMMatrix& out) const override;
    ZuMMatrix& mulValue(double v) override;
    // Reads the binary matrix file: the two sizes, then every element. The
    // elements are read in full before the matrix is re-made, so a stream
    // that ends early (EndOfFile) or claims sizes without storage
    // (ZuMMatrixException) leaves the matrix as it was.
    virtual void read(jsem::DataInputStream& stream);
    // Every element (i, j) of this matrix's own size := other.getValue(i, j).
    void setValues(const ZuConstMMatrix& other) override;
    void setValues(const std::vector<double>& values) override;
    void setValues(const std::vector<std::vector<double>>& rows) override;
    virtual void setValues(const std::vector<std::vector<float>>& rows);
    ZuMMatrix& sub(double v) override { return subValue(v); }
    ZuMMatrix& sub(const ZuConstMMatrix& other) override;
    ZuMMatrix& subValue(double v) override;
    std::string& toAppendable(std::string& out, std::string_view format, std::string_view delimiter,
                              std::string_view lineSeparator) const override;
    // The same text written to a byte sink as UTF-8; its I/O failures reach the caller.
    jsem::OutputStream& toAppendable(jsem::OutputStream& out, std::string_view format,
                                     std::string_view delimiter, std::string_view lineSeparator) const;
    std::string toLineString() const override;
    // Writes the binary matrix file (big-endian sizes, then every element as
    // a 64-bit real, NaN as 7FF8000000000000) and flushes; the stream stays open.
    virtual void write(jsem::DataOutputStream& stream) const;
    // The same onto a path stream ("-" standard output, ".gz" gzip), closed afterwards.
    virtual void write(const io::Path& path) const;

    // How this matrix keeps its elements, for the typed loops; none by default.
    virtual ZuDenseStorage denseStorage() const;
    // What this matrix's elements live in: matrices answering the same
    // address may share elements. None (the default) means unknown, so the
    // product then assumes that the result may share them.
    virtual const void* storageIdentity() const { return nullptr; }

    // The storage of any matrix, none for kinds that are no ZuAbstMMatrix.
    static ZuDenseStorage denseStorageOf(const ZuConstMMatrix& m);
    static const void* storageIdentityOf(const ZuConstMMatrix& m);
    // m's refusal of bulk writes over its rows x cols corner (see checkElementWrites).
    static void checkElementWritesOf(const ZuConstMMatrix& m, int32_t rows, int32_t cols);

    // Makes the matrix kinds known to the serial reader; idempotent.
    static void registerSerialTypes();

protected:
    ZuAbstMMatrix() = default;
    ZuAbstMMatrix(const ZuAbstMMatrix&) = default;
    ZuAbstMMatrix& operator=(const ZuAbstMMatrix&) = default;

    // A copy of this object's own fields for clone(); clone() then gives it
    // storage of its own through makeMMatrix.
    virtual std::shared_ptr<ZuAbstMMatrix> shallowCopy() const = 0;
    // Called before a bulk operation writes every element of the rows x cols
    // corner; a kind that refuses some of those writes raises here, before
    // anything has changed.
    virtual void checkElementWrites(int32_t rows, int32_t cols) const;
    // Called by read once the sizes are known, before anything changes.
    virtual void checkReadShape(int32_t rows, int32_t cols);
    // The entries of storage that makeMMatrix(rows, cols) takes: one per
    // element unless a kind keeps something per row (or per diagonal place).
    virtual int64_t storageEntries(int32_t rows, int32_t cols) const {
        return static_cast<int64_t>(rows) * cols;
    }
    // The element count of isize x jsize, or NegativeSize when no storage can hold it.
    static int64_t storageLength(int32_t isize, int32_t jsize);
    [[noreturn]] static void raiseIndex(int64_t position, int64_t length);
    [[noreturn]] static void raiseNoStorage();

    // Writes the two sizes; the in-memory kinds follow with their storage.
    void writeSizes(jsem::SerialWriter& out) const;

    int32_t _isize = 0;
    int32_t _jsize = 0;

private:
    std::string toString(std::string_view lineSeparator) const;
    // other's elements over this matrix's rows x cols corner, typed when both allow it.
    void copyElements(const ZuConstMMatrix& other, int32_t rows, int32_t cols);
    ZuMMatrix& combine(const ZuConstMMatrix& other, bool subtract);
    // Replaces each element x by op(x), through the typed writer.
    template <class Op> ZuMMatrix& mapValues(Op op);
};

} // namespace zupkg::fund::mmatrix

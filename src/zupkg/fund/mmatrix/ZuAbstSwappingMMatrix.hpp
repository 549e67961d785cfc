// The disk-backed matrices' shared part: the elements live in an exclusive
// temporary file (owner-only), element (i, j) at byte e * (i * jsize() + j)
// for an element of e bytes, offsets in 64 bits. No element is cached: every
// getValue and setValue is one positioned read or write. An I/O failure,
// reading past the end of the file among them, reaches the caller. A file
// the matrix drops (re-made, cleared, destroyed) is closed and deleted; the
// rest go when the process ends.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "jsem/RandomAccessFile.hpp"
#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"

namespace zupkg::fund::mmatrix {

class ZuAbstSwappingMMatrix : public ZuAbstMMatrix {
public:
    using ZuAbstMMatrix::makeMMatrix;

    ~ZuAbstSwappingMMatrix() override;
    ZuAbstSwappingMMatrix(const ZuAbstSwappingMMatrix&) = delete;
    ZuAbstSwappingMMatrix& operator=(const ZuAbstSwappingMMatrix&) = delete;

    // Sizes 0; the file is closed and deleted (a close failure is raised
    // once the file is gone all the same).
    void clear() override;
    // The sizes and a new file of full length, its elements reading 0. When
    // the file cannot be made the matrix keeps its sizes and file.
    void makeMMatrix(int32_t isize, int32_t jsize) override;

    const void* storageIdentity() const override { return this; }
    // A file handle has no serial form.
    [[noreturn]] void writeSerial(jsem::SerialWriter& out) const override;

    double getValue(int32_t i, int32_t j) const override;
    void setValue(int32_t i, int32_t j, double v) override;

    // The path of the matrix's file, none when it has none.
    std::optional<std::string> filePath() const;

    // For the bulk operations, which visit whole rows: count elements from
    // the one at position first (row after row, first = i * jsize() + j) in
    // one read or one write. A read past the end of the file fails as
    // getValue does. The values are coded in order; when one is refused,
    // those before it are written and the refusal is raised.
    void readElements(int64_t first, int32_t count, double* out) const;
    void writeElements(int64_t first, int32_t count, const double* values);

protected:
    explicit ZuAbstSwappingMMatrix(int32_t elementBytes) : _elementBytes(elementBytes) {}

    // An element's bytes as a real, and a real as the bytes the kind stores
    // (raising what the kind refuses before anything is written).
    virtual double decode(const unsigned char* bytes) const = 0;
    virtual void encode(double v, unsigned char* bytes) const = 0;

    std::unique_ptr<jsem::RandomAccessFile> _value;

private:
    const int32_t _elementBytes;
};

} // namespace zupkg::fund::mmatrix

/*
 * Implements once, for the different kinds of matrix storage, the copying, text output,
 * arithmetic, products and binary file format of a matrix. Loops run over sizes taken from isize()
 * and jsize() and reach the elements through a reader or writer that ZuDenseKernels supplies.
 * Operations that change existing elements call checkElementWrites first, so a refusal comes
 * before the first store. Storage identities tell whether two matrices may share elements, which
 * decides how copies, sums and products proceed. Making a matrix sets its sizes and storage before
 * values are put in.
 */
#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include <mutex>
#include <type_traits>

#include "jsem/DataStream.hpp"
#include "jsem/Format.hpp"
#include "zupkg/fund/mmatrix/ZuDenseKernels.hpp"
#include "zupkg/fund/mmatrix/ZuDiagonalMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixIF.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixSF.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix1Impl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixBImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixHImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuTransposedMMatrix.hpp"

namespace zupkg::fund::mmatrix {

using K = ZuDenseKernels;

namespace {
// The longest int64_t text has 20 characters with its sign, so the buffer suffices and the error
// code of to_chars needs no test.
void appendDecimal(std::string& out, int64_t v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The matrix file's elements are staged in pieces of this many reals, so a
// stream claiming more elements than it holds ends before that much is kept.
constexpr int64_t kReadPiece = 131072;
// write() gathers this many reals before passing them on, which bounds its extra memory at 64 KiB
// however large the matrix is.
constexpr size_t kWritePiece = 8192;
} // namespace

// Tests whether a rows x cols corner lies inside the storage. With steps that are not negative the
// bottom right element has the highest position, so checking that one is enough: 3 x 4 with
// rowStep 4 and colStep 1 ends at 2 * 4 + 3 * 1 = 11 and needs a length of at least 12.
bool ZuDenseStorage::covers(int32_t rows, int32_t cols) const {
    if (kind == ZuDenseKind::None) return false;
    // An empty corner touches no element, so it counts as covered even when data is null.
    if (rows <= 0 || cols <= 0) return true;
    if (data == nullptr || rowStep < 0 || colStep < 0) return false;
    const int64_t last = static_cast<int64_t>(rows - 1) * rowStep + static_cast<int64_t>(cols - 1) * colStep;
    return last < length;
}

ZuDenseStorage ZuAbstMMatrix::denseStorage() const {
    return {};
}

// A matrix of another class hierarchy yields a default descriptor, the same answer as the base
// denseStorage(), so callers need no extra case.
ZuDenseStorage ZuAbstMMatrix::denseStorageOf(const ZuConstMMatrix& m) {
    auto a = dynamic_cast<const ZuAbstMMatrix*>(&m);
    return a != nullptr ? a->denseStorage() : ZuDenseStorage{};
}

// Null means that the storage is unknown, not that it is separate. mulConst therefore treats a
// null identity as possible sharing.
const void* ZuAbstMMatrix::storageIdentityOf(const ZuConstMMatrix& m) {
    auto a = dynamic_cast<const ZuAbstMMatrix*>(&m);
    return a != nullptr ? a->storageIdentity() : nullptr;
}

void ZuAbstMMatrix::checkElementWritesOf(const ZuConstMMatrix& m, int32_t rows, int32_t cols) {
    if (auto a = dynamic_cast<const ZuAbstMMatrix*>(&m)) a->checkElementWrites(rows, cols);
}

// The base accepts every shape. An override refuses one by throwing, and since callers ask before
// they open a writer, the elements are then still unchanged.
void ZuAbstMMatrix::checkElementWrites(int32_t rows, int32_t cols) const {
    (void)rows;
    (void)cols;
}

// Unless overridden, a shape can be read from a file exactly when it can be written element by
// element.
void ZuAbstMMatrix::checkReadShape(int32_t rows, int32_t cols) {
    checkElementWrites(rows, cols);
}

// Multiplies in 64 bits, as the product may not fit in 32: 50000 x 50000 is 2500000000, above the
// limit of 2147483647, and throws. A product of zero passes, so empty matrices are allowed.
int64_t ZuAbstMMatrix::storageLength(int32_t isize, int32_t jsize) {
    const int64_t n = static_cast<int64_t>(isize) * jsize;
    if (n < 0 || n > std::numeric_limits<int32_t>::max())
        throw jsem::NegativeSize("no storage holds " + std::to_string(isize) + " x " + std::to_string(jsize) +
                                 " elements");
    return n;
}

void ZuAbstMMatrix::raiseIndex(int64_t position, int64_t length) {
    throw jsem::IndexError("Index " + std::to_string(position) + " out of bounds for length " +
                           std::to_string(length));
}

void ZuAbstMMatrix::raiseNoStorage() {
    throw jsem::NullReference("the matrix has no storage");
}

// --- copies and text ---

std::shared_ptr<ZuConstMMatrix> ZuAbstMMatrix::clone() const {
    std::shared_ptr<ZuAbstMMatrix> copy = shallowCopy();
    const int32_t rows = isize();
    const int32_t cols = jsize();
    // The copy needs storage of the right size before elements can go in. They are then read from
    // this matrix, not from the shallow copy.
    copy->makeMMatrix(rows, cols);
    copy->copyElements(*this, rows, cols);
    return copy;
}

namespace {

// Copies the rows x cols corner as it is stored when both sides keep their
// elements in one codec that gives them back unchanged; false otherwise.
// A function template of its own, so that both sides stay dependent and the
// branches for other kinds are never looked at.
template <class W, class R> bool copyExactly(const W& to, const R& from, int32_t rows, int32_t cols) {
    // The codec comparison is nested because Codec may be named only once both sides are known to
    // be dense. A single combined condition would name it for the other kinds too.
    if constexpr (W::dense && R::dense) {
        if constexpr (std::is_same_v<typename W::Codec, typename R::Codec>) {
            // Sharing a codec is not enough: one that does not reproduce its stored form exactly
            // has to go through get and set in copyElements.
            if (!W::Codec::copiesExactly()) return false;
            // Whole rows at once where both are contiguous (memmove, as the two may
            // be one storage); otherwise element by element in the usual order.
            using T = typename W::Codec::T;
            for (int32_t i = 0; i < rows; ++i) {
                if (to.colStep == 1 && from.colStep == 1) {
                    // Rows are moved one by one because rowStep may leave gaps between them;
                    // colStep 1 only makes the elements within a row adjacent.
                    std::memmove(to.p + i * to.rowStep, from.p + i * from.rowStep,
                                 static_cast<size_t>(cols) * sizeof(T));
                    continue;
                }
                for (int32_t j = 0; j < cols; ++j)
                    to.p[to.at(i, j)] = from.p[from.at(i, j)];
            }
            return true;
        }
    }
    return false;
}

} // namespace

// The sizes come from the caller, and so does the write check: setValues and mul call
// checkElementWrites before coming here. The generic lambdas let one loop body serve each pairing
// of writer and reader type.
void ZuAbstMMatrix::copyElements(const ZuConstMMatrix& other, int32_t rows, int32_t cols) {
    // A source without a known identity may be reading the very elements being written, so working
    // on whole rows is requested only when the identity is known.
    const bool rowsAtOnce = storageIdentityOf(other) != nullptr;
    K::withWriter(
        *this, rows, cols,
        [&](auto w) {
            K::withReader(other, rows, cols, [&](auto r) {
                // Elements that a store would give back unchanged move as they are.
                if (copyExactly(w, r, rows, cols)) return;
                for (int32_t i = 0; i < rows; ++i)
                    for (int32_t j = 0; j < cols; ++j)
                        w.set(i, j, r.get(i, j));
            });
        },
        rowsAtOnce);
}

std::string ZuAbstMMatrix::toString() const {
    return toString(io::ZuIOMacro::LSEP);
}

std::string ZuAbstMMatrix::toString(std::string_view lineSeparator) const {
    std::string out;
    toAppendable(out, DEFAULT_FORMAT_DOUBLE, DEFAULT_DELIMIT, lineSeparator);
    return out;
}

std::string ZuAbstMMatrix::toLineString() const {
    return toString(" ");
}

// Each row is preceded by the line separator, so the sizes form the first line and none follows
// the last row. With delimiter "," and separator "/" a 2 x 2 matrix has the layout 2,2/a,b/c,d.
std::string& ZuAbstMMatrix::toAppendable(std::string& out, std::string_view format,
                                         std::string_view delimiter, std::string_view lineSeparator) const {
    const int32_t rows = isize();
    const int32_t cols = jsize();
    appendDecimal(out, rows);
    out += delimiter;
    appendDecimal(out, cols);
    K::withReader(*this, rows, cols, [&](auto r) {
        for (int32_t i = 0; i < rows; ++i) {
            out += lineSeparator;
            for (int32_t j = 0; j < cols; ++j) {
                const jsem::FormatArg arg(r.get(i, j));
                jsem::appendFormat(out, format, &arg, 1);
                if (j < cols - 1) out += delimiter;
            }
        }
    });
    return out;
}

// Builds the whole text in memory and writes it in one call. The stream is neither flushed nor
// closed.
jsem::OutputStream& ZuAbstMMatrix::toAppendable(jsem::OutputStream& out, std::string_view format,
                                                std::string_view delimiter,
                                                std::string_view lineSeparator) const {
    std::string text;
    toAppendable(text, format, delimiter, lineSeparator);
    out.write(text);
    return out;
}

// --- making and setting ---

void ZuAbstMMatrix::clear() {
    // Resets the sizes only. A kind with its own storage has to release it in an override, as
    // ZuLargeSparseMMatrixOf does.
    _isize = 0;
    _jsize = 0;
}

// The result is a ZuMMatrixImpl whatever kind this matrix is, so it does not inherit this kind's
// storage.
std::shared_ptr<ZuOperativeMMatrix> ZuAbstMMatrix::createMMatrix(int32_t isize, int32_t jsize) const {
    return std::make_shared<ZuMMatrixImpl>(isize, jsize);
}

// Records the sizes only; allocating is left to overrides. The overloads below call this one
// virtually, so a derived kind has its storage ready before setValues runs.
void ZuAbstMMatrix::makeMMatrix(int32_t isize, int32_t jsize) {
    _isize = isize;
    _jsize = jsize;
}

void ZuAbstMMatrix::makeMMatrix(int32_t isize, int32_t jsize, const std::vector<double>& values) {
    makeMMatrix(isize, jsize);
    setValues(values);
}

void ZuAbstMMatrix::makeMMatrix(const ZuConstMMatrix& other) {
    makeMMatrix(other.isize(), other.jsize());
    setValues(other);
}

void ZuAbstMMatrix::makeMMatrix(const std::vector<std::vector<double>>& rows) {
    // Must come before rows[0] is read. The first row alone fixes the column count; a shorter
    // later row is detected in setRows, by which time the matrix already has its new sizes.
    if (rows.empty()) raiseIndex(0, 0);
    makeMMatrix(static_cast<int32_t>(rows.size()), static_cast<int32_t>(rows[0].size()));
    setValues(rows);
}

void ZuAbstMMatrix::makeMMatrix(const std::vector<std::vector<float>>& rows) {
    if (rows.empty()) raiseIndex(0, 0);
    makeMMatrix(static_cast<int32_t>(rows.size()), static_cast<int32_t>(rows[0].size()));
    setValues(rows);
}

void ZuAbstMMatrix::setValues(const ZuConstMMatrix& other) {
    // This matrix's sizes decide how much is copied; they are not compared with those of other
    // here.
    const int32_t rows = isize();
    const int32_t cols = jsize();
    checkElementWrites(rows, cols);
    copyElements(other, rows, cols);
}

void ZuAbstMMatrix::setValues(const std::vector<double>& values) {
    const int32_t rows = isize();
    const int32_t cols = jsize();
    checkElementWrites(rows, cols);
    const auto n = static_cast<int64_t>(values.size());
    K::withWriter(*this, rows, cols, [&](auto w) {
        for (int32_t i = 0; i < rows; ++i) {
            for (int32_t j = 0; j < cols; ++j) {
                // Values are expected row by row: in a 2 x 3 matrix element (1, 2) is values[5].
                // Surplus values are ignored, while a list that is too short throws at the first
                // missing position, after the earlier elements have gone to the writer.
                const int64_t p = j + static_cast<int64_t>(i) * cols;
                if (p < 0 || p >= n) raiseIndex(p, n);
                w.set(i, j, values[static_cast<size_t>(p)]);
            }
        }
    });
}

namespace {
// Fills the isize x jsize corner from nested rows, ignoring surplus rows and columns. Bounds are
// tested as the loop advances, so a missing row or element throws after the preceding ones have
// been passed to the writer.
template <class R>
void setRows(ZuAbstMMatrix& m, const std::vector<std::vector<R>>& rows, int32_t isize, int32_t jsize) {
    K::withWriter(m, isize, jsize, [&](auto w) {
        for (int32_t i = 0; i < isize; ++i) {
            if (static_cast<size_t>(i) >= rows.size())
                throw jsem::IndexError("Index " + std::to_string(i) + " out of bounds for length " +
                                       std::to_string(rows.size()));
            const std::vector<R>& row = rows[static_cast<size_t>(i)];
            for (int32_t j = 0; j < jsize; ++j) {
                if (static_cast<size_t>(j) >= row.size())
                    throw jsem::IndexError("Index " + std::to_string(j) + " out of bounds for length " +
                                           std::to_string(row.size()));
                w.set(i, j, static_cast<double>(row[static_cast<size_t>(j)]));
            }
        }
    });
}
} // namespace

void ZuAbstMMatrix::setValues(const std::vector<std::vector<double>>& rows) {
    checkElementWrites(isize(), jsize());
    setRows(*this, rows, isize(), jsize());
}

void ZuAbstMMatrix::setValues(const std::vector<std::vector<float>>& rows) {
    checkElementWrites(isize(), jsize());
    setRows(*this, rows, isize(), jsize());
}

std::vector<std::vector<double>> ZuAbstMMatrix::getValues2d() const {
    const int32_t rows = isize();
    const int32_t cols = jsize();
    // A negative size would turn into a huge size_t, so it is taken as zero; the loops below then
    // do not run either.
    std::vector<std::vector<double>> out(static_cast<size_t>(std::max(rows, 0)));
    K::withReader(*this, rows, cols, [&](auto r) {
        for (int32_t i = 0; i < rows; ++i) {
            auto& row = out[static_cast<size_t>(i)];
            row.resize(static_cast<size_t>(std::max(cols, 0)));
            for (int32_t j = 0; j < cols; ++j)
                row[static_cast<size_t>(j)] = r.get(i, j);
        }
    });
    return out;
}

// Elements are read as double and narrowed to float, so digits beyond single precision are lost.
std::vector<std::vector<float>> ZuAbstMMatrix::getValues2f() const {
    const int32_t rows = isize();
    const int32_t cols = jsize();
    std::vector<std::vector<float>> out(static_cast<size_t>(std::max(rows, 0)));
    K::withReader(*this, rows, cols, [&](auto r) {
        for (int32_t i = 0; i < rows; ++i) {
            auto& row = out[static_cast<size_t>(i)];
            row.resize(static_cast<size_t>(std::max(cols, 0)));
            for (int32_t j = 0; j < cols; ++j)
                row[static_cast<size_t>(j)] = static_cast<float>(r.get(i, j));
        }
    });
    return out;
}

// --- element-wise arithmetic ---

void ZuAbstMMatrix::fillValue(double v) {
    const int32_t rows = isize();
    const int32_t cols = jsize();
    checkElementWrites(rows, cols);
    K::withWriter(*this, rows, cols, [&](auto w) { w.setAll(rows, cols, v); });
}

// Shared loop of the scalar operations. Each element is read back through the writer, changed in
// double and stored again, so a kind with narrower elements rounds at every call and a chain of
// calls can add up rounding.
template <class Op> ZuMMatrix& ZuAbstMMatrix::mapValues(Op op) {
    const int32_t rows = isize();
    const int32_t cols = jsize();
    checkElementWrites(rows, cols);
    K::withWriter(*this, rows, cols, [&](auto w) {
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < cols; ++j)
                w.set(i, j, op(w.get(i, j)));
    });
    return *this;
}

ZuMMatrix& ZuAbstMMatrix::addValue(double v) {
    return mapValues([v](double x) { return x + v; });
}

ZuMMatrix& ZuAbstMMatrix::subValue(double v) {
    return mapValues([v](double x) { return x - v; });
}

ZuMMatrix& ZuAbstMMatrix::mulValue(double v) {
    return mapValues([v](double x) { return x * v; });
}

// Multiplying by the reciprocal rounds twice, so results can differ from a true division in the
// last digit: 49 * (1.0 / 49) gives 0.9999999999999999. A zero v makes the factor infinite, which
// turns nonzero elements into infinities and zeros into NaN before they are stored.
ZuMMatrix& ZuAbstMMatrix::divValue(double v) {
    return mulValue(1.0 / v);
}

ZuMMatrix& ZuAbstMMatrix::add(const ZuConstMMatrix& other) {
    return combine(other, false);
}

ZuMMatrix& ZuAbstMMatrix::sub(const ZuConstMMatrix& other) {
    return combine(other, true);
}

// Common body of add and sub. Both checks precede the first store, so a size mismatch leaves this
// matrix as it was.
ZuMMatrix& ZuAbstMMatrix::combine(const ZuConstMMatrix& other, bool subtract) {
    const int32_t rows = isize();
    const int32_t cols = jsize();
    if (rows != other.isize() || cols != other.jsize()) throw ZuMMatrixException::sizeMismatch();
    checkElementWrites(rows, cols);
    const bool rowsAtOnce = storageIdentityOf(other) != nullptr;
    K::withWriter(
        *this, rows, cols,
        [&](auto w) {
            K::withReader(other, rows, cols, [&](auto r) {
                // The sign is chosen once, outside the loops, rather than for every element.
                if (subtract) {
                    for (int32_t i = 0; i < rows; ++i)
                        for (int32_t j = 0; j < cols; ++j)
                            w.set(i, j, w.get(i, j) - r.get(i, j));
                } else {
                    for (int32_t i = 0; i < rows; ++i)
                        for (int32_t j = 0; j < cols; ++j)
                            w.set(i, j, w.get(i, j) + r.get(i, j));
                }
            });
        },
        rowsAtOnce);
    return *this;
}

// --- products ---

ZuOperativeMMatrix& ZuAbstMMatrix::mulConst(const ZuConstMMatrix& other, ZuOperativeMMatrix& out) const {
    // An m x k matrix times a k x n matrix needs an m x n out, for example 2 x 3 times 3 x 4 into
    // 2 x 4. The result goes into out, which the caller must already have sized.
    const int32_t m = isize();
    const int32_t k = jsize();
    const int32_t n = other.jsize();
    if (k != other.isize() || m != out.isize() || n != out.jsize()) throw ZuMMatrixException::sizeMismatch();
    checkElementWritesOf(out, m, n);
    // An empty result ends here, so m and n are positive when the buffer below is sized.
    if (m <= 0 || n <= 0) return out;

    // Computing the whole product before storing it gives the per-element
    // results only when out shares no elements with an operand.
    const void* outId = storageIdentityOf(out);
    // The two operands may be the same matrix, since both are only read; what counts is that out
    // differs from each of them and that all three identities are known.
    const void* thisId = storageIdentity();
    const void* otherId = storageIdentityOf(other);
    const bool apart =
        outId != nullptr && thisId != nullptr && otherId != nullptr && outId != thisId && outId != otherId;
    // Each sum is stored before the next is computed, so a shared out changes later sums. With out
    // being this matrix [1 2] and other all ones, the first sum 3 replaces the 1 and the second
    // becomes 3 + 2 = 5, where the buffered path would give 3 twice.
    if (!apart) {
        for (int32_t i = 0; i < m; ++i) {
            for (int32_t j = 0; j < n; ++j) {
                double s = 0.0;
                for (int32_t kk = 0; kk < k; ++kk)
                    s = s + other.getValue(kk, j) * getValue(i, kk);
                out.setValue(i, j, s);
            }
        }
        return out;
    }
    // Each operand is passed as a pointer with a row step and a column step, so the kernel does
    // not depend on elements being stored row by row.
    const K::Operand a = K::operandOf(*this, m, k);
    const K::Operand b = K::operandOf(other, k, n);
    // Both factors are widened before multiplying, so the element count cannot overflow 32 bits.
    // The product lies here row by row, the order in which q walks through it below.
    std::vector<double> c(static_cast<size_t>(m) * static_cast<size_t>(n));
    K::product(a.data, a.rowStep, a.colStep, b.data, b.rowStep, b.colStep, c.data(), m, n, k);
    K::withWriter(out, m, n, [&](auto w) {
        size_t q = 0;
        for (int32_t i = 0; i < m; ++i)
            for (int32_t j = 0; j < n; ++j)
                w.set(i, j, c[q++]);
    });
    return out;
}

ZuOperativeMMatrix& ZuAbstMMatrix::mul(const ZuConstMMatrix& other) {
    const int32_t rows = isize();
    const int32_t cols = jsize();
    // The product is copied over this matrix's own elements, so it must have their shape.
    if (other.isize() != cols || other.jsize() != cols) throw ZuMMatrixException::sizeMismatch();
    checkElementWrites(rows, cols);
    // A separate target keeps this matrix intact while its elements are still needed as the left
    // operand. Passing *this as out would replace elements that later sums read.
    ZuMMatrixImpl product(rows, other.jsize());
    mulConst(other, product);
    copyElements(product, rows, cols);
    return *this;
}

// --- the binary matrix file ---

void ZuAbstMMatrix::read(jsem::DataInputStream& stream) {
    // Reads the layout that write() produces: two ints for rows and columns, then the elements as
    // doubles, row by row.
    const int32_t rows = stream.readInt();
    const int32_t cols = stream.readInt();
    // Widened before multiplying, so that large sizes are caught by the limit below instead of
    // overflowing.
    const int64_t count = static_cast<int64_t>(rows) * cols;
    if (rows < 0 || cols < 0 || count > std::numeric_limits<int32_t>::max())
        throw ZuMMatrixException(std::string(ZuMMatrixException::SIZE_MESSAGE) + " (" + std::to_string(rows) +
                                 " x " + std::to_string(cols) + " in the matrix file)");
    // Shape and storage are both judged from the header, before any element is read. For
    // ZuLargeSparseMMatrixOf, 200000 x 0 means 200000 entries against a limit of 131072 and is
    // refused, while 100000 x 0 passes.
    checkReadShape(rows, cols);
    // The storage a file makes follows the elements it holds: sizes whose
    // storage lies far beyond them (a row count with no columns) are refused.
    if (const int64_t entries = storageEntries(rows, cols); entries > std::max(count, kReadPiece))
        throw ZuMMatrixException(std::string(ZuMMatrixException::SIZE_MESSAGE) + " (" + std::to_string(rows) +
                                 " x " + std::to_string(cols) +
                                 " in the matrix file: " + std::to_string(entries) +
                                 " entries of storage for " + std::to_string(count) + " elements)");
    std::vector<double> values;
    // The buffer grows only as pieces arrive: 300000 elements are read as 131072, 131072 and
    // 37856.
    for (int64_t done = 0; done < count;) {
        const int64_t n = std::min(kReadPiece, count - done);
        // Resizing can move the buffer, so data() has to be taken again after it, as the next
        // statement does.
        values.resize(static_cast<size_t>(done + n));
        stream.readDoubles(values.data() + done, static_cast<size_t>(n));
        done += n;
    }
    // Remakes the matrix only after all elements have been read; until here this method has not
    // replaced the old sizes or elements, so an exception from the stream does not leave a
    // half-filled matrix.
    makeMMatrix(rows, cols);
    // No elements, nothing to store: a row count alone never drives a loop.
    if (count == 0) return;
    // values holds exactly rows * cols elements at this point, so q needs no bounds test.
    K::withWriter(*this, rows, cols, [&](auto w) {
        size_t q = 0;
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < cols; ++j)
                w.set(i, j, values[q++]);
    });
}

// Elements are written as doubles whatever the storage, and the kind is not recorded, so the file
// can be read into a matrix of another kind. read() depends on this order and must change together
// with it.
void ZuAbstMMatrix::write(jsem::DataOutputStream& stream) const {
    const int32_t rows = isize();
    const int32_t cols = jsize();
    stream.writeInt(rows);
    stream.writeInt(cols);
    std::vector<double> piece;
    piece.reserve(kWritePiece);
    K::withReader(*this, rows, cols, [&](auto r) {
        for (int32_t i = 0; i < rows; ++i) {
            for (int32_t j = 0; j < cols; ++j) {
                piece.push_back(r.get(i, j));
                // A full piece goes out and the vector is emptied but keeps its capacity. For
                // 20000 elements two pieces of 8192 are written here and the remaining 3616 after
                // the loops.
                if (piece.size() == kWritePiece) {
                    stream.writeDoubles(piece.data(), piece.size());
                    piece.clear();
                }
            }
        }
    });
    stream.writeDoubles(piece.data(), piece.size());
    // The stream is flushed but left open, since it belongs to the caller.
    stream.flush();
}

// The stream is owned here, so it is closed here once the other overload has flushed it. If
// writing throws, the unique_ptr still destroys it.
void ZuAbstMMatrix::write(const io::Path& path) const {
    std::unique_ptr<jsem::DataOutputStream> out = io::ZuIOMacro::newDOStreamForPath(path);
    write(*out);
    out->close();
}

// Writes the stored fields, rows first. A readSerial such as that of ZuLargeSparseMMatrixOf takes
// the two ints back in this order before its own data, so both sides have to change together.
void ZuAbstMMatrix::writeSizes(jsem::SerialWriter& out) const {
    out.data().writeInt(_isize);
    out.data().writeInt(_jsize);
}

namespace {
// Ties a type name to a function that builds an empty Kind and lets it load itself. Kind therefore
// needs kTypeName, a default constructor and a readSerial that the reader can be passed to.
template <class Kind> void registerKind() {
    jsem::registerSerialType(Kind::kTypeName, [](jsem::SerialReader& in) {
        auto m = std::make_shared<Kind>();
        m->readSerial(in);
        return jsem::ObjectRef(m);
    });
}
} // namespace

// May be called repeatedly and from several threads: call_once runs the list once and makes other
// callers wait until it is complete. If a registration throws, the next call starts the list
// again.
void ZuAbstMMatrix::registerSerialTypes() {
    static std::once_flag once;
    std::call_once(once, [] {
        registerKind<ZuMMatrixImpl>();
        registerKind<ZuMVectorImpl>();
        registerKind<ZuMMatrixFImpl>();
        registerKind<ZuMVectorFImpl>();
        registerKind<ZuMMatrixHImpl>();
        registerKind<ZuMVectorHImpl>();
        registerKind<ZuMMatrixBImpl>();
        registerKind<ZuMVectorBImpl>();
        registerKind<ZuMMatrix1Impl>();
        registerKind<ZuMVector1Impl>();
        registerKind<ZuDiagonalMatrix>();
        registerKind<ZuLargeSparseMMatrixSF>();
        registerKind<ZuLargeSparseMMatrixIF>();
        // Registered by hand because a transposed view has no elements of its own to load: the
        // matrix it wraps is read first and handed to the constructor.
        jsem::registerSerialType(ZuTransposedMMatrix::kTypeName, [](jsem::SerialReader& in) {
            jsem::ObjectRef wrapped = in.readValue();
            // The reader returns a reference to a const object, but the view needs a matrix it can
            // change, so const is removed before the cast. An object that is no ZuMMatrix gives
            // null here.
            auto m = std::dynamic_pointer_cast<ZuMMatrix>(std::const_pointer_cast<jsem::Object>(wrapped));
            // Only an object of the wrong type is an error. A null reference in the stream passes
            // and produces a view constructed with null.
            if (wrapped && !m)
                throw jsem::CorruptStream("a transposed view of no matrix: " + wrapped->className());
            return jsem::ObjectRef(std::make_shared<ZuTransposedMMatrix>(std::move(m)));
        });
    });
}

} // namespace zupkg::fund::mmatrix

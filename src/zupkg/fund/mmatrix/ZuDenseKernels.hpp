// The typed loops behind the bulk operations of the matrices: one codec per
// storage element type (how a stored element reads as a real, and how a real
// is stored, exactly as the kind's getValue and setValue do it), a dispatch
// from a storage description to its codec, and the blocked double product.
#pragma once

#include <algorithm>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

#include "jsem/Casts.hpp"
#include "jsem/VectorLevel.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/half/ZuHalf.hpp"
#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuAbstSwappingMMatrix.hpp"

namespace zupkg::fund::mmatrix {

// Besides load and store, each codec tells whether store has no effect but
// its result (so that one stored value may serve many elements), and whether
// storing a loaded element gives back its exact bits (so that a copy between
// storages of the kind may move the elements as they are).

// 64-bit storage that keeps single precision only. A copy rounds what
// fillValue stored unrounded, so it converts.
struct ZuDoubleCodec {
    using T = double;
    static double load(T x) { return x; }
    static T store(double v) { return static_cast<double>(static_cast<float>(v)); }
    static bool storesPurely() { return true; }
    static bool copiesExactly() { return false; }
};
// A copy through double quiets a signalling NaN, so it converts too.
struct ZuFloatCodec {
    using T = float;
    static double load(T x) { return x; }
    static T store(double v) { return static_cast<float>(v); }
    static bool storesPurely() { return true; }
    static bool copiesExactly() { return false; }
};
// Half codes, through the code's own conversions, whose debug line is an
// effect of every store while a debug printer is set.
struct ZuHalfCodec {
    using T = int16_t;
    static double load(T x) { return half::ZuHalf::half2float(x); }
    static T store(double v) { return half::ZuHalf::float2half(static_cast<float>(v)); }
    static bool storesPurely() { return !debug::ZuDebug::getPrinter(); }
    static bool copiesExactly() { return storesPurely(); }
};
struct ZuByteCodec {
    using T = int8_t;
    static double load(T x) { return x; }
    static T store(double v) { return jsem::i2b(jsem::d2i(v)); }
    static bool storesPurely() { return true; }
    static bool copiesExactly() { return true; }
};

class ZuDenseKernels {
public:
    ZuDenseKernels() = delete;

    // Calls f(codec, pointer) with the codec and the typed data of s; s must
    // have a kind.
    template <class F> static decltype(auto) visit(const ZuDenseStorage& s, F&& f) {
        switch (s.kind) {
        case ZuDenseKind::Float:
            return f(ZuFloatCodec{}, static_cast<float*>(s.data));
        case ZuDenseKind::Half:
            return f(ZuHalfCodec{}, static_cast<int16_t*>(s.data));
        case ZuDenseKind::Byte:
            return f(ZuByteCodec{}, static_cast<int8_t*>(s.data));
        default:
            return f(ZuDoubleCodec{}, static_cast<double*>(s.data));
        }
    }

    // Calls f(position) for every element of the rows x cols corner, rows
    // outer and columns inner, as the per-element loops go.
    template <class F> static void forEach(const ZuDenseStorage& s, int32_t rows, int32_t cols, F&& f) {
        if (s.colStep == 1 && s.rowStep == cols) {
            const int64_t n = static_cast<int64_t>(rows) * cols;
            for (int64_t p = 0; p < n; ++p)
                f(p);
            return;
        }
        for (int32_t i = 0; i < rows; ++i) {
            int64_t p = i * s.rowStep;
            for (int32_t j = 0; j < cols; ++j, p += s.colStep)
                f(p);
        }
    }

    // Element access as the bulk loops use it: a reader (get(i, j)) and a
    // writer (get, set(i, j, v) and setAll) over typed storage, or over the
    // virtual primitives when the matrix has no storage the loops know or the
    // corner to be visited does not lie in it. Contiguous rows get their own
    // types, whose inner loops the compiler can vectorise.
    template <class C, bool Contiguous> struct DenseReader {
        using Codec = C;
        static constexpr bool dense = true;
        const typename C::T* p;
        int64_t rowStep, colStep;
        int64_t at(int32_t i, int32_t j) const { return i * rowStep + (Contiguous ? j : j * colStep); }
        double get(int32_t i, int32_t j) const { return C::load(p[at(i, j)]); }
    };
    struct VirtualReader {
        static constexpr bool dense = false;
        const ZuConstMMatrix& m;
        double get(int32_t i, int32_t j) const { return m.getValue(i, j); }
    };
    template <class C, bool Contiguous> struct DenseWriter {
        using Codec = C;
        static constexpr bool dense = true;
        typename C::T* p;
        int64_t rowStep, colStep;
        int64_t at(int32_t i, int32_t j) const { return i * rowStep + (Contiguous ? j : j * colStep); }
        double get(int32_t i, int32_t j) const { return C::load(p[at(i, j)]); }
        void set(int32_t i, int32_t j, double v) const { p[at(i, j)] = C::store(v); }
        // Every element of the rows x cols corner := v, stored once when that is the same.
        void setAll(int32_t rows, int32_t cols, double v) const {
            if (!C::storesPurely()) {
                for (int32_t i = 0; i < rows; ++i)
                    for (int32_t j = 0; j < cols; ++j)
                        set(i, j, v);
                return;
            }
            if (rows <= 0 || cols <= 0) return;
            const typename C::T x = C::store(v);
            for (int32_t i = 0; i < rows; ++i)
                for (int32_t j = 0; j < cols; ++j)
                    p[at(i, j)] = x;
        }
    };
    struct VirtualWriter {
        static constexpr bool dense = false;
        ZuMMatrix& m;
        double get(int32_t i, int32_t j) const { return m.getValue(i, j); }
        void set(int32_t i, int32_t j, double v) const { m.setValue(i, j, v); }
        void setAll(int32_t rows, int32_t cols, double v) const {
            for (int32_t i = 0; i < rows; ++i)
                for (int32_t j = 0; j < cols; ++j)
                    m.setValue(i, j, v);
        }
    };

    // A disk-backed matrix read and written a row at a time within one bulk
    // operation: the writer keeps the elements set in the current row and
    // writes them in one go when the row is done, so every element still
    // reaches the file in the order the per-element loop writes it, before
    // the loop reads another row; nothing is kept from one operation to the
    // next. A matrix that may see the file otherwise than row by row (one
    // whose storage is unknown) must not be read during the loop: callers
    // then ask for the per-element writer.
    struct FileRows {
        FileRows(ZuAbstSwappingMMatrix* m, int32_t cols)
            : m(m), cols(cols), values(static_cast<size_t>(std::max(cols, 0))),
              pending(static_cast<size_t>(std::max(cols, 0))) {}

        ZuAbstSwappingMMatrix* m;
        int32_t cols;
        int32_t row = -1;
        bool loaded = false;
        std::vector<double> values;
        // The elements set in the current row, not yet written: [from, to).
        int32_t from = 0, to = 0;
        std::vector<double> pending;

        void enter(int32_t i) {
            if (i == row) return;
            flush();
            row = i;
            loaded = false;
        }
        double get(int32_t i, int32_t j) {
            enter(i);
            if (j >= from && j < to) return pending[static_cast<size_t>(j)];
            if (!loaded) {
                m->readElements(static_cast<int64_t>(i) * m->jsize(), cols, values.data());
                loaded = true;
            }
            return values[static_cast<size_t>(j)];
        }
        void set(int32_t i, int32_t j, double v) {
            enter(i);
            if (to > from && j != to) flush();
            if (to == from) from = to = j;
            pending[static_cast<size_t>(j)] = v;
            to = j + 1;
            // A finished row goes to the file at once, so that any other
            // reader of the file finds the rows before the current one written.
            if (to == cols) flush();
        }
        void flush() {
            if (to == from) return;
            const int32_t a = from, b = to;
            from = to = 0;
            if (loaded)
                for (int32_t j = a; j < b; ++j)
                    values[static_cast<size_t>(j)] = pending[static_cast<size_t>(j)];
            m->writeElements(static_cast<int64_t>(row) * m->jsize() + a, b - a, pending.data() + a);
        }
    };
    struct FileReader {
        static constexpr bool dense = false;
        FileRows* rows;
        double get(int32_t i, int32_t j) const { return rows->get(i, j); }
    };
    struct FileWriter {
        static constexpr bool dense = false;
        FileRows* rows;
        double get(int32_t i, int32_t j) const { return rows->get(i, j); }
        void set(int32_t i, int32_t j, double v) const { rows->set(i, j, v); }
        void setAll(int32_t nrows, int32_t ncols, double v) const {
            for (int32_t i = 0; i < nrows; ++i)
                for (int32_t j = 0; j < ncols; ++j)
                    rows->set(i, j, v);
        }
    };

    // Calls f(reader) with the best reader of m's rows x cols corner.
    template <class F>
    static decltype(auto) withReader(const ZuConstMMatrix& m, int32_t rows, int32_t cols, F&& f) {
        const ZuDenseStorage s = ZuAbstMMatrix::denseStorageOf(m);
        if (s.covers(rows, cols))
            return visit(s, [&](auto codec, auto* p) {
                using C = decltype(codec);
                if (s.colStep == 1) return f(DenseReader<C, true>{p, s.rowStep, 1});
                return f(DenseReader<C, false>{p, s.rowStep, s.colStep});
            });
        if (auto file = dynamic_cast<const ZuAbstSwappingMMatrix*>(&m)) {
            FileRows state{const_cast<ZuAbstSwappingMMatrix*>(file), cols};
            return f(FileReader{&state});
        }
        return f(VirtualReader{m});
    }
    // Calls f(writer) with the best writer of m's rows x cols corner; a
    // disk-backed matrix is written a row at a time only when rowsAtOnce.
    template <class F>
    static void withWriter(ZuMMatrix& m, int32_t rows, int32_t cols, F&& f, bool rowsAtOnce = true) {
        const ZuDenseStorage s = ZuAbstMMatrix::denseStorageOf(m);
        if (s.covers(rows, cols)) {
            visit(s, [&](auto codec, auto* p) {
                using C = decltype(codec);
                if (s.colStep == 1)
                    f(DenseWriter<C, true>{p, s.rowStep, 1});
                else
                    f(DenseWriter<C, false>{p, s.rowStep, s.colStep});
            });
            return;
        }
        auto file = rowsAtOnce ? dynamic_cast<ZuAbstSwappingMMatrix*>(&m) : nullptr;
        if (file != nullptr) {
            FileRows state{file, cols};
            try {
                f(FileWriter{&state});
            } catch (...) {
                // What was set before the failure reaches the file, as it would element by element.
                try {
                    state.flush();
                } catch (const std::exception&) {
                    // The first failure is the one to report.
                }
                throw;
            }
            state.flush();
            return;
        }
        f(VirtualWriter{m});
    }

    // The inner kernels of the product: the portable one runs everywhere,
    // the others where the processor has their instructions.
    using ProductKernel = jsem::VectorLevel;
    static const char* nameOf(ProductKernel kernel);
    // The kernels this processor runs, the portable one first and the fastest last.
    static std::vector<ProductKernel> productKernels();

    // c (m x n, row after row) := a (m x k) x b (k x n), element (i, j) of
    // a at a[i * ars + j * acs] and of b likewise. Every element is summed
    // from 0.0 over k ascending, one product added at a time and never
    // fused, so the result is that of the plain triple loop bit for bit,
    // whichever kernel runs (by default the fastest this processor has).
    static void product(const double* a, int64_t ars, int64_t acs, const double* b, int64_t brs, int64_t bcs,
                        double* c, int32_t m, int32_t n, int32_t k);
    // The same with the given kernel, which must be one of productKernels().
    static void product(const double* a, int64_t ars, int64_t acs, const double* b, int64_t brs, int64_t bcs,
                        double* c, int32_t m, int32_t n, int32_t k, ProductKernel kernel);

    // A matrix's elements as 64-bit reals where the product can read them:
    // the storage itself for the double kind, else a row-major copy.
    struct Operand {
        const double* data = nullptr;
        int64_t rowStep = 0;
        int64_t colStep = 0;
        std::vector<double> copy;
    };
    static Operand operandOf(const ZuConstMMatrix& m, int32_t rows, int32_t cols);
};

} // namespace zupkg::fund::mmatrix

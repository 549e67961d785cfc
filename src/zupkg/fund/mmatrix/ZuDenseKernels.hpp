// The typed loops behind the bulk operations of the matrices: one codec per
// storage element type (how a stored element reads as a real, and how a real
// is stored, exactly as the kind's getValue and setValue do it), a dispatch
// from a storage description to its codec, and the blocked double product.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "jsem/Casts.hpp"
#include "zupkg/fund/half/ZuHalf.hpp"
#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"

namespace zupkg::fund::mmatrix {

// 64-bit storage that keeps single precision only.
struct ZuDoubleCodec {
    using T = double;
    static double load(T x) { return x; }
    static T store(double v) { return static_cast<double>(static_cast<float>(v)); }
};
struct ZuFloatCodec {
    using T = float;
    static double load(T x) { return x; }
    static T store(double v) { return static_cast<float>(v); }
};
// Half codes, through the code's own conversions (and their debug line).
struct ZuHalfCodec {
    using T = int16_t;
    static double load(T x) { return half::ZuHalf::half2float(x); }
    static T store(double v) { return half::ZuHalf::float2half(static_cast<float>(v)); }
};
struct ZuByteCodec {
    using T = int8_t;
    static double load(T x) { return x; }
    static T store(double v) { return jsem::i2b(jsem::d2i(v)); }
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
    // writer (get and set(i, j, v)) over typed storage, or over the virtual
    // primitives when the matrix has no storage the loops know or the
    // corner to be visited does not lie in it.
    template <class Codec> struct DenseReader {
        const typename Codec::T* p;
        int64_t rowStep, colStep;
        double get(int32_t i, int32_t j) const { return Codec::load(p[i * rowStep + j * colStep]); }
    };
    struct VirtualReader {
        const ZuConstMMatrix& m;
        double get(int32_t i, int32_t j) const { return m.getValue(i, j); }
    };
    template <class Codec> struct DenseWriter {
        typename Codec::T* p;
        int64_t rowStep, colStep;
        double get(int32_t i, int32_t j) const { return Codec::load(p[i * rowStep + j * colStep]); }
        void set(int32_t i, int32_t j, double v) const { p[i * rowStep + j * colStep] = Codec::store(v); }
    };
    struct VirtualWriter {
        ZuMMatrix& m;
        double get(int32_t i, int32_t j) const { return m.getValue(i, j); }
        void set(int32_t i, int32_t j, double v) const { m.setValue(i, j, v); }
    };

    // Calls f(reader) with the best reader of m's rows x cols corner.
    template <class F>
    static decltype(auto) withReader(const ZuConstMMatrix& m, int32_t rows, int32_t cols, F&& f) {
        const ZuDenseStorage s = ZuAbstMMatrix::denseStorageOf(m);
        if (s.covers(rows, cols))
            return visit(s, [&](auto codec, auto* p) {
                using C = decltype(codec);
                return f(DenseReader<C>{p, s.rowStep, s.colStep});
            });
        return f(VirtualReader{m});
    }
    // Calls f(writer) with the best writer of m's rows x cols corner.
    template <class F> static decltype(auto) withWriter(ZuMMatrix& m, int32_t rows, int32_t cols, F&& f) {
        const ZuDenseStorage s = ZuAbstMMatrix::denseStorageOf(m);
        if (s.covers(rows, cols))
            return visit(s, [&](auto codec, auto* p) {
                using C = decltype(codec);
                return f(DenseWriter<C>{p, s.rowStep, s.colStep});
            });
        return f(VirtualWriter{m});
    }

    // c (m x n, row after row) := a (m x k) x b (k x n), element (i, j) of
    // a at a[i * ars + j * acs] and of b likewise. Every element is summed
    // from 0.0 over k ascending, one product added at a time, so the result
    // is that of the plain triple loop bit for bit.
    static void product(const double* a, int64_t ars, int64_t acs, const double* b, int64_t brs, int64_t bcs,
                        double* c, int32_t m, int32_t n, int32_t k);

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

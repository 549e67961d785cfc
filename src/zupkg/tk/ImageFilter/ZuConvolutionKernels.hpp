// The inner loop of the convolution filters: a row of outputs, each the sum
// of one product per tap of the kernel, in the tap order the filter gives.
//
// The portable loop runs everywhere; the AVX2 and AVX-512 loops run where
// the processor has their instructions, found at run time. Each keeps the
// sums of a block of outputs in registers across all taps, adding one
// product at a time, from 0, never fused: every output is bit for bit the
// plain loop's, whichever loop runs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "jsem/VectorLevel.hpp"

namespace zupkg::tk::ImageFilter {

class ZuConvolutionKernels {
public:
    ZuConvolutionKernels() = delete;

    using Kernel = jsem::VectorLevel;
    static const char* nameOf(Kernel kernel);
    // The loops this processor runs, the portable one first and the fastest last.
    static std::vector<Kernel> kernels();
    // The loop the filters use on this thread: the one a Using in scope
    // names, else the fastest.
    static Kernel current();

    // Makes the filters of this thread use the given loop, one of kernels(),
    // while it lives, so that each can be checked against the portable one.
    class Using {
    public:
        explicit Using(Kernel kernel);
        ~Using();
        Using(const Using&) = delete;
        Using& operator=(const Using&) = delete;

    private:
        std::optional<Kernel> previous_;
    };

    // out[x] = (((0 + rows[0][x] * w[0]) + rows[1][x] * w[1]) + ...) +
    // rows[taps - 1][x] * w[taps - 1] for x in [0, n), with the current loop.
    static void sumTaps(const double* const* rows, const double* w, int32_t taps, double* out, int32_t n);
    // The same with the given loop, which must be one of kernels().
    static void sumTaps(const double* const* rows, const double* w, int32_t taps, double* out, int32_t n,
                        Kernel kernel);

    // A row of sums rounded to 32-bit integers, as the filters store them:
    // nearest with halves to even (then toward zero, saturating, NaN as 0),
    // and floor(v + 0.5) as a 64-bit integer with its low 32 bits kept.
    static void rintRow(const double* in, int32_t* out, int32_t n);
    static void halfUpRow(const double* in, int32_t* out, int32_t n);

    // A kernel's taps in the order each output adds them: a tap reads row
    // `row` of the caller's rows, dx places to the right of the output.
    class Taps {
    public:
        void add(int32_t row, int32_t dx, double w);
        int32_t size() const { return static_cast<int32_t>(w_.size()); }
        // out[x] := the sum from 0, tap after tap, of rows[row][x + dx] * w,
        // for x in [0, n); every read lies inside the caller's rows.
        void sum(const double* const* rows, double* out, int32_t n);

    private:
        std::vector<int32_t> row_, dx_;
        std::vector<double> w_;
        std::vector<const double*> at_;
    };

    // Source rows converted to reals once each while a window slides over
    // them: the row of a key is kept in the slot the caller gives it until
    // another key takes that slot.
    class Rows {
    public:
        Rows(int32_t width, int32_t slots)
            : width_(width > 0 ? static_cast<size_t>(width) : 0),
              data_(width_ * static_cast<size_t>(slots > 0 ? slots : 0)),
              held_(static_cast<size_t>(slots > 0 ? slots : 0), -1) {}
        // fill(line) writes the width values of the key's row.
        template <class Fill> const double* get(int64_t key, int32_t slot, Fill&& fill) {
            double* line = data_.data() + static_cast<size_t>(slot) * width_;
            if (held_[static_cast<size_t>(slot)] != key) {
                fill(line);
                held_[static_cast<size_t>(slot)] = key;
            }
            return line;
        }

    private:
        size_t width_;
        std::vector<double> data_;
        std::vector<int64_t> held_;
    };
};

} // namespace zupkg::tk::ImageFilter

// The vector loops of the convolution filters against the portable loop and
// against the plain per-pixel sums, bit for bit: the tap sums alone, then
// every filter built on them, on every depth, through cropping and unsigned
// views, and on widths that leave each remainder of the vector blocks, down
// to images narrower than the kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "jsem/Casts.hpp"
#include "zupkg/fund/pixels/ZuCroppingPixels.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/fund/pixels/ZuUnsignedPixels.hpp"
#include "zupkg/fund/voxels/ZuCroppingVoxels.hpp"
#include "zupkg/fund/voxels/ZuMemoryVoxelBufferm.hpp"
#include "zupkg/fund/voxels/ZuUnsignedVoxels.hpp"
#include "zupkg/tk/ImageFilter/ZuConvolutionKernels.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"
#include "zupkg/tk/ImageFilter/ZuVoxelFilter.hpp"

namespace {

using zupkg::fund::pixels::ZuConstPixels;
using zupkg::fund::pixels::ZuCroppingPixels;
using zupkg::fund::pixels::ZuMemoryPixelBufferm;
using zupkg::fund::pixels::ZuPixels;
using zupkg::fund::pixels::ZuUnsignedPixels;
using zupkg::fund::voxels::ZuConstVoxels;
using zupkg::fund::voxels::ZuCroppingVoxels;
using zupkg::fund::voxels::ZuMemoryVoxelBufferm;
using zupkg::fund::voxels::ZuUnsignedVoxels;
using zupkg::fund::voxels::ZuVoxels;
using zupkg::tk::ImageFilter::ZuConvolutionKernels;
using zupkg::tk::ImageFilter::ZuPixelFilter;
using zupkg::tk::ImageFilter::ZuVoxelFilter;
using Depth = ZuConstVoxels::Depth;
using Kernel = ZuConvolutionKernels::Kernel;

uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The loops to check: every one this processor runs. Those it lacks are
// named, with the reason, once per test program.
std::vector<Kernel> runnable() {
    static const std::vector<Kernel> kernels = [] {
        const auto have = ZuConvolutionKernels::kernels();
        for (Kernel k : {Kernel::Avx2, Kernel::Avx512})
            if (std::find(have.begin(), have.end(), k) == have.end())
                std::printf("The %s loop is not checked: this processor lacks its instructions.\n",
                            ZuConvolutionKernels::nameOf(k));
        return have;
    }();
    return kernels;
}

// Reals of every sign and a wide range of exponents, so that any change of
// order in a sum changes its last bits; a few zeros of both signs.
std::vector<double> randomReals(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-30, 30), special(0, 40);
    std::vector<double> v(n);
    for (double& x : v) {
        const int s = special(gen);
        x = s == 0 ? 0.0 : s == 1 ? -0.0 : std::ldexp(unit(gen), exponent(gen));
    }
    return v;
}

TEST(ConvolutionKernels, TapSumsEqualThePlainLoopForEveryRemainder) {
    // Widths 0 to 240 leave every remainder after each size of block (48,
    // 16 and 4 sums with AVX2, 96, 32 and 8 with AVX-512).
    const std::vector<double> w = randomReals(121, 1);
    const std::vector<double> values = randomReals(121 + 240, 2);
    for (int32_t taps : {1, 2, 5, 25, 121}) {
        std::vector<const double*> rows(static_cast<size_t>(taps));
        for (int32_t t = 0; t < taps; ++t)
            rows[static_cast<size_t>(t)] = values.data() + t;
        for (int32_t n = 0; n <= 240; ++n) {
            std::vector<double> expected(static_cast<size_t>(n));
            for (int32_t x = 0; x < n; ++x) {
                double s = 0.0;
                for (int32_t t = 0; t < taps; ++t)
                    s = s + rows[static_cast<size_t>(t)][x] * w[static_cast<size_t>(t)];
                expected[static_cast<size_t>(x)] = s;
            }
            for (Kernel kernel : runnable()) {
                // A guard past the end shows a write beyond n.
                std::vector<double> out(static_cast<size_t>(n) + 1, 7.0);
                ZuConvolutionKernels::sumTaps(rows.data(), w.data(), taps, out.data(), n, kernel);
                for (int32_t x = 0; x < n; ++x)
                    ASSERT_EQ(bitsOf(out[static_cast<size_t>(x)]), bitsOf(expected[static_cast<size_t>(x)]))
                        << ZuConvolutionKernels::nameOf(kernel) << " taps " << taps << " n " << n << " x "
                        << x;
                ASSERT_EQ(out.back(), 7.0) << ZuConvolutionKernels::nameOf(kernel) << " n " << n;
            }
        }
    }
}

// ---- 2D

using PixelKernel = ZuPixelFilter::Kernel;

PixelKernel randomKernel(int32_t rows, int32_t columns, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> weight(-0.3, 0.7);
    PixelKernel k(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(columns)));
    for (auto& row : k)
        for (double& v : row)
            v = weight(gen);
    return k;
}

// n weights: pairs +w, -w with w from 2^53 to 2^57 and small ones between, at
// shuffled places. Their sum on a constant source is small, but each order
// of the taps rounds the large partial sums its own way.
std::vector<double> cancellingWeights(int32_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(1, 2), small(-3, 3);
    std::vector<double> w;
    while (static_cast<int32_t>(w.size()) < n) {
        if (n - static_cast<int32_t>(w.size()) >= 3) {
            const double big = std::ldexp(unit(gen), 53 + static_cast<int>(w.size() % 4));
            w.push_back(big);
            w.push_back(-big);
        }
        w.push_back(small(gen));
    }
    std::shuffle(w.begin(), w.end(), gen);
    return w;
}

// The sum of the weights in the order of the indices given, from 0.
double sumInOrder(const std::vector<double>& w, const std::vector<size_t>& order) {
    double s = 0.0;
    for (size_t i : order)
        s = s + w[i];
    return s;
}

// Cancelling weights whose sums with the taps in either given order round
// to different integers: the first such set from seed 1 on.
std::vector<double> orderSensitiveWeights(const std::vector<size_t>& one, const std::vector<size_t>& other) {
    for (unsigned seed = 1;; ++seed) {
        const std::vector<double> w = cancellingWeights(static_cast<int32_t>(one.size()), seed);
        if (std::floor(sumInOrder(w, one) + 0.5) != std::floor(sumInOrder(w, other) + 0.5)) return w;
    }
}

// A kernel whose sums on a source of ones tell rows-outer from columns-outer.
PixelKernel cancellingKernel(int32_t rows, int32_t columns) {
    std::vector<size_t> byRows, byColumns;
    for (int32_t i = 0; i < rows; ++i)
        for (int32_t j = 0; j < columns; ++j)
            byRows.push_back(static_cast<size_t>(i * columns + j));
    for (int32_t j = 0; j < columns; ++j)
        for (int32_t i = 0; i < rows; ++i)
            byColumns.push_back(static_cast<size_t>(i * columns + j));
    const std::vector<double> w = orderSensitiveWeights(byRows, byColumns);
    PixelKernel k(static_cast<size_t>(rows), std::vector<double>(static_cast<size_t>(columns)));
    for (int32_t t = 0; t < rows * columns; ++t)
        k[static_cast<size_t>(t / columns)][static_cast<size_t>(t % columns)] = w[static_cast<size_t>(t)];
    return k;
}

// An image of the depth with values that use its range; BP32 and BP64D get
// reals with fractions (BP32 holds them as single-precision bits, which its
// integer access reads as large integers).
// With nonNegative, the integer depths hold no negative values: their real
// access reads the values' bits as single-precision reals, and a negative
// one is a NaN, whose payload no order of additions fixes.
std::shared_ptr<ZuMemoryPixelBufferm> randomPixels(int32_t xs, int32_t ys, Depth depth, unsigned seed,
                                                   bool nonNegative) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int32_t> value(nonNegative           ? 0
                                                 : depth == Depth::BP8 ? -128
                                                                       : -30000,
                                                 depth == Depth::BP8 ? 127 : 30000);
    std::uniform_real_distribution<double> real(-3000, 3000);
    auto p = std::make_shared<ZuMemoryPixelBufferm>(xs, ys, depth);
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x) {
            if (depth == Depth::BP64D || depth == Depth::BP32)
                p->setDoubleValue(x, y, real(gen));
            else
                p->setValue(x, y, value(gen));
        }
    return p;
}

int32_t halfUp(double v) {
    return jsem::l2i(jsem::d2l(std::floor(v + 0.5)));
}

// Every pixel as integer and as real, so both accesses must agree.
std::vector<uint64_t> bytesOf(const ZuConstPixels& p) {
    std::vector<uint64_t> out;
    for (int32_t y = 0; y < p.ysize(); ++y)
        for (int32_t x = 0; x < p.xsize(); ++x) {
            out.push_back(static_cast<uint32_t>(p.getValue(x, y)));
            out.push_back(bitsOf(p.getDoubleValue(x, y)));
        }
    return out;
}

// The sums pixel by pixel as the filters define them.
template <bool Real>
std::shared_ptr<ZuMemoryPixelBufferm> plainConvolution(const ZuConstPixels& src, const PixelKernel& k,
                                                       Depth dstDepth) {
    const int32_t xs = src.xsize(), ys = src.ysize();
    const auto ky = static_cast<int32_t>(k.size() / 2), kx = static_cast<int32_t>(k[0].size() / 2);
    auto dst = std::make_shared<ZuMemoryPixelBufferm>(xs, ys, dstDepth);
    for (int32_t y = ky; y < ys - ky; ++y)
        for (int32_t x = kx; x < xs - kx; ++x) {
            double sum = 0;
            for (int32_t i = -ky; i <= ky; ++i)
                for (int32_t j = -kx; j <= kx; ++j)
                    sum += (Real ? src.getDoubleValue(x - j, y - i) : src.getValue(x - j, y - i)) *
                           k[static_cast<size_t>(ky + i)][static_cast<size_t>(kx + j)];
            if (Real)
                dst->setDoubleValue(x, y, sum);
            else
                dst->setValue(x, y, halfUp(sum));
        }
    return dst;
}

std::shared_ptr<ZuMemoryPixelBufferm> plainSeparable(const ZuConstPixels& src, const std::vector<double>& kv,
                                                     const std::vector<double>& kh, Depth dstDepth) {
    const int32_t xs = src.xsize(), ys = src.ysize();
    const auto hv = static_cast<int32_t>(kv.size() / 2), hh = static_cast<int32_t>(kh.size() / 2);
    auto dst = std::make_shared<ZuMemoryPixelBufferm>(xs, ys, dstDepth);
    if (hh >= xs - hh || hv >= ys - hv) return dst;
    std::vector<std::vector<double>> work(static_cast<size_t>(ys),
                                          std::vector<double>(static_cast<size_t>(xs)));
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = hh; x < xs - hh; ++x) {
            double sum = 0;
            for (int32_t l = x - hh; l <= x + hh; ++l)
                sum += src.getDoubleValue(l, y) * kh[static_cast<size_t>(hh + x - l)];
            work[static_cast<size_t>(y)][static_cast<size_t>(x)] = sum;
        }
    for (int32_t y = hv; y < ys - hv; ++y)
        for (int32_t x = hh; x < xs - hh; ++x) {
            double v = 0;
            for (int32_t l = y - hv; l <= y + hv; ++l)
                v += kv[static_cast<size_t>(hv + y - l)] *
                     work[static_cast<size_t>(l)][static_cast<size_t>(x)];
            dst->setDoubleValue(x, y, v);
        }
    return dst;
}

// The in-place form: columns outer, rows inner, every pixel written.
void plainInPlace(ZuPixels& p, const PixelKernel& k) {
    const int32_t xs = p.xsize(), ys = p.ysize();
    const auto ky = static_cast<int32_t>(k.size() / 2), kx = static_cast<int32_t>(k[0].size() / 2);
    std::vector<double> work(static_cast<size_t>(xs) * static_cast<size_t>(ys));
    for (int32_t y = ky; y < ys - ky; ++y)
        for (int32_t x = kx; x < xs - kx; ++x)
            for (int32_t j = -kx; j <= kx; ++j)
                for (int32_t i = -ky; i <= ky; ++i)
                    work[static_cast<size_t>(y) * xs + x] +=
                        p.getValue(x - j, y - i) *
                        k[static_cast<size_t>(ky + i)][static_cast<size_t>(kx + j)];
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x)
            p.setValue(x, y, halfUp(work[static_cast<size_t>(y) * xs + x]));
}

// The sources of a case: random values over the depth's range, or without
// negative values (see randomPixels), or all 1, under which a kernel of
// large weights that cancel in pairs gives a sum that any other order of
// the taps changes by far more than the rounding.
enum class Source { Whole, NonNegative, Ones };

// The image itself, a view of all of it that has only the accessors, or its
// values read unsigned.
enum class View { None, Crop, Unsigned };
const char* const viewNames[] = {"", " through a cropping view", " through an unsigned view"};

// Packed colours: each byte's sum rounded half to even, packed with carries;
// the window's pixels only, every pixel written.
void plainColour(ZuPixels& p, const PixelKernel& k, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int32_t xs = p.xsize(), ys = p.ysize();
    const auto ky = static_cast<int32_t>(k.size() / 2), kx = static_cast<int32_t>(k[0].size() / 2);
    std::vector<int32_t> work(static_cast<size_t>(xs) * static_cast<size_t>(ys));
    for (int32_t y = y0 + ky; y < y1 - ky; ++y)
        for (int32_t x = x0 + kx; x < x1 - kx; ++x) {
            double c[4] = {};
            for (int32_t i = -ky; i <= ky; ++i)
                for (int32_t j = -kx; j <= kx; ++j) {
                    const auto v = static_cast<uint32_t>(p.getValue(x - j, y - i));
                    for (int b = 0; b < 4; ++b)
                        c[b] += k[static_cast<size_t>(ky + i)][static_cast<size_t>(kx + j)] *
                                static_cast<double>((v >> (8 * b)) & 0xff);
                }
            uint32_t packed = 0;
            for (int b = 0; b < 4; ++b)
                packed += static_cast<uint32_t>(jsem::d2i(std::nearbyint(c[b]))) << (8 * b);
            work[static_cast<size_t>(y) * xs + x] = static_cast<int32_t>(packed);
        }
    for (int32_t y = 0; y < ys; ++y)
        for (int32_t x = 0; x < xs; ++x)
            p.setValue(x, y, work[static_cast<size_t>(y) * xs + x]);
}

// The colour forms print a progress bar on standard error; it is not checked here.
template <class F> void quietly(F&& f) {
    testing::internal::CaptureStderr();
    f();
    testing::internal::GetCapturedStderr();
}

struct PixelCase {
    const char* name;
    Source source;
    // The filter's result on a copy of the source, as the library computes it.
    std::function<std::vector<uint64_t>(const std::shared_ptr<ZuMemoryPixelBufferm>&, View)> run;
    // The same by the plain sums.
    std::function<std::vector<uint64_t>(const std::shared_ptr<ZuMemoryPixelBufferm>&, View)> plain;
};

std::shared_ptr<ZuPixels> sourceOf(const std::shared_ptr<ZuMemoryPixelBufferm>& p, View view) {
    switch (view) {
    case View::Crop:
        return std::make_shared<ZuCroppingPixels>(p, 0, 0, p->xsize() - 1, p->ysize() - 1);
    case View::Unsigned:
        return std::make_shared<ZuUnsignedPixels>(p);
    default:
        return p;
    }
}

// A filter that changes its image: run and plain each on a copy of the
// source, through the same view.
PixelCase inPlace(const char* name, Source source, std::function<void(ZuPixels&)> run,
                  std::function<void(ZuPixels&)> plain) {
    return {name, source,
            [run](const auto& p, View view) {
                auto copy = std::make_shared<ZuMemoryPixelBufferm>(*p);
                run(*sourceOf(copy, view));
                return bytesOf(*copy);
            },
            [plain](const auto& p, View view) {
                auto copy = std::make_shared<ZuMemoryPixelBufferm>(*p);
                plain(*sourceOf(copy, view));
                return bytesOf(*copy);
            }};
}

TEST(ConvolutionKernels, PixelFiltersEqualThePlainSumsOnEveryLoopDepthAndWidth) {
    const PixelKernel k35 = randomKernel(3, 5, 3);
    const PixelKernel k53 = randomKernel(5, 3, 4);
    const std::vector<double> kv = randomKernel(1, 5, 5)[0], kh = randomKernel(1, 3, 6)[0];
    const PixelKernel cancelling = cancellingKernel(5, 5);
    const auto real64 = [](const auto& p) {
        return std::make_shared<ZuMemoryPixelBufferm>(p->xsize(), p->ysize(), Depth::BP64D);
    };
    const PixelCase cases[] = {
        {"applyConvolution 3x5", Source::Whole,
         [&](const auto& p, View view) {
             return bytesOf(*ZuPixelFilter::applyConvolution(*sourceOf(p, view), k35, nullptr));
         },
         [&](const auto& p, View view) {
             return bytesOf(*plainConvolution<false>(*sourceOf(p, view), k35, p->depth()));
         }},
        {"applyConvolution 5x3", Source::Whole,
         [&](const auto& p, View view) {
             return bytesOf(*ZuPixelFilter::applyConvolution(*sourceOf(p, view), k53, nullptr));
         },
         [&](const auto& p, View view) {
             return bytesOf(*plainConvolution<false>(*sourceOf(p, view), k53, p->depth()));
         }},
        {"applyConvolution cancelling 5x5", Source::Ones,
         [&](const auto& p, View view) {
             return bytesOf(*ZuPixelFilter::applyConvolution(*sourceOf(p, view), cancelling, nullptr));
         },
         [&](const auto& p, View view) {
             return bytesOf(*plainConvolution<false>(*sourceOf(p, view), cancelling, p->depth()));
         }},
        {"applyConvolutionDouble 5x3", Source::NonNegative,
         [&](const auto& p, View) {
             return bytesOf(*ZuPixelFilter::applyConvolutionDouble(*p, k53, nullptr));
         },
         [&](const auto& p, View) { return bytesOf(*plainConvolution<true>(*p, k53, Depth::BP32)); }},
        // Into doubles, which keep every bit of the sums.
        {"applyConvolutionDouble 5x3 into BP64D", Source::NonNegative,
         [&](const auto& p, View) {
             return bytesOf(*ZuPixelFilter::applyConvolutionDouble(*p, k53, real64(p)));
         },
         [&](const auto& p, View) { return bytesOf(*plainConvolution<true>(*p, k53, Depth::BP64D)); }},
        {"applyConvolutionDouble separable 5 x 3", Source::NonNegative,
         [&](const auto& p, View) {
             return bytesOf(*ZuPixelFilter::applyConvolutionDouble(*p, kv, kh, nullptr));
         },
         [&](const auto& p, View) { return bytesOf(*plainSeparable(*p, kv, kh, Depth::BP32)); }},
        {"applyConvolutionDouble separable 5 x 3 into BP64D", Source::NonNegative,
         [&](const auto& p, View) {
             return bytesOf(*ZuPixelFilter::applyConvolutionDouble(*p, kv, kh, real64(p)));
         },
         [&](const auto& p, View) { return bytesOf(*plainSeparable(*p, kv, kh, Depth::BP64D)); }},
        inPlace(
            "convolution 3x5 in place", Source::Whole,
            [&](ZuPixels& p) { ZuPixelFilter::convolution(p, k35); },
            [&](ZuPixels& p) { plainInPlace(p, k35); }),
        inPlace(
            "convolution cancelling 5x5 in place", Source::Ones,
            [&](ZuPixels& p) { ZuPixelFilter::convolution(p, cancelling); },
            [&](ZuPixels& p) { plainInPlace(p, cancelling); }),
        inPlace(
            "gaussian 1.2 x 0.8 in place", Source::Whole,
            [&](ZuPixels& p) { ZuPixelFilter::gaussian(p, 1.2, 0.8, 5.0); },
            [&](ZuPixels& p) { plainInPlace(p, ZuPixelFilter::mkGaussianFilter(1.2, 0.8, 5.0)); }),
        inPlace(
            "convolutionForColor 3x5", Source::Whole,
            [&](ZuPixels& p) { quietly([&] { ZuPixelFilter::convolutionForColor(p, k35); }); },
            [&](ZuPixels& p) { plainColour(p, k35, 0, 0, p.xsize(), p.ysize()); }),
        inPlace(
            "convolutionForColor cancelling 5x5", Source::Ones,
            [&](ZuPixels& p) { quietly([&] { ZuPixelFilter::convolutionForColor(p, cancelling); }); },
            [&](ZuPixels& p) { plainColour(p, cancelling, 0, 0, p.xsize(), p.ysize()); }),
        inPlace(
            "convolutionForColor 5x3 over (1, 1) - (xs, ys - 1)", Source::Whole,
            [&](ZuPixels& p) {
                quietly([&] { ZuPixelFilter::convolutionForColor(p, k53, 1, 1, p.xsize(), p.ysize() - 1); });
            },
            [&](ZuPixels& p) { plainColour(p, k53, 1, 1, p.xsize(), p.ysize() - 1); }),
    };
    const auto kernels = runnable();
    // Widths 1 to 60 leave every remainder of 4 and 8 outputs a row, from
    // none (narrower than the kernel) on, and at one height up to 152 each
    // remainder of the longer blocks; heights from below the kernel's to a
    // few rows of outputs.
    unsigned seed = 10;
    for (Depth depth : {Depth::BP1, Depth::BP8, Depth::BP16, Depth::BP32, Depth::BP64D})
        for (int32_t ys : {1, 4, 5, 6, 9})
            for (int32_t xs = 1; xs <= (ys == 6 ? 152 : 60); ++xs) {
                const auto whole = randomPixels(xs, ys, depth, ++seed, false);
                const auto nonNegative = randomPixels(xs, ys, depth, seed, true);
                const auto ones = std::make_shared<ZuMemoryPixelBufferm>(xs, ys, depth);
                for (int32_t y = 0; y < ys; ++y)
                    for (int32_t x = 0; x < xs; ++x)
                        ones->setValue(x, y, 1);
                for (const PixelCase& c : cases) {
                    // A set bit of BP1 reads as its mask, not as 1.
                    if (c.source == Source::Ones && depth == Depth::BP1) continue;
                    const auto& src = c.source == Source::Whole  ? whole
                                      : c.source == Source::Ones ? ones
                                                                 : nonNegative;
                    for (View view : {View::None, View::Crop, View::Unsigned}) {
                        // The views pass no real access through.
                        if (view != View::None && c.source == Source::NonNegative) continue;
                        const auto expected = c.plain(src, view);
                        for (Kernel kernel : kernels) {
                            ZuConvolutionKernels::Using use(kernel);
                            ASSERT_EQ(c.run(src, view), expected)
                                << c.name << " with the " << ZuConvolutionKernels::nameOf(kernel)
                                << " loop on " << xs << " x " << ys << " depth " << static_cast<int>(depth)
                                << viewNames[static_cast<int>(view)];
                        }
                    }
                }
            }
}

// ---- 3D

using VoxelKernel = ZuVoxelFilter::Kernel3;

std::shared_ptr<ZuMemoryVoxelBufferm> randomVoxels(int32_t xs, int32_t ys, int32_t zs, Depth depth,
                                                   unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int32_t> value(depth == Depth::BP8 ? -128 : -30000,
                                                 depth == Depth::BP8 ? 127 : 30000);
    auto v = std::make_shared<ZuMemoryVoxelBufferm>(xs, ys, zs, depth);
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                v->setValue(x, y, z, value(gen));
    return v;
}

std::vector<uint64_t> bytesOf(const ZuConstVoxels& v) {
    std::vector<uint64_t> out;
    for (int32_t z = 0; z < v.zsize(); ++z)
        for (int32_t y = 0; y < v.ysize(); ++y)
            for (int32_t x = 0; x < v.xsize(); ++x) {
                out.push_back(static_cast<uint32_t>(v.getValue(x, y, z)));
                out.push_back(bitsOf(v.getDoubleValue(x, y, z)));
            }
    return out;
}

// k[x][y][z], applied mirrored, dz outer, dy, dx inner; rint; every voxel written.
void plainVolume(ZuVoxels& v, const VoxelKernel& k) {
    const int32_t X = v.xsize(), Y = v.ysize(), Z = v.zsize();
    const auto hx = static_cast<int32_t>(k.size()) / 2, hy = static_cast<int32_t>(k[0].size()) / 2,
               hz = static_cast<int32_t>(k[0][0].size()) / 2;
    ZuMemoryVoxelBufferm tmp(X, Y, Z, v.depth());
    for (int32_t z = hz; z < Z - hz; ++z)
        for (int32_t y = hy; y < Y - hy; ++y)
            for (int32_t x = hx; x < X - hx; ++x) {
                double s = 0;
                for (int32_t dz = -hz; dz <= hz; ++dz)
                    for (int32_t dy = -hy; dy <= hy; ++dy)
                        for (int32_t dx = -hx; dx <= hx; ++dx)
                            s = s + v.getValue(x - dx, y - dy, z - dz) * k[hx + dx][hy + dy][hz + dz];
                tmp.setValue(x, y, z, jsem::d2i(std::nearbyint(s)));
            }
    for (int32_t z = 0; z < Z; ++z)
        for (int32_t y = 0; y < Y; ++y)
            for (int32_t x = 0; x < X; ++x)
                v.setValue(x, y, z, tmp.getValue(x, y, z));
}

// In-plane: dy outer, dx inner, the integer part of the sum + 0.5.
void plainInPlane(ZuVoxels& v, double sigma) {
    const VoxelKernel k = ZuVoxelFilter::mkGaussianFilter(sigma, sigma, -1.0);
    const int32_t X = v.xsize(), Y = v.ysize(), Z = v.zsize();
    const auto hx = static_cast<int32_t>(k.size()) / 2, hy = static_cast<int32_t>(k[0].size()) / 2;
    std::vector<double> b(static_cast<size_t>(X) * Y * Z);
    for (int32_t z = 0; z < Z; ++z)
        for (int32_t y = hy; y < Y - hy; ++y)
            for (int32_t x = hx; x < X - hx; ++x) {
                double s = 0;
                for (int32_t dy = -hy; dy <= hy; ++dy)
                    for (int32_t dx = -hx; dx <= hx; ++dx)
                        s = s + v.getValue(x - dx, y - dy, z) * k[hx + dx][hy + dy][0];
                b[(static_cast<size_t>(z) * Y + y) * X + x] = s;
            }
    for (int32_t z = 0; z < Z; ++z)
        for (int32_t y = 0; y < Y; ++y)
            for (int32_t x = 0; x < X; ++x)
                v.setValue(x, y, z, jsem::d2i(b[(static_cast<size_t>(z) * Y + y) * X + x] + 0.5));
}

VoxelKernel randomKernel3(int32_t sx, int32_t sy, int32_t sz, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> weight(-0.2, 0.5);
    VoxelKernel k(static_cast<size_t>(sx),
                  std::vector<std::vector<double>>(static_cast<size_t>(sy),
                                                   std::vector<double>(static_cast<size_t>(sz))));
    for (auto& a : k)
        for (auto& b : a)
            for (double& w : b)
                w = weight(gen);
    return k;
}

// A kernel k[x][y][z] whose sums on a source of ones tell z outermost
// from x outermost.
VoxelKernel cancellingKernel3(int32_t sx, int32_t sy, int32_t sz) {
    auto at = [&](int32_t i, int32_t j, int32_t l) { return static_cast<size_t>((i * sy + j) * sz + l); };
    std::vector<size_t> zOuter, xOuter;
    for (int32_t l = 0; l < sz; ++l)
        for (int32_t j = 0; j < sy; ++j)
            for (int32_t i = 0; i < sx; ++i)
                zOuter.push_back(at(i, j, l));
    for (int32_t i = 0; i < sx; ++i)
        for (int32_t j = 0; j < sy; ++j)
            for (int32_t l = 0; l < sz; ++l)
                xOuter.push_back(at(i, j, l));
    const std::vector<double> w = orderSensitiveWeights(zOuter, xOuter);
    VoxelKernel k(static_cast<size_t>(sx),
                  std::vector<std::vector<double>>(static_cast<size_t>(sy),
                                                   std::vector<double>(static_cast<size_t>(sz))));
    for (int32_t i = 0; i < sx; ++i)
        for (int32_t j = 0; j < sy; ++j)
            for (int32_t l = 0; l < sz; ++l)
                k[static_cast<size_t>(i)][static_cast<size_t>(j)][static_cast<size_t>(l)] = w[at(i, j, l)];
    return k;
}

std::shared_ptr<ZuVoxels> viewOf(const std::shared_ptr<ZuMemoryVoxelBufferm>& v, View view) {
    switch (view) {
    case View::Crop:
        return std::make_shared<ZuCroppingVoxels>(v, 0, 0, 0, v->xsize() - 1, v->ysize() - 1, v->zsize() - 1);
    case View::Unsigned:
        return std::make_shared<ZuUnsignedVoxels>(v);
    default:
        return v;
    }
}

struct VoxelCase {
    const char* name;
    // Random values, or all 1 (see cancellingWeights).
    bool ones;
    std::function<void(ZuVoxels&)> run;
    std::function<void(ZuVoxels&)> plain;
};

TEST(ConvolutionKernels, VoxelFiltersEqualThePlainSumsOnEveryLoopDepthAndWidth) {
    const VoxelKernel k353 = randomKernel3(3, 5, 3, 7);
    const VoxelKernel cancelling = cancellingKernel3(3, 3, 3);
    const VoxelCase cases[] = {
        {"convolution 3x5x3", false, [&](ZuVoxels& v) { ZuVoxelFilter::convolution(v, k353); },
         [&](ZuVoxels& v) { plainVolume(v, k353); }},
        {"convolution cancelling 3x3x3", true,
         [&](ZuVoxels& v) { ZuVoxelFilter::convolution(v, cancelling); },
         [&](ZuVoxels& v) { plainVolume(v, cancelling); }},
        {"gaussian 1, 0.6, 0.5", false, [&](ZuVoxels& v) { ZuVoxelFilter::gaussian(v, 1.0, 0.6, 0.5); },
         [&](ZuVoxels& v) { plainVolume(v, ZuVoxelFilter::mkGaussianFilter(1.0, 0.6, 0.5)); }},
        {"gaussian2D 0.7", false, [&](ZuVoxels& v) { ZuVoxelFilter::gaussian2D(v, 0.7); },
         [&](ZuVoxels& v) { plainInPlane(v, 0.7); }},
    };
    const auto kernels = runnable();
    unsigned seed = 100;
    struct Sizes {
        int32_t ys, zs;
    };
    // Below, at and above the kernels' heights and depths; widths as in 2D.
    const Sizes sizes[] = {{1, 1}, {5, 3}, {6, 4}, {9, 5}};
    for (Depth depth : {Depth::BP1, Depth::BP8, Depth::BP16, Depth::BP32, Depth::BP64D})
        for (const Sizes& s : sizes)
            for (int32_t xs = 1; xs <= (s.ys == 5 ? 152 : 56); ++xs) {
                const auto whole = randomVoxels(xs, s.ys, s.zs, depth, ++seed);
                const auto ones = std::make_shared<ZuMemoryVoxelBufferm>(xs, s.ys, s.zs, depth);
                for (int32_t z = 0; z < s.zs; ++z)
                    for (int32_t y = 0; y < s.ys; ++y)
                        for (int32_t x = 0; x < xs; ++x)
                            ones->setValue(x, y, z, 1);
                for (const VoxelCase& c : cases) {
                    // A set bit of BP1 reads as its mask, not as 1.
                    if (c.ones && depth == Depth::BP1) continue;
                    const auto& src = c.ones ? ones : whole;
                    for (View view : {View::None, View::Crop, View::Unsigned}) {
                        auto expected = std::make_shared<ZuMemoryVoxelBufferm>(*src);
                        c.plain(*viewOf(expected, view));
                        const auto want = bytesOf(*expected);
                        for (Kernel kernel : kernels) {
                            ZuConvolutionKernels::Using use(kernel);
                            auto copy = std::make_shared<ZuMemoryVoxelBufferm>(*src);
                            c.run(*viewOf(copy, view));
                            ASSERT_EQ(bytesOf(*copy), want)
                                << c.name << " with the " << ZuConvolutionKernels::nameOf(kernel)
                                << " loop on " << xs << " x " << s.ys << " x " << s.zs << " depth "
                                << static_cast<int>(depth) << viewNames[static_cast<int>(view)];
                        }
                    }
                }
            }
}

} // namespace

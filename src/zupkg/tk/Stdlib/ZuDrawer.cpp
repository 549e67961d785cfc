// Raster drawing.
#include "zupkg/tk/Stdlib/ZuDrawer.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "jsem/Casts.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/pixels/ZuConstPixels.hpp"
#include "zupkg/fund/voxels/ZuVoxelKernels.hpp"
#include "zupkg/tk/Stdlib/ZuMath.hpp"

namespace zupkg::tk::Stdlib {

using fund::debug::ZuDebug;
using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuVoxelKernels;
using Depth = ZuConstVoxels::Depth;

namespace {

bool fits(int64_t v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

// Nearest, halves to even, then the platform's conversion.
int32_t rint(double v) {
    return jsem::d2i(std::nearbyint(v));
}

// Nearest, halves upward: the floor of v + 0.5 formed exactly.
int32_t halfUp(double v) {
    double r = std::floor(v);
    if (v - r >= 0.5) r += 1;
    return jsem::d2i(r);
}

// Writes through the image's interface: its checkIndex decides, so the loops
// may not be cut to the image's sizes.
class InterfacePlot {
public:
    static constexpr bool clips = false;

    InterfacePlot(ZuDrawer::ZuPixels& pixels, int32_t value) : pixels_(pixels), value_(value) {}
    void setValue(int32_t value) { value_ = value; }
    void operator()(int64_t x, int64_t y) const {
        if (!fits(x) || !fits(y)) return;
        const auto xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y);
        if (pixels_.checkIndex(xi, yi)) pixels_.setValue(xi, yi, value_);
    }
    // The disc's double test: as voxel (x, y, 0) and as pixel (x, y).
    void disc(int64_t x, int64_t y) const {
        if (!fits(x) || !fits(y)) return;
        const auto xi = static_cast<int32_t>(x), yi = static_cast<int32_t>(y);
        if (pixels_.checkIndex(xi, yi, 0) && pixels_.checkIndex(xi, yi)) pixels_.setValue(xi, yi, value_);
    }
    // A failure at this point is reported and the figure goes on.
    void guarded(int64_t x, int64_t y) const {
        try {
            (*this)(x, y);
        } catch (const std::exception& failure) {
            ZuDebug::handleException(failure);
        }
    }

private:
    ZuDrawer::ZuPixels& pixels_;
    int32_t value_;
};

// Writes through the image's interface, with loops cut to the image's sizes:
// for an image whose index test takes nothing outside them.
class SizedInterfacePlot : public InterfacePlot {
public:
    static constexpr bool clips = true;
    using InterfacePlot::InterfacePlot;
};

// Writes into the current slice of an in-memory image, whose index test is
// exactly its sizes; the storage rule R stores as setValue does.
template <class R> class StoragePlot {
public:
    static constexpr bool clips = true;

    StoragePlot(const ZuConstVoxels::Direct& d, int32_t z, int32_t value)
        : base_(ZuVoxelKernels::row<R>(d, z, 0)), rowLength_(d.rowLength), xsize_(d.xsize), ysize_(d.ysize),
          value_(value) {}
    void setValue(int32_t value) { value_ = value; }
    void operator()(int64_t x, int64_t y) const {
        if (x >= 0 && x < xsize_ && y >= 0 && y < ysize_)
            R::set(base_ + y * rowLength_, static_cast<int32_t>(x), value_);
    }
    void disc(int64_t x, int64_t y) const { (*this)(x, y); }
    void guarded(int64_t x, int64_t y) const { (*this)(x, y); }
    // A run of one row, x0 <= x1, already inside the image.
    void row(int64_t x0, int64_t x1, int64_t y) const {
        auto* r = base_ + y * rowLength_;
        for (int64_t x = x0; x <= x1; ++x)
            R::set(r, static_cast<int32_t>(x), value_);
    }

private:
    typename R::Elem* base_;
    int64_t rowLength_;
    int64_t xsize_;
    int64_t ysize_;
    int32_t value_;
};

// Calls f with the plot that fits the image: Fallback for one whose storage
// cannot be written directly.
template <class Fallback = InterfacePlot, class F>
void withPlot(ZuDrawer::ZuPixels& pixels, int32_t value, F&& f) {
    if (auto d = pixels.directVoxels()) {
        const int32_t z = pixels.currentZ();
        if (d->depth != Depth::BPU && z >= 0 && z < d->zsize && d->xsize == pixels.xsize() &&
            d->ysize == pixels.ysize()) {
            ZuVoxelKernels::dispatch(d->depth, [&](auto rule) {
                StoragePlot<decltype(rule)> plot(*d, z, value);
                f(plot);
            });
            return;
        }
    }
    Fallback plot(pixels, value);
    f(plot);
}

// [lo, hi] cut to [0, size - 1] where the plot allows it.
template <class Plot> std::pair<int64_t, int64_t> span(int64_t lo, int64_t hi, int64_t size) {
    if constexpr (Plot::clips) return {std::max<int64_t>(lo, 0), std::min<int64_t>(hi, size - 1)};
    return {lo, hi};
}

template <class Plot>
void segment(const Plot& plot, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int64_t xsize, int64_t ysize) {
    auto inside = [&](int64_t x, int64_t y) { return x >= 0 && x < xsize && y >= 0 && y < ysize; };
    if (x0 == x1 && y0 == y1) {
        if (inside(x0, y0)) plot.guarded(x0, y0);
        return;
    }
    // Only the part of the range inside the image is visited: the other
    // points fail the range test anyway, and a range reaching the 32-bit
    // limits would otherwise take 2^32 steps.
    if (std::abs(y1 - y0) < std::abs(x1 - x0)) {
        if (x1 < x0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const double dx = static_cast<double>(x1 - x0), dy = static_cast<double>(y1 - y0);
        const int64_t hi = std::min(x1, xsize - 1);
        for (int64_t x = std::max<int64_t>(x0, 0); x <= hi; ++x) {
            const int64_t y =
                jsem::d2i(static_cast<double>(x - x0) / dx * dy + static_cast<double>(y0) + 0.5);
            if (inside(x, y)) plot.guarded(x, y);
        }
    } else {
        if (y1 < y0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        const double dx = static_cast<double>(x1 - x0), dy = static_cast<double>(y1 - y0);
        const int64_t hi = std::min(y1, ysize - 1);
        for (int64_t y = std::max<int64_t>(y0, 0); y <= hi; ++y) {
            const int64_t x =
                jsem::d2i(static_cast<double>(y - y0) / dy * dx + static_cast<double>(x0) + 0.5);
            if (inside(x, y)) plot.guarded(x, y);
        }
    }
}

template <class Plot> void hrun(const Plot& plot, int64_t x0, int64_t x1, int64_t y, int64_t xsize) {
    auto [lo, hi] = span<Plot>(std::min(x0, x1), std::max(x0, x1), xsize);
    for (int64_t x = lo; x <= hi; ++x)
        plot(x, y);
}

template <class Plot> void vrun(const Plot& plot, int64_t x, int64_t y0, int64_t y1, int64_t ysize) {
    auto [lo, hi] = span<Plot>(std::min(y0, y1), std::max(y0, y1), ysize);
    for (int64_t y = lo; y <= hi; ++y)
        plot(x, y);
}

// sqrt(r^2 - d^2) rounded to even: r^2 in 32-bit integers as the figure
// has always formed it, the rest in doubles.
int64_t halfChord(int32_t r2, int64_t d) {
    const double dd = static_cast<double>(d);
    return rint(std::sqrt(static_cast<double>(r2) - dd * dd));
}

// The loops of a voxel figure: cut to the sizes for an in-memory image,
// whose index test is exactly its sizes; as given for any other.
struct Bounds {
    int64_t x0, x1, y0, y1, z0, z1;
};

Bounds boundsOf(const ZuDrawer::ZuVoxels& v, int64_t x0, int64_t x1, int64_t y0, int64_t y1, int64_t z0,
                int64_t z1) {
    if (!v.directVoxels()) return {x0, x1, y0, y1, z0, z1};
    return {std::max<int64_t>(x0, 0), std::min<int64_t>(x1, v.xsize() - 1),
            std::max<int64_t>(y0, 0), std::min<int64_t>(y1, v.ysize() - 1),
            std::max<int64_t>(z0, 0), std::min<int64_t>(z1, v.zsize() - 1)};
}

int32_t square32(int32_t r) {
    return static_cast<int32_t>(static_cast<uint32_t>(r) * static_cast<uint32_t>(r));
}

} // namespace

void ZuDrawer::drawSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t value, ZuPixels& pixels) {
    const int64_t xsize = pixels.xsize(), ysize = pixels.ysize();
    withPlot(pixels, value, [&](auto& plot) { segment(plot, x0, y0, x1, y1, xsize, ysize); });
}

void ZuDrawer::drawHorizontalSegment(int32_t x0, int32_t x1, int32_t y, int32_t value, ZuPixels& pixels) {
    const int64_t xsize = pixels.xsize();
    withPlot(pixels, value, [&](auto& plot) { hrun(plot, x0, x1, y, xsize); });
}

void ZuDrawer::drawVerticalSegment(int32_t x, int32_t y0, int32_t y1, int32_t value, ZuPixels& pixels) {
    const int64_t ysize = pixels.ysize();
    withPlot(pixels, value, [&](auto& plot) { vrun(plot, x, y0, y1, ysize); });
}

void ZuDrawer::drawLine(double a, double b, double c, int32_t value, ZuPixels& pixels) {
    const int32_t xsize = pixels.xsize(), ysize = pixels.ysize();
    if (std::abs(b) < 0.001) {
        const int32_t x = halfUp(-c / a);
        drawSegment(x, 0, x, ysize, value, pixels);
    } else {
        const int32_t y0 = halfUp(-c / b);
        const int32_t y1 = halfUp(-(a * xsize + c) / b);
        drawSegment(0, y0, xsize, y1, value, pixels);
    }
}

void ZuDrawer::drawRectangleSquare(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t value,
                                   ZuPixels& pixels) {
    const int64_t xsize = pixels.xsize(), ysize = pixels.ysize();
    withPlot(pixels, value, [&](auto& plot) {
        hrun(plot, x0, x1, y0, xsize);
        hrun(plot, x0, x1, y1, xsize);
        vrun(plot, x0, y0, y1, ysize);
        vrun(plot, x1, y0, y1, ysize);
    });
}

void ZuDrawer::drawFilledRectangleSquare(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t value,
                                         ZuPixels& pixels) {
    const int64_t xsize = pixels.xsize(), ysize = pixels.ysize();
    withPlot(pixels, value, [&](auto& plot) {
        using Plot = std::decay_t<decltype(plot)>;
        auto [ylo, yhi] = span<Plot>(y0, y1, ysize);
        auto [xlo, xhi] = span<Plot>(x0, x1, xsize);
        for (int64_t y = ylo; y <= yhi; ++y)
            for (int64_t x = xlo; x <= xhi; ++x)
                plot(x, y);
    });
}

void ZuDrawer::drawSquare(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                          int32_t y4, int32_t value, ZuPixels& pixels) {
    drawSegment(x1, y1, x2, y2, value, pixels);
    drawSegment(x2, y2, x3, y3, value, pixels);
    drawSegment(x3, y3, x4, y4, value, pixels);
    drawSegment(x4, y4, x1, y1, value, pixels);
}

void ZuDrawer::drawBand(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width, int32_t value,
                        ZuPixels& pixels) {
    const double dx = static_cast<double>(x1) - x0, dy = static_cast<double>(y1) - y0;
    double theta = ZuMath::angle3(dx, dy, 0, 1, 0, 0);
    // The sign is the turn from the x axis to the segment: our own result
    // array, so concurrent bands do not share one.
    ZuMath::Array turn(3);
    ZuMath::outPro3(1, 0, 0, dx, dy, 0, turn);
    if (!(turn[2] > 0)) theta = -theta;
    const int32_t h = width / 2;
    const double phi = theta - std::numbers::pi / 2;
    const int32_t j = rint(h * std::cos(phi)), p = rint(h * std::sin(phi));
    // Corners in 64 bits, narrowed as the platform's 32-bit sums wrap.
    auto w = [](int64_t v) { return jsem::l2i(v); };
    drawSegment(w(int64_t{x0} + j), w(int64_t{y0} + p), w(int64_t{x0} - j), w(int64_t{y0} - p), value,
                pixels);
    drawSegment(w(int64_t{x0} - j), w(int64_t{y0} - p), w(int64_t{x1} - j), w(int64_t{y1} - p), value,
                pixels);
    drawSegment(w(int64_t{x1} - j), w(int64_t{y1} - p), w(int64_t{x1} + j), w(int64_t{y1} + p), value,
                pixels);
    drawSegment(w(int64_t{x1} + j), w(int64_t{y1} + p), w(int64_t{x0} + j), w(int64_t{y0} + p), value,
                pixels);
}

namespace {

// The circle's points: per column and per row of its box, the two ends of
// the half chord.
template <class Plot>
void circle(const Plot& plot, int32_t x, int32_t y, int32_t r, int64_t xsize, int64_t ysize) {
    const int32_t r2 = square32(r);
    auto [ilo, ihi] = span<Plot>(int64_t{x} - r, int64_t{x} + r, xsize);
    for (int64_t i = ilo; i <= ihi; ++i) {
        const int64_t h = halfChord(r2, i - x);
        plot(i, y - h);
        plot(i, y + h);
    }
    auto [jlo, jhi] = span<Plot>(int64_t{y} - r, int64_t{y} + r, ysize);
    for (int64_t j = jlo; j <= jhi; ++j) {
        const int64_t g = halfChord(r2, j - y);
        plot(x - g, j);
        plot(x + g, j);
    }
}

} // namespace

void ZuDrawer::drawCircle(int32_t x, int32_t y, int32_t r, int32_t value, ZuPixels& pixels) {
    if (r < 0) return;
    const int64_t xsize = pixels.xsize(), ysize = pixels.ysize();
    withPlot(pixels, value, [&](auto& plot) { circle(plot, x, y, r, xsize, ysize); });
}

void ZuDrawer::drawCircleWithinSizes(int32_t x, int32_t y, int32_t r, int32_t value, ZuPixels& pixels) {
    if (r < 0) return;
    const int64_t xsize = pixels.xsize(), ysize = pixels.ysize();
    withPlot<SizedInterfacePlot>(pixels, value, [&](auto& plot) { circle(plot, x, y, r, xsize, ysize); });
}

void ZuDrawer::drawFilledCircle(int32_t x, int32_t y, int32_t r, int32_t value, ZuPixels& pixels) {
    if (r < 0) return;
    const int64_t xsize = pixels.xsize(), ysize = pixels.ysize();
    const int32_t r2 = square32(r);
    withPlot(pixels, value, [&](auto& plot) {
        using Plot = std::decay_t<decltype(plot)>;
        // Within r * r < 2^31 the half chords fall as the distance grows, so
        // the columns whose span reaches row y +- t are those within m(t) of
        // x, and the two passes together fill, on that row, the wider of the
        // row's own span and m(t). Written straight into the storage, where
        // nothing can see the order, that is one run per row.
        if constexpr (Plot::clips) {
            if (r <= 46340) {
                int64_t m = r;
                for (int64_t t = 0; t <= r; ++t) {
                    while (halfChord(r2, m) < t)
                        --m;
                    const int64_t w = std::max(halfChord(r2, t), m);
                    auto [lo, hi] = span<Plot>(x - w, x + w, xsize);
                    if (lo > hi) continue;
                    if (y - t >= 0 && y - t < ysize) plot.row(lo, hi, y - t);
                    if (t > 0 && y + t >= 0 && y + t < ysize) plot.row(lo, hi, y + t);
                }
                return;
            }
        }
        // Column spans, then row spans: together they leave no gap where
        // the rounding of one pass alone would.
        auto [ilo, ihi] = span<Plot>(int64_t{x} - r, int64_t{x} + r, xsize);
        for (int64_t i = ilo; i <= ihi; ++i) {
            const int64_t h = halfChord(r2, i - x);
            auto [lo, hi] = span<Plot>(y - h, y + h, ysize);
            for (int64_t j = lo; j <= hi; ++j)
                plot.disc(i, j);
        }
        auto [jlo, jhi] = span<Plot>(int64_t{y} - r, int64_t{y} + r, ysize);
        for (int64_t j = jlo; j <= jhi; ++j) {
            const int64_t g = halfChord(r2, j - y);
            auto [lo, hi] = span<Plot>(x - g, x + g, xsize);
            for (int64_t i = lo; i <= hi; ++i)
                plot.disc(i, j);
        }
    });
}

void ZuDrawer::drawRing(int32_t x, int32_t y, int32_t outerRadius, int32_t innerRadius, int32_t value,
                        ZuPixels& pixels) {
    if (outerRadius < 0 || innerRadius > outerRadius) return;
    const int64_t xsize = pixels.xsize(), ysize = pixels.ysize();
    withPlot(pixels, value, [&](auto& plot) {
        using Plot = std::decay_t<decltype(plot)>;
        auto [jlo, jhi] = span<Plot>(int64_t{y} - outerRadius, int64_t{y} + outerRadius, ysize);
        auto [ilo, ihi] = span<Plot>(int64_t{x} - outerRadius, int64_t{x} + outerRadius, xsize);
        for (int64_t j = jlo; j <= jhi; ++j)
            for (int64_t i = ilo; i <= ihi; ++i) {
                const double dx = static_cast<double>(i - x), dy = static_cast<double>(j - y);
                const double d = std::sqrt(dx * dx + dy * dy);
                if (innerRadius <= d && d <= outerRadius) plot(i, j);
            }
    });
}

void ZuDrawer::drawEllipse(double a, double b, double c, double d, double e, double f, int32_t value,
                           ZuPixels& pixels) {
    InterfacePlot plot(pixels, value);
    for (int32_t y = 0; y < pixels.ysize(); ++y) {
        try {
            const double t = b * y + d;
            const double disc = t * t - 4 * a * (c * y * y + e * y + f);
            if (disc >= 0) {
                const double s = std::sqrt(disc);
                plot(rint((s - t) / (2 * a)), y);
                plot(rint((-t - s) / (2 * a)), y);
            }
        } catch (const std::exception& failure) {
            ZuDebug::handleException(failure);
        }
    }
    for (int32_t x = 0; x < pixels.xsize(); ++x) {
        try {
            const double t = b * x + e;
            const double disc = t * t - 4 * c * (a * x * x + d * x + f);
            if (disc >= 0) {
                const double s = std::sqrt(disc);
                plot(x, rint((s - t) / (2 * c)));
                plot(x, rint((-t - s) / (2 * c)));
            }
        } catch (const std::exception& failure) {
            ZuDebug::handleException(failure);
        }
    }
}

void ZuDrawer::drawCrossCursor(int32_t x, int32_t y, int32_t size, int32_t value, ZuPixels& pixels) {
    const int64_t xsize = pixels.xsize(), ysize = pixels.ysize();
    const int64_t s = size, s2 = 2 * s;
    withPlot(pixels, value, [&](auto& plot) {
        hrun(plot, x - s2, x - s, y, xsize);
        hrun(plot, x + s, x + s2, y, xsize);
        vrun(plot, x, y - s2, y - s, ysize);
        vrun(plot, x, y + s, y + s2, ysize);
    });
}

void ZuDrawer::drawCrossCursor(int32_t x, int32_t y, int32_t size, int32_t innerValue, int32_t outerValue,
                               ZuPixels& pixels) {
    const int64_t xsize = pixels.xsize(), ysize = pixels.ysize();
    const int64_t s = size, s2 = 2 * s, s4 = 4 * s;
    withPlot(pixels, innerValue, [&](auto& plot) {
        // Each arm inner part first, so the shared point at 2 size ends outer.
        plot.setValue(innerValue);
        hrun(plot, x - s2, x - s, y, xsize);
        plot.setValue(outerValue);
        hrun(plot, x - s4, x - s2, y, xsize);
        plot.setValue(innerValue);
        hrun(plot, x + s, x + s2, y, xsize);
        plot.setValue(outerValue);
        hrun(plot, x + s2, x + s4, y, xsize);
        plot.setValue(innerValue);
        vrun(plot, x, y - s2, y - s, ysize);
        plot.setValue(outerValue);
        vrun(plot, x, y - s4, y - s2, ysize);
        plot.setValue(innerValue);
        vrun(plot, x, y + s, y + s2, ysize);
        plot.setValue(outerValue);
        vrun(plot, x, y + s2, y + s4, ysize);
    });
}

void ZuDrawer::drawFilledCube(int32_t x0, int32_t y0, int32_t z0, int32_t x1, int32_t y1, int32_t z1,
                              int32_t value, ZuVoxels& voxels) {
    const Bounds b = boundsOf(voxels, x0, x1, y0, y1, z0, z1);
    for (int64_t z = b.z0; z <= b.z1; ++z)
        for (int64_t y = b.y0; y <= b.y1; ++y)
            for (int64_t x = b.x0; x <= b.x1; ++x)
                setValue(voxels, static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(z),
                         value);
}

void ZuDrawer::drawFilledSphere(int32_t x, int32_t y, int32_t z, int32_t r, int32_t value, ZuVoxels& voxels) {
    if (r < 0) return;
    const double rr = static_cast<double>(r) * r;
    const Bounds b = boundsOf(voxels, int64_t{x} - r, int64_t{x} + r, int64_t{y} - r, int64_t{y} + r,
                              int64_t{z} - r, int64_t{z} + r);
    for (int64_t k = b.z0; k <= b.z1; ++k)
        for (int64_t j = b.y0; j <= b.y1; ++j)
            for (int64_t i = b.x0; i <= b.x1; ++i) {
                if (!fits(i) || !fits(j) || !fits(k)) continue;
                const double dx = static_cast<double>(i - x), dy = static_cast<double>(j - y),
                             dz = static_cast<double>(k - z);
                if (dx * dx + dy * dy + dz * dz <= rr)
                    setValue(voxels, static_cast<int32_t>(i), static_cast<int32_t>(j),
                             static_cast<int32_t>(k), value);
            }
}

void ZuDrawer::setValue(ZuPixels& pixels, int32_t x, int32_t y, int32_t value) {
    if (pixels.checkIndex(x, y)) pixels.setValue(x, y, value);
}

void ZuDrawer::setValue(ZuVoxels& voxels, int32_t x, int32_t y, int32_t z, int32_t value) {
    if (voxels.checkIndex(x, y, z)) voxels.setValue(x, y, z, value);
}

int32_t ZuDrawer::salientValue(int32_t value, int32_t low, int32_t high) {
    // The sum wraps as the platform's 32-bit sum does.
    const int32_t sum = static_cast<int32_t>(static_cast<uint32_t>(low) + static_cast<uint32_t>(high));
    return sum / 2 < value ? low : high;
}

int32_t ZuDrawer::salientValueColor(int32_t colour) {
    int32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int32_t channel = (colour >> shift) & 0xff;
        out |= (channel > 127 ? 0 : 255) << shift;
    }
    return out;
}

} // namespace zupkg::tk::Stdlib

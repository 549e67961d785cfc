/*
 * Labels voxels by minimising a smooth energy in which every voxel has a value between 0 and 1
 * instead of a hard label. f sums a data term from g, a logarithmic barrier and a neighbour term
 * from h; df is its gradient, and d2f hands out a matrix that computes second derivatives on
 * request. start runs a searcher on these from a uniform point and writes the result into a
 * volume, which f2i can scale to integers. Points and volumes share one index order, x fastest,
 * then y, then z.
 */
#include "zupkg/tk/Stdlib/ZuAbstMRFBinarizer.hpp"

#include <cmath>
#include <limits>

#include "jsem/Casts.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuException.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

namespace zupkg::tk::Stdlib {

using fund::mi::ZuMappedImage;
using fund::voxels::ZuConstVoxels;
using fund::voxels::ZuVoxels;

// Only the positive direction of each axis is listed, so two adjacent voxels form one pair, not
// two.
const ZuAbstMRFBinarizer::Offsets ZuAbstMRFBinarizer::DEFAULT_NEIGHBOR = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

ZuAbstMRFBinarizer::ZuAbstMRFBinarizer(std::shared_ptr<const ZuConstVoxels> data, double alpha, double beta,
                                       double gamma)
    : data(std::move(data)), alpha(alpha), beta(beta), gamma(gamma) {
    // The parameter of the same name has already been moved from, so the check has to read the
    // member.
    if (!this->data) throw jsem::NullReference("ZuAbstMRFBinarizer: no volume");
}

int64_t ZuAbstMRFBinarizer::count() const {
    // Widened before multiplying, so a volume with more voxels than an int32_t can count is still
    // measured correctly and can be refused in start.
    return static_cast<int64_t>(data->xsize()) * data->ysize() * data->zsize();
}

int64_t ZuAbstMRFBinarizer::neighbourOf(int64_t i, const std::vector<int32_t>& offset) const {
    const int64_t xs = data->xsize(), ys = data->ysize(), zs = data->zsize();
    const int64_t x = i % xs, y = (i / xs) % ys, z = i / (xs * ys);
    if (offset.size() < 3)
        throw jsem::IndexError("a neighbour offset of " + std::to_string(offset.size()) + " entries, not 3");
    const int64_t nx = x + offset[0], ny = y + offset[1], nz = z + offset[2];
    // The test is on coordinates, not on the index, so a row end does not wrap into the next row.
    // In a 4 x 3 x 2 volume, voxel 5 is (1, 1, 0) and its (0, 1, 0) neighbour is 1 + 4 * 2 = 9,
    // while voxel 3 has no (1, 0, 0) neighbour and gives -1.
    if (nx < 0 || nx >= xs || ny < 0 || ny >= ys || nz < 0 || nz >= zs) return -1;
    return nx + xs * (ny + ys * nz);
}

void ZuAbstMRFBinarizer::checkPoint(const ZuConstMVector& x) const {
    if (x.size() != count())
        throw jsem::InvalidArgument("a point of " + std::to_string(x.size()) +
                                    " components for a volume of " + std::to_string(count()) + " voxels");
}

double ZuAbstMRFBinarizer::f(const ZuConstMVector& x) {
    ++n_f;
    if (x.size() == 0) return 0;
    checkPoint(x);
    const int32_t n = x.size();
    std::vector<double> xv(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const double v = x.getValue(i);
        // The logarithms below need values strictly between 0 and 1. Infinity tells a minimiser
        // that the step went too far, without evaluating g or h.
        if (v < EPS_DOMAIN || v > 1 - EPS_DOMAIN) return std::numeric_limits<double>::infinity();
        xv[static_cast<size_t>(i)] = v;
    }
    const Offsets& offsets = neighbor();
    double sum = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double xi = xv[static_cast<size_t>(i)];
        const double g0 = g(i, L0), g1 = g(i, L1);
        double pairs = 0;
        for (const std::vector<int32_t>& o : offsets) {
            const int64_t j64 = neighbourOf(i, o);
            if (j64 < 0) continue;
            const int32_t j = static_cast<int32_t>(j64);
            const double xj = xv[static_cast<size_t>(j)];
            const double h00 = h(i, j, L0, L0), h10 = h(i, j, L1, L0), h01 = h(i, j, L0, L1),
                         h11 = h(i, j, L1, L1);
            // Interpolates h between the four label combinations and equals the matching h at each
            // corner. With h00 = h11 = 0, h10 = h01 = 1 and both values 0.5, the sum is 0 + 0.5 +
            // 0.5 - 0.5 = 0.5.
            pairs += h00 + xi * (h10 - h00) + xj * (h01 - h00) + xi * xj * (h11 - h10 - h01 + h00);
        }
        // The gamma term grows without bound towards 0 and 1 and is smallest at 0.5, so it keeps
        // the minimum inside the open interval.
        sum += alpha * (g0 + xi * (g1 - g0)) + gamma * (-std::log(xi) - std::log(1 - xi)) + beta * pairs;
    }
    return sum;
}

ZuAbstMRFBinarizer::ZuMVector* ZuAbstMRFBinarizer::df(const ZuConstMVector& x, ZuMVector& out) {
    ++n_df;
    if (x.size() == 0) return &out;
    checkPoint(x);
    const int32_t n = x.size();
    std::vector<double> xv(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        xv[static_cast<size_t>(i)] = x.getValue(i);
    // Every pair term is differentiated on both of its voxels: x_i's own
    // neighbours, and the voxels that have i as their neighbour.
    std::vector<double> grad(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const double xi = xv[static_cast<size_t>(i)];
        // Derivative of the data and barrier terms. Unlike f, this has no domain check, so x must
        // lie strictly between 0 and 1 or the divisions give infinities.
        grad[static_cast<size_t>(i)] += alpha * (g(i, L1) - g(i, L0)) - gamma / xi + gamma / (1 - xi);
    }
    const Offsets& offsets = neighbor();
    for (int32_t i = 0; i < n; ++i) {
        const double xi = xv[static_cast<size_t>(i)];
        for (const std::vector<int32_t>& o : offsets) {
            const int64_t j64 = neighbourOf(i, o);
            if (j64 < 0) continue;
            const int32_t j = static_cast<int32_t>(j64);
            const double xj = xv[static_cast<size_t>(j)];
            const double h00 = h(i, j, L0, L0), h10 = h(i, j, L1, L0), h01 = h(i, j, L0, L1),
                         h11 = h(i, j, L1, L1);
            const double c = h11 - h10 - h01 + h00;
            // Derivative of the interpolated pair by xi; the next line does the same by xj. With
            // h00 = h11 = 0, h10 = h01 = 1 and xj = 0.8, this is beta * (1 - 1.6) = -0.6 beta, so
            // descent pulls xi up towards its neighbour.
            grad[static_cast<size_t>(i)] += beta * ((h10 - h00) + xj * c);
            grad[static_cast<size_t>(j)] += beta * ((h01 - h00) + xi * c);
        }
    }
    for (int32_t i = 0; i < n; ++i)
        out.setValue(i, grad[static_cast<size_t>(i)]);
    return &out;
}

ZuAbstMRFBinarizer::ZuMMatrix* ZuAbstMRFBinarizer::d2f(const ZuConstMVector& x, ZuMMatrix& out) {
    auto* m = dynamic_cast<ZuAMRFBMtx*>(&out);
    if (m == nullptr)
        throw jsem::TypeMismatch(out.className() +
                                 " cannot be cast to zupkg.tk.Stdlib.ZuAbstMRFBinarizer$ZuAMRFBMtx");
    if (x.size() != 0) checkPoint(x);
    // Nothing is computed here: the matrix only takes the point and a pointer back to this object,
    // which must outlive its use. Another call with the same matrix replaces the point.
    m->_binarizer = this;
    m->xx.resize(static_cast<size_t>(x.size()));
    for (int32_t i = 0; i < x.size(); ++i)
        m->xx[static_cast<size_t>(i)] = x.getValue(i);
    return m;
}

double ZuAbstMRFBinarizer::pairCurvature(int32_t i, int32_t j) const {
    // The mixed second derivative of one pair term, constant because the term is linear in each of
    // its two values. Order matters, as i is the voxel whose offset leads to j.
    return h(i, j, L1, L1) - h(i, j, L1, L0) - h(i, j, L0, L1) + h(i, j, L0, L0);
}

double ZuAbstMRFBinarizer::ZuAMRFBMtx::getValue(int32_t i, int32_t j) const {
    const int64_t n = static_cast<int64_t>(xx.size());
    if (i < 0 || j < 0 || i >= n || j >= n)
        throw jsem::IndexError("element (" + std::to_string(i) + ", " + std::to_string(j) +
                               ") of a point of " + std::to_string(n) + " components");
    const ZuAbstMRFBinarizer& b = *_binarizer;
    if (i == j) {
        const double v = xx[static_cast<size_t>(i)];
        // The data and pair terms are linear in a single voxel's value, so only the barrier
        // contributes on the diagonal. At v = 0.5 this is 8 gamma.
        return b.gamma * (1 / (v * v) + 1 / ((1 - v) * (1 - v)));
    }
    double sum = 0;
    for (const std::vector<int32_t>& o : b.neighbor()) {
        // A pair may be listed from either end, so both directions are tried. If the offsets
        // contain both, both are added, just as f counts that pair twice. The -1 for a missing
        // neighbour cannot match, since j is not negative.
        if (b.neighbourOf(i, o) == j) sum += b.beta * b.pairCurvature(i, j);
        if (b.neighbourOf(j, o) == i) sum += b.beta * b.pairCurvature(j, i);
    }
    return sum;
}

void ZuAbstMRFBinarizer::ZuAMRFBMtx::setValue(int32_t, int32_t, double) {
    fund::debug::ZuDebug::treatException(fund::debug::ZuException());
}

void ZuAbstMRFBinarizer::ZuAMRFBMtx::writeSerial(jsem::SerialWriter&) const {
    throw jsem::UnsupportedOperation("the second-derivative matrix of a binariser cannot be serialised");
}

std::shared_ptr<fund::mmatrix::ZuAbstMMatrix> ZuAbstMRFBinarizer::ZuAMRFBMtx::shallowCopy() const {
    auto copy = std::make_shared<ZuAMRFBMtx>(*_binarizer);
    // The copy has its own point but refers to the same binariser.
    copy->xx = xx;
    return copy;
}

std::shared_ptr<ZuVoxels> ZuAbstMRFBinarizer::start(ZuAbstMRFBinarizer& binarizer,
                                                    optSearcher3::ZuMinSearcherMD& searcher) {
    const ZuConstVoxels& v = binarizer.getData();
    const int32_t xs = v.xsize(), ys = v.ysize(), zs = v.zsize();
    const int64_t n64 = binarizer.count();
    // The point is indexed with int32_t, so larger volumes must be refused before the narrowing
    // below.
    if (n64 > std::numeric_limits<int32_t>::max())
        throw jsem::InvalidArgument("a volume of " + std::to_string(n64) +
                                    " voxels is too large to binarise");
    const int32_t n = static_cast<int32_t>(n64);
    auto x0 = std::make_shared<fund::mmatrix::ZuMVectorImpl>(n);
    // The middle of the interval is inside the domain of f, and the barrier has no slope there.
    for (int32_t i = 0; i < n; ++i)
        x0->setValue(i, 0.5);
    const std::shared_ptr<ZuMVector> result = searcher.search(binarizer, x0);
    if (!result) throw jsem::NullReference("the minimiser returned no point");
    auto out = std::make_shared<ZuMappedImage>(xs, ys, zs, ZuConstVoxels::Depth::BP32);
    int32_t i = 0;
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x, ++i)
                out->setDoubleValue(x, y, z, result->getValue(i));
    fund::debug::ZuDebug::println("(n_f, n_df) = (" + std::to_string(n_f) + ", " + std::to_string(n_df) +
                                  ")");
    return out;
}

std::shared_ptr<ZuVoxels> ZuAbstMRFBinarizer::f2i(const ZuConstVoxels& voxels, ZuConstVoxels::Depth depth,
                                                  double factor) {
    const int32_t xs = voxels.xsize(), ys = voxels.ysize(), zs = voxels.zsize();
    auto out = std::make_shared<ZuMappedImage>(xs, ys, zs, depth);
    for (int32_t z = 0; z < zs; ++z)
        for (int32_t y = 0; y < ys; ++y)
            for (int32_t x = 0; x < xs; ++x)
                out->setValue(x, y, z, jsem::d2i(std::nearbyint(voxels.getDoubleValue(x, y, z) * factor)));
    return out;
}

} // namespace zupkg::tk::Stdlib

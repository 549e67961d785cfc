// ZuMath: plane and line fitting, the corners of a rectangle-like outline,
// and vectors rebuilt from eigenvector coefficients.
#include <cmath>
#include <limits>
#include <string>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"
#include "zupkg/tk/Stdlib/ZuMath.hpp"

namespace zupkg::tk::Stdlib {

using fund::mmatrix::ZuMMatrixException;
using fund::mmatrix::ZuMMatrixMacro;
using fund::oline3::ZuSimpleObjLine;

// Fits planes, lines and four-cornered outlines to sets of points, and rebuilds a vector as a mean
// plus weighted eigenvectors. The plane comes from the mean and covariance of the points; the
// second returned pointer stays null when the eigenvector list yields no object at index 2. The
// outline search moves corner indices one step at a time and scores each choice by the squared
// distances that nearestPoint3 gives. Nothing is kept between calls.
std::array<std::shared_ptr<const fund::mmatrix::ZuConstMVector>, 2>
ZuMath::fitPlane(const ZuObjLine& points) {
    const auto meanCov = ZuMMatrixMacro::calAveVecAndCovMtx(points, false);
    auto centroid = std::make_shared<ZuMVectorImpl>(*meanCov[0]);
    ZuSimpleObjLine list;
    ZuMMatrixMacro::calAllEigensOf(*meanCov[1], list);
    // The eigenvector of the smallest of three eigenvalues is the plane's normal.
    const jsem::ObjectRef normal = list.get(2);
    std::shared_ptr<const ZuConstMVector> n;
    if (normal) n = jsem::asRef<ZuConstMVector>(normal);
    return {centroid, n};
}

ZuMath::Array ZuMath::lineFitting2(const std::vector<std::vector<int32_t>>& points) {
    double sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (const auto& p : points) {
        // A row shorter than two is reported with its own length as the index, the first position
        // it lacks: a row of one value gives index 1 for length 1.
        if (p.size() < 2)
            throw jsem::IndexError("Index " + std::to_string(p.size()) + " out of bounds for length " +
                                   std::to_string(p.size()));
        // Widened to double before the products below, so squares of large coordinates cannot
        // overflow int32_t.
        const double x = p[0];
        const double y = p[1];
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    // An empty list makes n zero, and the means and all that follows from them become NaN.
    const double n = static_cast<double>(points.size());
    const double mx = sx / n;
    const double my = sy / n;
    const double c2 = 2.0 * (sxy / n - mx * my);
    const double vx = sxx / n - mx * mx;
    const double vy = syy / n - my * my;
    // Half the atan2 angle is the direction of greatest spread, between -pi/2 and pi/2. For (0,0)
    // and (2,2) the variances are both 1 and c2 is 2, so theta is atan2(2, 0) / 2 = pi/4.
    const double theta = std::atan2(c2, vx - vy) / 2.0;
    const double c = c2 / 2.0;
    const double s = std::sin(theta);
    const double k = std::cos(theta);
    return {mx, my, theta, vx * s * s + vy * k * k + 2.0 * c * s * k,
            vx * k * k + vy * s * s - 2.0 * c * s * k};
}

double ZuMath::rectangleFittingError(const ZuObjLine& points, int32_t i0, int32_t i1, int32_t i2,
                                     int32_t i3) {
    // Corners out of order, repeated or past the end score infinity instead of failing, which lets
    // the corner search try such steps freely and never choose them.
    if (!(i0 < i1 && i1 < i2 && i2 < i3 && i3 < points.size()))
        return std::numeric_limits<double>::infinity();
    if (i0 < 0) throw jsem::IndexError("Index " + std::to_string(i0) + " out of bounds");
    const ZuConstMVector& c0 = jsem::as<ZuConstMVector>(points.get(i0));
    const ZuConstMVector& c1 = jsem::as<ZuConstMVector>(points.get(i1));
    const ZuConstMVector& c2 = jsem::as<ZuConstMVector>(points.get(i2));
    const ZuConstMVector& c3 = jsem::as<ZuConstMVector>(points.get(i3));
    double sum = 0.0;
    for (int32_t i = 0; i < points.size(); ++i) {
        const ZuConstMVector& p = jsem::as<ZuConstMVector>(points.get(i));
        // Index 4 of a nearestPoint3 result is the distance to that segment. The fourth segment,
        // c3 to c0, closes the outline.
        const double d = min({nearestPoint3(c0, c1, p)[4], nearestPoint3(c1, c2, p)[4],
                              nearestPoint3(c2, c3, p)[4], nearestPoint3(c3, c0, p)[4]});
        sum += d * d;
    }
    return sum;
}

std::array<int32_t, 4> ZuMath::getRectangleConers(const ZuObjLine& points, int32_t iterations) {
    const int32_t n = points.size();
    // Quarter points by integer division: 10 points start at 0, 2, 5 and 7. With fewer than four
    // points the indices cannot all differ, each score is infinite and the start is returned
    // unchanged.
    std::array<int32_t, 4> c = {0, n / 4, n / 2, 3 * n / 4};
    // Every move is measured against the start, not against the current corners.
    const double e0 = rectangleFittingError(points, c[0], c[1], c[2], c[3]);
    for (int32_t it = 0; it < iterations; ++it) {
        // Starting from infinity means the best neighbour is taken even when it scores worse than
        // the current corners, as long as it is not worse than e0.
        double best = std::numeric_limits<double>::infinity();
        std::array<int32_t, 4> bestCorners = c;
        // Corner 0 stays fixed at the first point; the other three each try one step back and one
        // forward, six candidates a round.
        for (int32_t corner = 1; corner <= 3; ++corner) {
            for (int32_t step : {-1, 1}) {
                std::array<int32_t, 4> q = c;
                q[static_cast<size_t>(corner)] += step;
                const double e = rectangleFittingError(points, q[0], q[1], q[2], q[3]);
                if (e < best) {
                    best = e;
                    bestCorners = q;
                }
            }
        }
        if (best > e0) break;
        c = bestCorners;
    }
    return c;
}

std::shared_ptr<fund::mmatrix::ZuMVectorImpl> ZuMath::getVectorOnEigenSpace(const ZuConstMVector& mean,
                                                                            const ZuObjLine& eigenvectors,
                                                                            const Array& coefficients) {
    // Starts from a copy, so mean is not modified, and with no eigenvectors the result equals the
    // mean.
    auto r = std::make_shared<ZuMVectorImpl>(mean);
    for (int32_t i = 0; i < eigenvectors.size(); ++i) {
        const ZuConstMVector& e = jsem::as<ZuConstMVector>(eigenvectors.get(i));
        // Coefficients pair with eigenvectors by index: too few raise IndexError, while surplus
        // ones are ignored.
        const double coefficient = at(coefficients, i);
        ZuMVectorImpl t(e.isize());
        if (e.isize() != t.isize() || e.jsize() != 1) throw ZuMMatrixException::sizeMismatch();
        for (int32_t k = 0; k < t.isize(); ++k)
            t.setValue(k, e.getValue(k) * coefficient);
        auto sum = std::make_shared<ZuMVectorImpl>(r->size());
        if (r->isize() != t.isize() || sum->isize() != r->isize() || r->jsize() != 1 || t.jsize() != 1)
            throw ZuMMatrixException::sizeMismatch();
        for (int32_t k = 0; k < r->isize(); ++k)
            sum->setValue(k, r->getValue(k) + t.getValue(k));
        r = sum;
    }
    return r;
}

} // namespace zupkg::tk::Stdlib

// Edge following, the line-segment entry point, the affine fit of three
// point pairs and the bicubic weight of ZuPixelFilter.
#include <algorithm>
#include <cmath>
#include <string>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"
#include "zupkg/tk/ImageFilter/ZuPixelFilter.hpp"

namespace zupkg::tk::ImageFilter {

using fund::mmatrix::ZuMMatrixException;
using fund::mmatrix::ZuMMatrixImpl;
using fund::mmatrix::ZuMMatrixMacro;
using fund::mmatrix::ZuMVectorImpl;

namespace {

// Right, left, down, up, then the diagonals (y grows downwards).
constexpr std::array<ZuPixelFilter::Offset2, 8> kDirections{
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, 1}, {1, -1}, {-1, -1}}};

// A curve may touch the border: what lies outside the image reads as 0.
int32_t valueAt(const ZuPixelFilter::ZuConstPixels& p, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= p.xsize() || y >= p.ysize()) return 0;
    return p.getValue(x, y);
}

struct Point {
    double x, y;
};

// Fetches entry k in three guarded steps: a null entry, an entry that is no vector and a vector of
// fewer than 2 elements each raise their own failure. Elements beyond the second are ignored, and
// which serves just the messages.
Point pointOf(const fund::oline3::ZuObjLine& list, int32_t k, const char* which) {
    const jsem::ObjectRef element = list.get(k);
    if (!element)
        throw jsem::NullReference(std::string("calAffineMatrixForGeometricTransform: the ") + which +
                                  " list holds no point " + std::to_string(k));
    auto v = std::dynamic_pointer_cast<const fund::mmatrix::ZuConstMVector>(element);
    if (!v)
        throw jsem::TypeMismatch(std::string("calAffineMatrixForGeometricTransform: point ") +
                                 std::to_string(k) + " of the " + which + " list is no vector");
    if (v->size() < 2)
        throw jsem::IndexError(std::string("calAffineMatrixForGeometricTransform: point ") +
                               std::to_string(k) + " of the " + which + " list has " +
                               std::to_string(v->size()) + " elements, 2 needed");
    return {v->getValue(0), v->getValue(1)};
}

} // namespace

// Decides by the number of nonzero neighbours. None or one makes an end point, three or more do
// not. Two count as an end when they touch each other side by side: (1, 0) and (1, 1) differ by dx
// = 0, dy = 1 and pass, while (1, 0) and (-1, 0) differ by dx = 2 and mark the middle of a line.
bool ZuPixelFilter::isStartPoint(const ZuConstPixels& pixels, int32_t x, int32_t y,
                                 std::span<const Offset2> neighbours) {
    if (valueAt(pixels, x, y) == 0) return false;
    int32_t count = 0;
    Offset2 first{}, second{};
    for (const Offset2& d : neighbours) {
        if (valueAt(pixels, x + d[0], y + d[1]) == 0) continue;
        if (++count > 2) return false;
        (count == 1 ? first : second) = d;
    }
    if (count <= 1) return true;
    const int32_t dx = std::abs(first[0] - second[0]), dy = std::abs(first[1] - second[1]);
    return (dx == 0 && dy == 1) || (dy == 0 && dx == 1);
}

std::vector<ZuPixelFilter::EdgeChain> ZuPixelFilter::edgeFollowing(ZuPixels& pixels,
                                                                   const fund::bbox::ZuBBox2i& box) {
    return edgeFollowing(pixels, box, std::make_shared<const ZuFollowedEdge>());
}

std::vector<ZuPixelFilter::EdgeChain>
ZuPixelFilter::edgeFollowing(ZuPixels& pixels, const fund::bbox::ZuBBox2i& box,
                             const std::shared_ptr<const ZuFollowedEdge>& prototype) {
    // The image is consumed: every pixel put into a chain is set to 0. A closed ring whose pixels
    // each have two separated neighbours offers no start point, so it gives no chain and stays in
    // the image.
    std::vector<EdgeChain> chains;
    // Outside the image nothing starts a curve, so the box is clipped to it.
    const int32_t x0 = std::max(box.xs(), 0), x1 = std::min(box.xe(), pixels.xsize() - 1);
    // Both ends of the box are inclusive. A box wholly outside the image leaves an empty range and
    // the result holds no chains.
    const int32_t y0 = std::max(box.ys(), 0), y1 = std::min(box.ye(), pixels.ysize() - 1);
    for (int32_t y = y0; y <= y1; ++y) {
        for (int32_t x = x0; x <= x1; ++x) {
            if (!isStartPoint(pixels, x, y, kDirections)) continue;
            // Checked here rather than on entry, so a null prototype passes unnoticed as long as
            // no start point turns up.
            if (!prototype) throw jsem::NullReference("edgeFollowing: no prototype edge point");
            EdgeChain chain;
            chain.push_back(prototype->newFollowedEdge(x, y, pixels.getValue(x, y)));
            // Cleared after its value went into the chain. Without this the walk would step back
            // onto its own track and never end.
            pixels.setValue(x, y, 0);
            int32_t cx = x, cy = y;
            for (bool moved = true; moved;) {
                moved = false;
                // The first nonzero neighbour wins, and straight steps are tried before diagonals.
                // With (1, 0) and (1, 1) both set, the walk takes (1, 0) first and then (1, 1);
                // diagonals first would pass the corner pixel by. The walk is held by the image's
                // limits, not by the box, so a chain may leave the box. At a fork one arm is
                // followed, and the other is left to the rest of the scan.
                for (const Offset2& d : kDirections) {
                    const int32_t nx = cx + d[0], ny = cy + d[1];
                    const int32_t v = valueAt(pixels, nx, ny);
                    if (v == 0) continue;
                    chain.push_back(prototype->newFollowedEdge(nx, ny, v));
                    pixels.setValue(nx, ny, 0);
                    cx = nx;
                    cy = ny;
                    moved = true;
                    break;
                }
            }
            chains.push_back(std::move(chain));
        }
    }
    return chains;
}

std::shared_ptr<fund::oline3::ZuObjLine>
ZuPixelFilter::extractLineSegments(const std::vector<std::vector<std::vector<int32_t>>>&) {
    return nullptr;
}

// Finds the matrix that takes the second list's points to the first list's. Each output row solves
// three equations a0 * qx + a1 * qy + a2 = p. For q = (0, 0), (1, 0), (0, 1) and p = (5, 7), (6,
// 7), (5, 8) the rows are 1 0 5 and 0 1 7. Swapping the arguments gives the opposite mapping.
std::shared_ptr<fund::mmatrix::ZuMMatrix>
ZuPixelFilter::calAffineMatrixForGeometricTransform(const fund::oline3::ZuObjLine& first,
                                                    const fund::oline3::ZuObjLine& second) {
    Point p[3], q[3];
    for (int32_t k = 0; k < 3; ++k) {
        p[k] = pointOf(first, k, "first");
        q[k] = pointOf(second, k, "second");
    }
    ZuMMatrixImpl m(3, 3);
    for (int32_t k = 0; k < 3; ++k) {
        m.setValue(k, 0, q[k].x);
        m.setValue(k, 1, q[k].y);
        m.setValue(k, 2, 1);
    }
    ZuMMatrixImpl inverse(3, 3);
    // Three points on one line, or two that coincide, make the rows of m dependent, so no unique
    // affine map exists.
    if (ZuMMatrixMacro::inv3x3(m, 1e-10, inverse) == nullptr) throw ZuMMatrixException("singular point set");
    const ZuMVectorImpl xs(std::vector<double>{p[0].x, p[1].x, p[2].x});
    const ZuMVectorImpl ys(std::vector<double>{p[0].y, p[1].y, p[2].y});
    const auto a = ZuMMatrixMacro::mul(inverse, xs);
    const auto b = ZuMMatrixMacro::mul(inverse, ys);
    auto out = std::make_shared<ZuMMatrixImpl>(3, 3);
    for (int32_t j = 0; j < 3; ++j) {
        out->setValue(0, j, a->getValue(j, 0));
        out->setValue(1, j, b->getValue(j, 0));
    }
    // The fixed last row keeps the third coordinate of a mapped point at 1.
    out->setValue(2, 0, 0);
    out->setValue(2, 1, 0);
    out->setValue(2, 2, 1);
    return out;
}

// Even in t, 1 at 0 and 0 at 1 and 2, so a sample that hits a pixel exactly returns that pixel.
// Halfway between two pixels the weights are 0.625 at distance 0.5 and -0.125 at 1.5, and 2 *
// 0.625 - 2 * 0.125 = 1. The negative part lets a weighted sum overshoot the range of its inputs.
double ZuPixelFilter::CBicubic(double t) {
    const double s = std::fabs(t);
    if (s < 1) return 1 - 2 * s * s + s * s * s;
    if (s < 2) return 4 - 8 * s + 5 * s * s - s * s * s;
    return 0;
}

} // namespace zupkg::tk::ImageFilter

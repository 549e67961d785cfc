// ZuMath: the class's per-thread state, array arithmetic, angles, cross
// products, feet of perpendiculars, distances, intersections and triangles.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"
#include "zupkg/tk/Stdlib/ZuMath.hpp"
#include "zupkg/tk/Stdlib/ZuMathException.hpp"

namespace zupkg::tk::Stdlib {

using fund::mmatrix::ZuMMatrixException;
using fund::mmatrix::ZuMMatrixMacro;

namespace {

// Computes angles, cross products, feet, distances and intersections for points given as loose
// doubles, arrays or matrix vectors. Many methods fill an array supplied by the caller and return
// it, coordinates first and line parameters or ratios after them; the intersection methods return
// nullptr when there is no usable solution. The six-argument outPro3 fills a per-thread array
// instead, so its result must be read or copied before the next such call on that thread. The
// vector-based methods borrow per-thread scratch objects in the same way.
constexpr double kPi = 3.141592653589793;

// The platform's maximum and minimum: NaN wins, and -0.0 lies below +0.0.
double platformMax(double a, double b) {
    // NaN is tested first because comparisons with it are false, and the last line would then
    // simply return b.
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    if (a == 0.0 && b == 0.0) return std::signbit(a) ? b : a;
    return a >= b ? a : b;
}

double platformMin(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    // Equal zeros are told apart by sign bit: for 0.0 and -0.0 this returns -0.0, where a plain
    // comparison would keep the first.
    if (a == 0.0 && b == 0.0) return std::signbit(a) ? a : b;
    return a <= b ? a : b;
}

// Shape test that lets foot reject row vectors and other sizes before it reads elements 0 to 2.
bool isColumn3(const fund::mmatrix::ZuConstMMatrix& m) {
    return m.isize() == 3 && m.jsize() == 1;
}

} // namespace

// Per-thread, so that scenes built on two threads never read each other's results.
ZuMath::Array& ZuMath::retValue_outPro3() {
    // Built on a thread's first call and reused afterwards. The reference outlives the call, but
    // its contents last just until the next six-argument outPro3 on the same thread.
    thread_local Array a(3);
    return a;
}
ZuMath::Array& ZuMath::retValue_foot3() {
    // Six slots, because the plane form of foot3 stores a point, two ratios and a multiple of the
    // normal.
    thread_local Array a(6);
    return a;
}
fund::mmatrix::ZuMVectorImpl& ZuMath::_mvec11() {
    // Scratch for foot, overwritten on each call.
    thread_local ZuMVectorImpl v(3);
    return v;
}
fund::mmatrix::ZuMVectorImpl& ZuMath::_mvec1() {
    thread_local ZuMVectorImpl v(3);
    return v;
}
fund::mmatrix::ZuMVectorImpl& ZuMath::_mvec2() {
    thread_local ZuMVectorImpl v(3);
    return v;
}
fund::mmatrix::ZuMMatrixImpl& ZuMath::_mmtx11() {
    // Holds the line-and-triangle system, while _mmtx12 receives its inverse; they are separate
    // because the inverse is computed from this one.
    thread_local ZuMMatrixImpl m(3, 3);
    return m;
}
fund::mmatrix::ZuMMatrixImpl& ZuMath::_mmtx12() {
    thread_local ZuMMatrixImpl m(3, 3);
    return m;
}
fund::mmatrix::ZuMVectorImpl& ZuMath::_mvec13() {
    // Right-hand side of the line-and-triangle system. The product goes into _mvec14, so no input
    // is overwritten while it is still being read.
    thread_local ZuMVectorImpl v(3);
    return v;
}
fund::mmatrix::ZuMVectorImpl& ZuMath::_mvec14() {
    thread_local ZuMVectorImpl v(3);
    return v;
}

double ZuMath::at(const Array& a, int64_t i) {
    // The signed 64-bit index lets a negative value be recognised here instead of wrapping to a
    // huge unsigned one. Called as a bare statement, at serves as a size check before a group of
    // writes.
    if (i < 0 || i >= static_cast<int64_t>(a.size()))
        throw jsem::IndexError("Index " + std::to_string(i) + " out of bounds for length " +
                               std::to_string(a.size()));
    return a[static_cast<size_t>(i)];
}

double& ZuMath::at(Array& a, int64_t i) {
    if (i < 0 || i >= static_cast<int64_t>(a.size()))
        throw jsem::IndexError("Index " + std::to_string(i) + " out of bounds for length " +
                               std::to_string(a.size()));
    return a[static_cast<size_t>(i)];
}

// ---- arrays and single values ----

ZuMath::Array& ZuMath::add(const Array& a, const Array& b, Array& out) {
    // The length of a rules: b and out may be longer, but a shorter one raises IndexError after
    // the earlier elements have been written. out may be a or b, since each element is read before
    // its own slot is stored.
    const auto n = static_cast<int64_t>(a.size());
    for (int64_t i = 0; i < n; ++i)
        at(out, i) = a[static_cast<size_t>(i)] + at(b, i);
    return out;
}

ZuMath::Array& ZuMath::sub(const Array& a, const Array& b, Array& out) {
    const auto n = static_cast<int64_t>(a.size());
    for (int64_t i = 0; i < n; ++i)
        at(out, i) = a[static_cast<size_t>(i)] - at(b, i);
    return out;
}

ZuMath::Array& ZuMath::center(const Array& a, const Array& b, Array& out) {
    const auto n = static_cast<int64_t>(a.size());
    for (int64_t i = 0; i < n; ++i)
        at(out, i) = (a[static_cast<size_t>(i)] + at(b, i)) / 2.0;
    return out;
}

double ZuMath::inpr(const Array& a, const Array& b) {
    double s = 0.0;
    // Surplus elements of b do not count, and an empty a gives 0.
    const auto n = static_cast<int64_t>(a.size());
    for (int64_t i = 0; i < n; ++i)
        s += a[static_cast<size_t>(i)] * at(b, i);
    return s;
}

double ZuMath::inpr3(double x1, double y1, double z1, double x2, double y2, double z2) {
    return x1 * x2 + y1 * y2 + z1 * z2;
}

double ZuMath::length(const Array& vec) {
    double s = 0.0;
    for (double v : vec)
        s += v * v;
    return std::sqrt(s);
}

double ZuMath::length(const Array& a, const Array& b) {
    double s = 0.0;
    const auto n = static_cast<int64_t>(a.size());
    for (int64_t i = 0; i < n; ++i) {
        const double d = a[static_cast<size_t>(i)] - at(b, i);
        s += d * d;
    }
    return std::sqrt(s);
}

double ZuMath::length3(double x, double y, double z) {
    return std::sqrt(x * x + y * y + z * z);
}

double ZuMath::length3(double x1, double y1, double z1, double x2, double y2, double z2) {
    return length3(x1 - x2, y1 - y2, z1 - z2);
}

double ZuMath::max(std::initializer_list<double> values) {
    // Minus infinity is the neutral start, so it is also the answer for an empty list. One NaN
    // makes the whole result NaN.
    double m = -std::numeric_limits<double>::infinity();
    for (double v : values)
        m = platformMax(m, v);
    return m;
}

double ZuMath::min(std::initializer_list<double> values) {
    // An empty list gives plus infinity. A NaN distance passes through to the caller instead of
    // being skipped.
    double m = std::numeric_limits<double>::infinity();
    for (double v : values)
        m = platformMin(m, v);
    return m;
}

int32_t ZuMath::maxi(std::initializer_list<int32_t> values) {
    // The lowest int32_t is the neutral start and the result for an empty list; mini mirrors this
    // with the highest.
    int32_t m = std::numeric_limits<int32_t>::min();
    for (int32_t v : values)
        m = std::max(m, v);
    return m;
}

int32_t ZuMath::mini(std::initializer_list<int32_t> values) {
    int32_t m = std::numeric_limits<int32_t>::max();
    for (int32_t v : values)
        m = std::min(m, v);
    return m;
}

double ZuMath::d2r(double degrees) {
    return degrees / 180.0 * kPi;
}
double ZuMath::r2d(double radians) {
    return radians / kPi * 180.0;
}

// ---- angles ----

double ZuMath::angleRule(double ux, double uy, double uz, double vx, double vy, double vz) {
    const double lu = length3(ux, uy, uz);
    const double lv = length3(vx, vy, vz);
    // Too short to have a direction: a small non-zero angle, as callers expect.
    if (lu < 0.00001 || lv < 0.00001) return 0.00001;
    double c = inpr3(ux, uy, uz, vx, vy, vz) / (lu * lv);
    // Rounding can push the cosine of nearly parallel vectors slightly beyond 1 or -1, where acos
    // would return NaN. The result lies from 0 to pi; (1,0,0) and (0,2,0) give cosine 0 and so
    // pi/2.
    if (c > 1.0) c = 1.0;
    if (c < -1.0) c = -1.0;
    return std::acos(c);
}

double ZuMath::angle3(double x1, double y1, double z1, double x2, double y2, double z2) {
    return angleRule(x1, y1, z1, x2, y2, z2);
}

double ZuMath::angle3(const Array& a, const Array& b) {
    return angleRule(at(a, 0), at(a, 1), at(a, 2), at(b, 0), at(b, 1), at(b, 2));
}

// Angle at the middle point p1, between the directions to p0 and to p2.
double ZuMath::angle3(const Array& p0, const Array& p1, const Array& p2) {
    return angleRule(at(p0, 0) - at(p1, 0), at(p0, 1) - at(p1, 1), at(p0, 2) - at(p1, 2),
                     at(p2, 0) - at(p1, 0), at(p2, 1) - at(p1, 1), at(p2, 2) - at(p1, 2));
}

// Angle between the direction p1 to p2 and the direction p3 to p4; the two segments need not share
// a point.
double ZuMath::angle3(const Array& p1, const Array& p2, const Array& p3, const Array& p4) {
    return angleRule(at(p2, 0) - at(p1, 0), at(p2, 1) - at(p1, 1), at(p2, 2) - at(p1, 2),
                     at(p4, 0) - at(p3, 0), at(p4, 1) - at(p3, 1), at(p4, 2) - at(p3, 2));
}

double ZuMath::rightScrewAngle2(double x1, double y1, double x2, double y2) {
    const double a = angleRule(x1, y1, 0.0, x2, y2, 0.0);
    const Array& n = outPro3(x1, y1, 0.0, x2, y2, 0.0);
    // Positive when the turn from the first vector to the second is counterclockwise. A zero cross
    // product takes the negative branch, so the opposite vectors (1,0) and (-1,0) give -pi.
    return n[2] > 0.0 ? a : -a;
}

double ZuMath::rightScrewAngle3(double x1, double y1, double z1, double x2, double y2, double z2) {
    const double a = angleRule(x1, y1, z1, x2, y2, z2);
    const Array& n = outPro3(x1, y1, z1, x2, y2, z2);
    // The sign comes from the z component alone, so two vectors whose cross product lies in the xy
    // plane give the negative angle.
    return n[2] > 0.0 ? a : -a;
}

double ZuMath::rightScrewAngle3(double x1, double y1, double z1, double x2, double y2, double z2, double ax,
                                double ay, double az) {
    const double a = angleRule(x1, y1, z1, x2, y2, z2);
    const Array& n = outPro3(x1, y1, z1, x2, y2, z2);
    // The axis decides the sign: positive when the cross product points to the same side as (ax,
    // ay, az). Just the direction of the axis matters, not its length.
    return inpr3(n[0], n[1], n[2], ax, ay, az) > 0.0 ? a : -a;
}

// ---- cross products and volume ----

ZuMath::Array& ZuMath::outPro3(double x1, double y1, double z1, double x2, double y2, double z2) {
    return outPro3(x1, y1, z1, x2, y2, z2, retValue_outPro3());
}

ZuMath::Array& ZuMath::outPro3(double x1, double y1, double z1, double x2, double y2, double z2, Array& out) {
    // The factors arrive by value, so a caller may pass elements of out itself and still get the
    // right product.
    at(out, 0) = y1 * z2 - z1 * y2;
    at(out, 1) = -(x1 * z2 - z1 * x2);
    at(out, 2) = x1 * y2 - y1 * x2;
    return out;
}

double ZuMath::volume(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                      double z3) {
    const Array& n = outPro3(x1, y1, z1, x2, y2, z2);
    // Absolute triple product, the volume of the parallelepiped and not of the tetrahedron: edges
    // (1,0,0), (0,2,0) and (0,0,3) give 6.
    return std::abs(inpr3(n[0], n[1], n[2], x3, y3, z3));
}

// ---- feet and nearest points ----

ZuMath::Array& ZuMath::foot2(double x1, double y1, double x2, double y2, double px, double py, Array& out) {
    const double dx = x1 - x2;
    const double dy = y1 - y2;
    // t runs from 0 at the first point to 1 at the second and is not clamped. For the line (0,0)
    // to (4,0) and the point (1,3) it is 4/16 = 0.25, giving the foot (1,0). Two equal line points
    // make this 0/0.
    const double t = (dx * (x1 - px) + dy * (y1 - py)) / (dx * dx + dy * dy);
    at(out, 0) = x1 * (1.0 - t) + x2 * t;
    at(out, 1) = y1 * (1.0 - t) + y2 * t;
    at(out, 2) = t;
    return out;
}

ZuMath::Array ZuMath::foot2(double x1, double y1, double angle, double px, double py) {
    Array out(3);
    // The second point lies one unit along the angle, so the t in out[2] is a signed distance from
    // (x1, y1).
    foot2(x1, y1, x1 + std::cos(angle), y1 + std::sin(angle), px, py, out);
    return out;
}

ZuMath::Array& ZuMath::foot3(double px, double py, double pz, double ax, double ay, double az, double bx,
                             double by, double bz, Array& out) {
    const double ex = bx - ax;
    const double ey = by - ay;
    const double ez = bz - az;
    // Position along A to B as a fraction of that segment, left unclamped because the line is
    // treated as endless. A equal to B gives 0/0 and NaN results.
    const double t = inpr3(px - ax, py - ay, pz - az, ex, ey, ez) / inpr3(ex, ey, ez, ex, ey, ez);
    const double fx = ax + t * ex;
    const double fy = ay + t * ey;
    const double fz = az + t * ez;
    // Checks the highest index first, so a short out raises IndexError before anything is written
    // to it.
    at(out, 4);
    out[0] = fx;
    out[1] = fy;
    out[2] = fz;
    out[3] = t;
    out[4] = length3(fx, fy, fz, px, py, pz);
    return out;
}

ZuMath::Array& ZuMath::foot(const ZuConstMVector& a, const ZuConstMVector& d, const ZuConstMVector& p,
                            Array& out) {
    ZuMVectorImpl& w = _mvec11();
    if (!isColumn3(a) || !isColumn3(p)) throw ZuMMatrixException::sizeMismatch();
    if (!isColumn3(d)) throw ZuMMatrixException(std::string(ZuMMatrixException::SIZE_MESSAGE_SHORT));
    for (int32_t i = 0; i < 3; ++i)
        w.setValue(i, a.getValue(i) - p.getValue(i));
    double wd = 0.0;
    double dd = 0.0;
    for (int32_t i = 0; i < 3; ++i) {
        wd += w.getValue(i) * d.getValue(i);
        dd += d.getValue(i) * d.getValue(i);
    }
    const double len = std::sqrt(dd);
    // w runs from p to a, so t is the signed distance from the foot to a along d, not a fraction
    // as in foot3. For a = (0,0,0), d = (2,0,0) and p = (3,1,0), t is -6/2 = -3 and the foot is
    // (3,0,0). A zero d leads to NaN.
    const double t = wd / len;
    at(out, 3);
    for (int32_t i = 0; i < 3; ++i)
        out[static_cast<size_t>(i)] = a.getValue(i) - t * d.getValue(i) / len;
    out[3] = t;
    return out;
}

ZuMath::Array ZuMath::nearestPoint3(double ax, double ay, double az, double bx, double by, double bz,
                                    double px, double py, double pz) {
    Array out(5);
    foot3(px, py, pz, ax, ay, az, bx, by, bz, out);
    // Restricts the endless-line foot to the segment: before A it becomes A, beyond B it becomes
    // B. A NaN parameter from equal end points fails both tests and stays NaN.
    if (out[3] < 0.0) {
        out[0] = ax;
        out[1] = ay;
        out[2] = az;
        out[3] = 0.0;
    } else if (out[3] > 1.0) {
        out[0] = bx;
        out[1] = by;
        out[2] = bz;
        out[3] = 1.0;
    }
    // foot3 measured to the unclamped foot, so the distance has to be taken again. From (0,0,0) to
    // (2,0,0) with p = (3,0,0), t is 1.5, the point becomes B and the distance 1.
    out[4] = length3(out[0], out[1], out[2], px, py, pz);
    return out;
}

// The result holds the point in 0 to 2, the clamped fraction in 3 and the distance in 4.
ZuMath::Array ZuMath::nearestPoint3(const ZuConstMVector& a, const ZuConstMVector& b,
                                    const ZuConstMVector& p) {
    return nearestPoint3(a.getValue(0), a.getValue(1), a.getValue(2), b.getValue(0), b.getValue(1),
                         b.getValue(2), p.getValue(0), p.getValue(1), p.getValue(2));
}

// ---- distances, intersections, triangles ----

double ZuMath::distanceFromPlane(double px, double py, double pz, double ax, double ay, double az, double bx,
                                 double by, double bz, double cx, double cy, double cz) {
    Array n(3);
    outPro3(bx - ax, by - ay, bz - az, cx - ax, cy - ay, cz - az, n);
    const double len = length3(n[0], n[1], n[2]);
    // The length of the normal is twice the triangle's area, so nearly collinear or coinciding
    // points are refused here before the division.
    if (len < 1e-10) throw ZuMathException();
    // The result is signed: negative on the side the normal points to. With A, B, C at the origin,
    // (1,0,0) and (0,1,0), the point (0,0,2) gives -2.
    return inpr3(n[0], n[1], n[2], ax - px, ay - py, az - pz) / len;
}

ZuMath::Array* ZuMath::intersectionBtwnLineAndPlane(const ZuConstMVector& p0, const ZuConstMVector& d,
                                                    const ZuConstMVector& n, const ZuConstMVector& q,
                                                    double eps, Array& out) {
    at(out, 3);
    ZuMVectorImpl& w = _mvec2();
    for (int32_t i = 0; i < 3; ++i)
        w.setValue(i, q.getValue(i) - p0.getValue(i));
    const double den =
        n.getValue(0) * d.getValue(0) + n.getValue(1) * d.getValue(1) + n.getValue(2) * d.getValue(2);
    // A line nearly parallel to the plane has no usable hit, and out is left untouched. Neither n
    // nor d is normalised, so the meaning of eps scales with their lengths.
    if (eps > std::abs(den)) return nullptr;
    const double num =
        n.getValue(0) * w.getValue(0) + n.getValue(1) * w.getValue(1) + n.getValue(2) * w.getValue(2);
    // Solves n . (p0 + t d - q) = 0. With p0 = (0,0,5), d = (0,0,-1), n = (0,0,1) and q at the
    // origin, t is -5 / -1 = 5.
    const double t = num / den;
    for (int32_t i = 0; i < 3; ++i)
        out[static_cast<size_t>(i)] = p0.getValue(i) + t * d.getValue(i);
    out[3] = t;
    return &out;
}

ZuMath::Array* ZuMath::intersectionPointBetweenLineAndPlane(const ZuConstMVector& p0, const ZuConstMVector& d,
                                                            const ZuConstMVector& n, const ZuConstMVector& q,
                                                            double eps, Array& out) {
    ZuMVectorImpl& w = _mvec1();
    // All four vectors are held to the shape of the scratch vector before any element is read;
    // intersectionBtwnLineAndPlane makes no such test.
    if (q.isize() != w.isize() || q.jsize() != w.jsize() || p0.isize() != w.isize() ||
        p0.jsize() != w.jsize())
        throw ZuMMatrixException::sizeMismatch();
    if (n.isize() != w.isize() || n.jsize() != w.jsize() || n.isize() != d.isize() || n.jsize() != d.jsize())
        throw ZuMMatrixException(std::string(ZuMMatrixException::SIZE_MESSAGE_SHORT));
    for (int32_t i = 0; i < 3; ++i)
        w.setValue(i, q.getValue(i) - p0.getValue(i));
    const int32_t m = n.size();
    double den = 0.0;
    double num = 0.0;
    for (int32_t i = 0; i < m; ++i) {
        den += n.getValue(i) * d.getValue(i);
        num += n.getValue(i) * w.getValue(i);
    }
    if (eps > std::abs(den)) return nullptr;
    // The size of out is checked after the parallel test, so a short array raises an error just
    // when there is a hit to store.
    at(out, 3);
    const double t = num / den;
    for (int32_t i = 0; i < 3; ++i)
        out[static_cast<size_t>(i)] = p0.getValue(i) + t * d.getValue(i);
    out[3] = t;
    return &out;
}

ZuMath::Array* ZuMath::intersectionBtwnLineAndTriangle(double px, double py, double pz, double dx, double dy,
                                                       double dz, double ax, double ay, double az, double bx,
                                                       double by, double bz, double cx, double cy, double cz,
                                                       double eps, Array& out) {
    ZuMMatrixImpl& m = _mmtx11();
    // Unknowns s, q and t satisfy A + s(C - A) + q(B - C) = P + t D, so moving t D to the left
    // gives these three columns and the right-hand side P - A.
    const double cols[3][3] = {{cx - ax, cy - ay, cz - az}, {bx - cx, by - cy, bz - cz}, {-dx, -dy, -dz}};
    for (int32_t j = 0; j < 3; ++j)
        for (int32_t i = 0; i < 3; ++i)
            m.setValue(i, j, cols[j][i]);
    // The determinant vanishes when the line is parallel to the triangle's plane or the triangle
    // has no area.
    if (std::abs(ZuMMatrixMacro::det3x3(m)) < eps) return nullptr;
    ZuMMatrixImpl& inv = _mmtx12();
    if (ZuMMatrixMacro::inv3x3(m, eps, inv) == nullptr) return nullptr;
    ZuMVectorImpl& r = _mvec13();
    r.setValue(0, px - ax);
    r.setValue(1, py - ay);
    r.setValue(2, pz - az);
    ZuMVectorImpl& sqt = _mvec14();
    ZuMMatrixMacro::mul(inv, r, sqt);
    const double s = sqt.getValue(0);
    const double q = sqt.getValue(1);
    const double t = sqt.getValue(2);
    at(out, 5);
    out[0] = px + t * dx;
    out[1] = py + t * dy;
    out[2] = pz + t * dz;
    // Fraction of the way from C towards B. There is no inside test: a hit elsewhere on the plane
    // is returned too, and a point inside has both out[3] and out[4] from 0 to 1. With A at the
    // origin, B = (1,0,0), C = (0,1,0), P = (0.25,0.25,1) and D = (0,0,-1), s is 0.5, q 0.25, the
    // ratio 0.5 and t 1.
    out[3] = q / s;
    out[4] = s;
    out[5] = t;
    return &out;
}

std::optional<ZuMath::Array> ZuMath::calTriangleInterpolationRatios(double ax, double ay, double az,
                                                                    double bx, double by, double bz,
                                                                    double cx, double cy, double cz,
                                                                    double px, double py, double pz) {
    const double ex = bx - ax, ey = by - ay, ez = bz - az;
    const double fx = cx - bx, fy = cy - by, fz = cz - bz;
    const double wx = px - ax, wy = py - ay, wz = pz - az;
    const double ee = inpr3(ex, ey, ez, ex, ey, ez);
    const double ff = inpr3(fx, fy, fz, fx, fy, fz);
    const double ef = inpr3(ex, ey, ez, fx, fy, fz);
    // Equals the squared length of the cross product of the two edges, so it falls to zero for
    // collinear corners.
    const double d = ee * ff - ef * ef;
    if (std::abs(d) < 1e-10) return std::nullopt;
    const double we = inpr3(wx, wy, wz, ex, ey, ez);
    const double wf = inpr3(wx, wy, wz, fx, fy, fz);
    // Least-squares solution of P - A = s(B - A) + g(C - B); a point off the plane is treated as
    // its foot.
    const double s = (we * ff - wf * ef) / d;
    const double g = (wf * ee - we * ef) / d;
    // The second ratio runs from B towards C, the reverse of the line-and-triangle method. For A =
    // (0,0,0), B = (1,0,0), C = (1,1,0) and P = (0.5,0.25,0), s is 0.5, g 0.25 and the ratio 0.5.
    return Array{s, g / s};
}

double ZuMath::triangleArea(double a, double b, double c) {
    const double s = (a + b + c) / 2.0;
    // Heron's formula: sides 3, 4, 5 give s = 6 and the root of 36, which is 6. Lengths that
    // cannot form a triangle, such as 1, 1, 3, make the product negative and the result NaN.
    return std::sqrt(s * (s - a) * (s - b) * (s - c));
}

double ZuMath::triangleArea(double ax, double ay, double az, double bx, double by, double bz, double cx,
                            double cy, double cz) {
    return triangleArea(length3(bx, by, bz, cx, cy, cz), length3(ax, ay, az, bx, by, bz),
                        length3(cx, cy, cz, ax, ay, az));
}

// ---- spherical angles ----

ZuMath::Array& ZuMath::getXYZForZenithAzimuthAngles(double r, double zenith, double azimuth, Array& out) {
    at(out, 2);
    // Zenith is measured from the z axis and azimuth from x towards y, both in radians; zenith 0
    // gives (0, 0, r).
    out[0] = r * std::sin(zenith) * std::cos(azimuth);
    out[1] = r * std::sin(zenith) * std::sin(azimuth);
    out[2] = r * std::cos(zenith);
    return out;
}

fund::mmatrix::ZuMVector& ZuMath::getXYZForZenithAzimuthAngles(double r, double zenith, double azimuth,
                                                               ZuMVector& v) {
    v.setValue(0, r * std::sin(zenith) * std::cos(azimuth));
    v.setValue(1, r * std::sin(zenith) * std::sin(azimuth));
    v.setValue(2, r * std::cos(zenith));
    return v;
}

ZuMath::Array ZuMath::getZenithAzimuthAnglesForZ(double x, double y, double z) {
    Array out(2);
    return getZenithAzimuthAnglesForZ(x, y, z, out);
}

ZuMath::Array& ZuMath::getZenithAzimuthAnglesForZ(double x, double y, double z, Array& out) {
    const double r = length3(x, y, z);
    at(out, 1);
    // Reverses getXYZForZenithAzimuthAngles. A zero vector divides 0 by 0 and both angles become
    // NaN.
    out[0] = std::acos(z / r);
    out[1] = std::atan2(y / r, x / r);
    return out;
}

namespace {

void normalizeInPlace(std::vector<double>& vec) {
    double s = 0.0;
    for (double v : vec)
        s += v * v;
    // Scales by the length of all elements, not just the first three. A zero vector turns into
    // NaNs.
    const double len = std::sqrt(s);
    for (double& v : vec)
        v = v / len;
}

} // namespace

ZuMath::Array ZuMath::getZenithAzimuthAngles180ForZ(Array& vec) {
    // Works on the caller's own array, which stays normalised afterwards. {0, 2, 0} becomes {0, 1,
    // 0} and gives 90 degrees for both angles.
    normalizeInPlace(vec);
    return {std::acos(at(vec, 2)) * 180.0 / kPi, std::atan2(at(vec, 1), at(vec, 0)) * 180.0 / kPi};
}

ZuMath::Array ZuMath::getZenithAzimuthAngles180ForX(Array& vec) {
    normalizeInPlace(vec);
    // Here x is the polar axis and the azimuth turns from y towards z, so {0, 3, 0} gives 90 and 0
    // degrees.
    return {std::acos(at(vec, 0)) * 180.0 / kPi, std::atan2(at(vec, 2), at(vec, 1)) * 180.0 / kPi};
}

} // namespace zupkg::tk::Stdlib

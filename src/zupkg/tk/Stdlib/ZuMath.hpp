// The toolkit's static numerical and geometric helpers: array arithmetic,
// angles, cross products, feet of perpendiculars, distances, intersections
// and triangles (ZuMathGeometry.cpp); statistical and special functions
// (ZuMathStatistics.cpp); small equation solvers and the geometry resting on
// them (ZuMathSolvers.cpp); shape fitting (ZuMathFitting.cpp).
//
// Points are three-dimensional unless a function says otherwise; the array
// forms read elements 0, 1 and 2. Arrays are checked: an element missing
// from an array is an index failure, raised when the loop reaches it.
//
// The functions that hand back a result kept by the class (outPro3 and foot3
// without an out array) keep it per thread: the same array on every call of
// one thread, never the array of another thread. The scratch matrices and
// vectors of the intersection functions are per thread as well.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "zupkg/fund/mmatrix/ZuMMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/oline3/ZuObjLine.hpp"
#include "zupkg/tk/optSearcher2/ZuOptSearcher.hpp"

namespace zupkg::tk::Stdlib {

class ZuMath final {
public:
    using ZuConstMMatrix = fund::mmatrix::ZuConstMMatrix;
    using ZuMMatrix = fund::mmatrix::ZuMMatrix;
    using ZuConstMVector = fund::mmatrix::ZuConstMVector;
    using ZuMVector = fund::mmatrix::ZuMVector;
    using ZuMVectorImpl = fund::mmatrix::ZuMVectorImpl;
    using ZuMMatrixImpl = fund::mmatrix::ZuMMatrixImpl;
    using ZuObjLine = fund::oline3::ZuObjLine;
    using Array = std::vector<double>;

    ZuMath() = default;

    // ---- arrays and single values; n is the length of the first array ----
    static Array& add(const Array& a, const Array& b, Array& out);
    static Array& sub(const Array& a, const Array& b, Array& out);
    static Array& center(const Array& a, const Array& b, Array& out);
    static double inpr(const Array& a, const Array& b);
    static double inpr3(double x1, double y1, double z1, double x2, double y2, double z2);
    static double length(const Array& vec);
    static double length(const Array& a, const Array& b);
    static double length3(double x, double y, double z);
    static double length3(double x1, double y1, double z1, double x2, double y2, double z2);
    static double mul(double value) { return value * value; }
    // NaN anywhere gives NaN and -0.0 counts below +0.0; no values give -/+ infinity.
    static double max(std::initializer_list<double> values);
    static double min(std::initializer_list<double> values);
    template <class... D> static double max(D... values) { return max({static_cast<double>(values)...}); }
    template <class... D> static double min(D... values) { return min({static_cast<double>(values)...}); }
    static double min(double a, double b, double c) { return min({a, min({b, c})}); }
    // No values give the smallest / largest 32-bit integer.
    static int32_t maxi(std::initializer_list<int32_t> values);
    static int32_t mini(std::initializer_list<int32_t> values);
    template <class... I> static int32_t maxi(I... values) { return maxi({static_cast<int32_t>(values)...}); }
    template <class... I> static int32_t mini(I... values) { return mini({static_cast<int32_t>(values)...}); }
    static double d2r(double degrees);
    static double r2d(double radians);

    // ---- angles in radians; a vector shorter than 1e-5 gives 1e-5 ----
    static double angle3(double x1, double y1, double z1, double x2, double y2, double z2);
    static double angle3(const Array& a, const Array& b);
    // The angle at p1 between p0 - p1 and p2 - p1.
    static double angle3(const Array& p0, const Array& p1, const Array& p2);
    // The angle between p2 - p1 and p4 - p3.
    static double angle3(const Array& p1, const Array& p2, const Array& p3, const Array& p4);
    static double rightScrewAngle2(double x1, double y1, double x2, double y2);
    static double rightScrewAngle3(double x1, double y1, double z1, double x2, double y2, double z2);
    static double rightScrewAngle3(double x1, double y1, double z1, double x2, double y2, double z2,
                                   double ax, double ay, double az);

    // ---- cross products and volume ----
    // u x v in this thread's result array, the same array on every call.
    static Array& outPro3(double x1, double y1, double z1, double x2, double y2, double z2);
    static Array& outPro3(double x1, double y1, double z1, double x2, double y2, double z2, Array& out);
    static double volume(double x1, double y1, double z1, double x2, double y2, double z2, double x3,
                         double y3, double z3);

    // ---- feet of perpendiculars and nearest points ----
    // out = {foot x, foot y, t}, t the foot's place as a fraction of P1 to P2.
    static Array& foot2(double x1, double y1, double x2, double y2, double px, double py, Array& out);
    static Array foot2(double x1, double y1, double angle, double px, double py);
    // out = {foot x, y, z, t, distance} of P on the line A B.
    static Array& foot3(double px, double py, double pz, double ax, double ay, double az, double bx,
                        double by, double bz, Array& out);
    // out = {foot (3), t} of p on the line through a with direction d.
    static Array& foot(const ZuConstMVector& a, const ZuConstMVector& d, const ZuConstMVector& p, Array& out);
    // {Q x, y, z, t, |Q - P|} for the point Q of the segment A B nearest to P.
    static Array nearestPoint3(double ax, double ay, double az, double bx, double by, double bz, double px,
                               double py, double pz);
    static Array nearestPoint3(const ZuConstMVector& a, const ZuConstMVector& b, const ZuConstMVector& p);

    // ---- distances, intersections, triangles ----
    // Signed distance of P from the plane A B C; a degenerate plane raises ZuMathException.
    static double distanceFromPlane(double px, double py, double pz, double ax, double ay, double az,
                                    double bx, double by, double bz, double cx, double cy, double cz);
    // out = {point (3), t} where p0 + t d meets the plane through q with normal
    // n, or none when abs(n . d) is below eps.
    static Array* intersectionBtwnLineAndPlane(const ZuConstMVector& p0, const ZuConstMVector& d,
                                               const ZuConstMVector& n, const ZuConstMVector& q, double eps,
                                               Array& out);
    // The same with the sizes checked.
    static Array* intersectionPointBetweenLineAndPlane(const ZuConstMVector& p0, const ZuConstMVector& d,
                                                       const ZuConstMVector& n, const ZuConstMVector& q,
                                                       double eps, Array& out);
    // out = {crossing (3), q / s, s, t}, computed in single precision; none
    // when the system is singular.
    static Array* intersectionBtwnLineAndTriangle(double px, double py, double pz, double dx, double dy,
                                                  double dz, double ax, double ay, double az, double bx,
                                                  double by, double bz, double cx, double cy, double cz,
                                                  double eps, Array& out);
    // {s, r} with P ~ A + s ((B - A) + r (C - B)); none for a degenerate triangle.
    static std::optional<Array> calTriangleInterpolationRatios(double ax, double ay, double az, double bx,
                                                               double by, double bz, double cx, double cy,
                                                               double cz, double px, double py, double pz);
    static double triangleArea(double a, double b, double c);
    static double triangleArea(double ax, double ay, double az, double bx, double by, double bz, double cx,
                               double cy, double cz);

    // ---- spherical angles: zenith from the pole axis, azimuth around it ----
    static Array& getXYZForZenithAzimuthAngles(double r, double zenith, double azimuth, Array& out);
    static ZuMVector& getXYZForZenithAzimuthAngles(double r, double zenith, double azimuth, ZuMVector& v);
    static Array getZenithAzimuthAnglesForZ(double x, double y, double z);
    static Array& getZenithAzimuthAnglesForZ(double x, double y, double z, Array& out);
    // Both normalise vec in place, then answer in degrees.
    static Array getZenithAzimuthAngles180ForZ(Array& vec);
    static Array getZenithAzimuthAngles180ForX(Array& vec);

    // ---- statistics and special functions ----
    static double gauss(double x, double mu, double sigma);
    static double logGauss(double x, double mu, double sigma);
    // Not usable: each prints that it needs mending.
    static double gauss(double a, double b, double c, double d, double e);
    static double logGauss(double a, double b, double c, double d, double e);
    static double integGauss(double value);
    // Chebyshev fit, fractional error about 1.2e-7.
    static double erf(double value);
    // Three-term rational fit, error about 2.5e-5.
    static double erf2(double value);
    static double erfmiz(double a, double b, double c);
    static double cauchy(double x, double x0, double gamma);
    static double lorentz(double x, double w);
    static double poisson(double k, double lambda);
    static double factorial(int32_t count);
    static double sigmoid(double x, double gain, double x0);
    static double cosAltitudeIn2DPole(double u, double v, double u0, double u1, double f, double g);

    // ---- small equation solvers ----
    // a x + b y = c, d x + e y = f into out; none when abs(det) < 1e-10.
    static Array* calSimultaneousEquation(double a, double b, double c, double d, double e, double f,
                                          Array& out);
    // one (exactly 1 element) with a single root, two (exactly 2) with two, or none.
    static Array* getRealSolutionsOfQuadraticEquation(double a2, double a1, double a0, double eps, Array& one,
                                                      Array& two);
    // Augmented rows a (n x n + 1, n = x.size()): row pivoting, then
    // `iterations` sweeps from x; a pivot below 1e-10 raises ZuMathException.
    static Array& gaussSeidel(std::vector<Array>& a, int32_t iterations, Array& x);
    // A⁻¹ b by cofactors into a new single-precision vector; none when abs(det) < 1e-10.
    static std::shared_ptr<ZuMVectorImpl> solve3x3LinerEquation(const ZuConstMMatrix& A,
                                                                const ZuConstMMatrix& b);
    static ZuMMatrix* solve3x3LinerEquation(const ZuConstMMatrix& A, const ZuConstMMatrix& b, double eps,
                                            ZuMMatrix& result, ZuMMatrix& work);
    // Minimises the residual energy of A x = b (EnergyFunction_LE) from x0 by
    // Powell's method at monitoring level 1, each component a search
    // variable of domain [-1e10, 1e10] and delta 1.0; energies below 1e-5
    // count as 0.
    static std::shared_ptr<ZuMVectorImpl> solveLinerEquation(const ZuConstMMatrix& A, const ZuConstMVector& x0,
                                                             const ZuConstMVector& b);
    // The same with the given step, energy threshold and searcher; result
    // receives the variables' values at the lowest energy found. Failures of
    // the search pass on.
    static ZuMVector& solveLinerEquation(const ZuConstMMatrix& A, const ZuConstMVector& x0, const ZuConstMVector& b,
                                         double delta, double smallEnergy, optSearcher2::ZuOptSearcher& searcher,
                                         ZuMVector& result);
    static std::shared_ptr<ZuMVectorImpl> solveLinerEquationByGaussSeidel(const ZuConstMMatrix& A,
                                                                          const ZuConstMVector& x,
                                                                          const ZuConstMVector& b);
    static ZuMVector& solveLinerEquationByGaussSeidel(const ZuConstMMatrix& A, const ZuConstMVector& x,
                                                      const ZuConstMVector& b, int32_t maxIterations,
                                                      double eps, ZuMVector& result);
    // result = A x by `threads` workers, as MatrixVectorThreadMultiplier::mul.
    static ZuMVector& threadMul(int32_t threads, const ZuConstMMatrix& A, const ZuConstMVector& x,
                                ZuMVector& result);

    // out = {foot (3), s, r, h}: the foot of P on the plane of A B C as
    // A + s ((B - A) + r (C - B)) and its height h in units of the normal.
    static Array& foot3(double px, double py, double pz, double ax, double ay, double az, double bx,
                        double by, double bz, double cx, double cy, double cz, Array& out);
    // The same into this thread's result array, the same array on every call.
    static Array& foot3(double px, double py, double pz, double ax, double ay, double az, double bx,
                        double by, double bz, double cx, double cy, double cz);
    // Parameters t where (x0 + t dx, y0 + t dy) meets x y = k.
    static Array* intersectionBtwnLineAndHyperbola(double x0, double y0, double z0, double dx, double dy,
                                                   double dz, double k, double eps, Array& one, Array& two);

    // ---- shape fitting ----
    // {centroid, unit normal of the least-squares plane}.
    static std::array<std::shared_ptr<const ZuConstMVector>, 2> fitPlane(const ZuObjLine& points);
    // {mean x, mean y, principal-axis angle, two second moments} of integer points.
    static Array lineFitting2(const std::vector<std::vector<int32_t>>& points);
    // Four indices {0, i1, i2, i3} of the corners that best follow the outline.
    static std::array<int32_t, 4> getRectangleConers(const ZuObjLine& points, int32_t iterations);
    static std::shared_ptr<ZuMVectorImpl> getVectorOnEigenSpace(const ZuConstMVector& mean,
                                                                const ZuObjLine& eigenvectors,
                                                                const Array& coefficients);

    // Scratch of the plane intersections; public as the class has them.
    static ZuMVectorImpl& _mvec1();
    static ZuMVectorImpl& _mvec2();

private:
    static constexpr double R2PI = 2.5066282746310002;

    static Array& retValue_outPro3();
    static Array& retValue_foot3();
    static ZuMVectorImpl& _mvec11();
    static ZuMMatrixImpl& _mmtx11();
    static ZuMMatrixImpl& _mmtx12();
    static ZuMVectorImpl& _mvec13();
    static ZuMVectorImpl& _mvec14();

    static Array& gs_guassSeidel(int32_t n, int32_t iterations, std::vector<Array>& a, Array& x);
    static void pivot_guassSeidel(int32_t k, int32_t n, std::vector<Array>& a);
    static double rectangleFittingError(const ZuObjLine& points, int32_t i0, int32_t i1, int32_t i2,
                                        int32_t i3);

    static double angleRule(double ux, double uy, double uz, double vx, double vy, double vz);

public:
    // Checked element access: a missing element is an index failure.
    static double at(const Array& a, int64_t i);
    static double& at(Array& a, int64_t i);
};

} // namespace zupkg::tk::Stdlib

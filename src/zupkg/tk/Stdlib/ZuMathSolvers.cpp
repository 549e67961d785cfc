// ZuMath: 2 x 2 and quadratic equations, Gauss-Seidel on augmented rows and
// on the vector interfaces, 3 x 3 systems by cofactors, the threaded
// product, and the two geometry functions resting on these solvers.
#include <cmath>
#include <string>
#include <utility>

#include "jsem/Failure.hpp"
#include "jsem/NumberText.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"
#include "zupkg/tk/Stdlib/EnergyFunction_LE.hpp"
#include "zupkg/tk/Stdlib/MatrixVectorThreadMultiplier.hpp"
#include "zupkg/tk/Stdlib/ZuMath.hpp"
#include "zupkg/tk/Stdlib/ZuMathException.hpp"
#include "zupkg/tk/optSearcher2/ZuPowellMethod.hpp"
#include "zupkg/tk/optSearcher2/ZuXData.hpp"

namespace zupkg::tk::Stdlib {

using fund::debug::ZuDebug;
using fund::mmatrix::ZuMMatrixMacro;
using fund::mmatrix::ZuOperativeMMatrix;

namespace {

// Solves small linear systems and quadratics directly and larger systems by Gauss-Seidel sweeps or
// by an energy search, then uses these methods for geometry. Direct solvers compare a determinant
// or leading coefficient with a small absolute limit before dividing; depending on the method, a
// value below it gives nullptr or a ZuMathException. The iterative solvers start from a guess and
// return their last estimate without saying whether it converged. Results go into storage passed
// by the caller or into a new vector, except for the shorter foot3, which fills a per-thread
// array.
std::vector<double>& rowAt(std::vector<std::vector<double>>& a, int32_t k) {
    if (k < 0 || k >= static_cast<int32_t>(a.size()))
        throw jsem::IndexError("Index " + std::to_string(k) + " out of bounds for length " +
                               std::to_string(a.size()));
    return a[static_cast<size_t>(k)];
}

} // namespace

ZuMath::Array* ZuMath::calSimultaneousEquation(double a, double b, double c, double d, double e, double f,
                                               Array& out) {
    // Cramer's rule for a x + b y = c and d x + e y = f. For x + y = 3 and x - y = 1, det is -2, x
    // is -4 / -2 = 2 and y is -2 / -2 = 1.
    const double det = a * e - d * b;
    // The limit is absolute, so a regular system with very small coefficients, around 1e-6, is
    // also reported as unsolvable.
    if (std::abs(det) < 1e-10) return nullptr;
    at(out, 0) = (e * c - b * f) / det;
    at(out, 1) = (a * f - d * c) / det;
    return &out;
}

ZuMath::Array* ZuMath::getRealSolutionsOfQuadraticEquation(double a2, double a1, double a0, double eps,
                                                           Array& one, Array& two) {
    // The exact sizes matter because the caller learns the number of roots from which array comes
    // back.
    if (one.size() != 1 || two.size() != 2) throw ZuMathException();
    // With a negligible square term the equation is treated as linear; if a1 is negligible too,
    // there is no single root to give.
    if (std::abs(a2) < eps) {
        if (std::abs(a1) < eps) return nullptr;
        one[0] = -a0 / a1;
        return &one;
    }
    const double d = a1 * a1 - 4.0 * a2 * a0;
    if (d < 0.0) return nullptr;
    if (d != 0.0) {
        const double r = std::sqrt(d);
        // The smaller root comes first when a2 is positive, the larger when it is negative. For
        // x*x - 3x + 2, d is 1 and the roots are 1 and 2.
        two[0] = (-a1 - r) / (2.0 * a2);
        two[1] = (r - a1) / (2.0 * a2);
        return &two;
    }
    one[0] = -a1 / (2.0 * a2);
    return &one;
}

void ZuMath::pivot_guassSeidel(int32_t k, int32_t n, std::vector<Array>& a) {
    // The last row has no row below it to choose from.
    if (k + 1 >= n) return;
    int32_t e = k;
    double best = std::abs(at(rowAt(a, k), k));
    for (int32_t i = k + 1; i < n; ++i) {
        const double v = std::abs(at(rowAt(a, i), k));
        // The strict comparison keeps the earlier row when absolute values tie, which avoids
        // needless swaps.
        if (v > best) {
            best = v;
            e = i;
        }
    }
    if (e == k) return;
    Array& rk = rowAt(a, k);
    Array& re = rowAt(a, e);
    for (int32_t j = k; j <= n; ++j)
        std::swap(at(rk, j), at(re, j));
}

ZuMath::Array& ZuMath::gs_guassSeidel(int32_t n, int32_t iterations, std::vector<Array>& a, Array& x) {
    for (int32_t it = 0; it < iterations; ++it) {
        for (int32_t k = 0; k < n; ++k) {
            const Array& row = rowAt(a, k);
            double sum = 0.0;
            for (int32_t l = 0; l < n; ++l)
                sum += at(row, l) * x[static_cast<size_t>(l)];
            // The sum includes row k's own term, so s is what the row still lacks and the step is
            // s over the diagonal. For the row {4, 1, 9} and x = {0, 1}, s is 8 and x[0] becomes
            // 2.
            const double s = at(row, n) - sum;
            // Stored at once, so later rows of the same sweep already use the new value. There is
            // no early stop: the given number of sweeps is always run.
            x[static_cast<size_t>(k)] = x[static_cast<size_t>(k)] + s / row[static_cast<size_t>(k)];
        }
    }
    return x;
}

ZuMath::Array& ZuMath::gaussSeidel(std::vector<Array>& a, int32_t iterations, Array& x) {
    // The size of x sets the number of equations, and its contents are the starting guess. Each
    // row of a needs n + 1 elements, the right-hand side last.
    const auto n = static_cast<int32_t>(x.size());
    for (int32_t k = 0; k < n; ++k) {
        pivot_guassSeidel(k, n, a);
        // The sweeps divide by each diagonal element, so a tiny one is refused first. Later pivots
        // touch just the rows after k, so a diagonal that has passed stays as it was; a may
        // already be rearranged when this throws.
        if (std::abs(at(rowAt(a, k), k)) < 1e-10) throw ZuMathException();
    }
    return gs_guassSeidel(n, iterations, a, x);
}

namespace {

// The inverse of the 3 x 3 matrix m by cofactors over det, element (j, i)
// from the minor outside row i and column j, each stored through set.
template <class Set> void cofactorInverse(const double m[3][3], double det, Set&& set) {
    for (int32_t i = 0; i < 3; ++i) {
        for (int32_t j = 0; j < 3; ++j) {
            // Collects the four elements outside row i and column j in row order, so the minor is
            // w[0] * w[3] - w[1] * w[2].
            double w[4];
            int32_t k = 0;
            for (int32_t r = 0; r < 3; ++r) {
                if (r == i) continue;
                for (int32_t c = 0; c < 3; ++c) {
                    if (c == j) continue;
                    w[k++] = m[r][c];
                }
            }
            const double minor = w[0] * w[3] - w[1] * w[2];
            // Signs alternate like a chessboard. For i = 0 and j = 1 the minor of rows 1, 2 and
            // columns 0, 2 is negated and stored at (1, 0).
            const double signedMinor = ((i + j) % 2 == 0) ? minor : -minor;
            set(j, i, signedMinor / det);
        }
    }
}

// Six signed products; a result near zero means dependent rows, which both 3 x 3 solvers test
// before inverting.
double det3(const double a[3][3]) {
    return a[2][2] * a[0][0] * a[1][1] - a[2][1] * a[0][0] * a[1][2] - a[2][2] * a[0][1] * a[1][0] +
           a[0][1] * a[1][2] * a[2][0] + a[2][1] * a[0][2] * a[1][0] - a[2][0] * a[1][1] * a[0][2];
}

// Works on a copy, so the inverse can be written to a caller's matrix without disturbing the
// elements still being read.
void read3x3(const fund::mmatrix::ZuConstMMatrix& A, double m[3][3]) {
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j)
            m[i][j] = A.getValue(i, j);
}

} // namespace

std::shared_ptr<fund::mmatrix::ZuMVectorImpl> ZuMath::solve3x3LinerEquation(const ZuConstMMatrix& A,
                                                                            const ZuConstMMatrix& b) {
    double m[3][3];
    read3x3(A, m);
    const double det = det3(m);
    if (std::abs(det) < 1e-10) return nullptr;
    ZuMMatrixImpl inv(3, 3);
    cofactorInverse(m, det, [&](int32_t i, int32_t j, double v) { inv.setValue(i, j, v); });
    auto x = std::make_shared<ZuMVectorImpl>(3);
    ZuMMatrixMacro::mul(inv, b, *x);
    return x;
}

fund::mmatrix::ZuMMatrix* ZuMath::solve3x3LinerEquation(const ZuConstMMatrix& A, const ZuConstMMatrix& b,
                                                        double eps, ZuMMatrix& result, ZuMMatrix& work) {
    double m[3][3];
    read3x3(A, m);
    const double det = det3(m);
    // On nullptr neither work nor result has been written. Otherwise work is left holding the
    // inverse of A.
    if (std::abs(det) < eps) return nullptr;
    cofactorInverse(m, det, [&](int32_t i, int32_t j, double v) { work.setValue(i, j, v); });
    ZuMMatrixMacro::mul(work, b, result);
    return &result;
}

std::shared_ptr<fund::mmatrix::ZuMVectorImpl> ZuMath::solveLinerEquation(const ZuConstMMatrix& A,
                                                                         const ZuConstMVector& x0,
                                                                         const ZuConstMVector& b) {
    optSearcher2::ZuPowellMethod powell;
    powell.setMonitoringLevel(1);
    powell.maxShiftTimesForDeltaInLine = 1000;
    auto result = std::make_shared<ZuMVectorImpl>(x0.size());
    // Uses a delta of 1.0 and a small-energy value of 1e-5; the longer overload lets the caller
    // choose both, along with the searcher.
    solveLinerEquation(A, x0, b, 1.0, 1e-5, powell, *result);
    return result;
}

fund::mmatrix::ZuMVector& ZuMath::solveLinerEquation(const ZuConstMMatrix& A, const ZuConstMVector& x0,
                                                     const ZuConstMVector& b, double delta, double smallEnergy,
                                                     optSearcher2::ZuOptSearcher& searcher, ZuMVector& result) {
    // Turns the system into a minimisation, so no pivot or determinant is needed here. One search
    // variable per component starts from x0.
    EnergyFunction_LE energy(A, x0, b, smallEnergy);
    fund::oline3::ZuSimpleObjLine variables;
    const int32_t n = x0.size();
    for (int32_t i = 0; i < n; ++i)
        variables.add(std::make_shared<optSearcher2::ZuXDataImpl>(x0.getValue(i), -1e10, 1e10, delta, true, 0));
    searcher.start(energy, variables);
    // The solution is read back from the same list that was handed to the search, so this has to
    // follow start.
    for (int32_t i = 0; i < n; ++i)
        result.setValue(i, optSearcher2::presentXDataAt(variables, i).getValue());
    return result;
}

std::shared_ptr<fund::mmatrix::ZuMVectorImpl>
ZuMath::solveLinerEquationByGaussSeidel(const ZuConstMMatrix& A, const ZuConstMVector& x,
                                        const ZuConstMVector& b) {
    // Iterates on a separate vector, so the caller's x keeps its values; runs at most 100 sweeps
    // with a limit of 1e-5.
    auto copy = std::make_shared<ZuMVectorImpl>(x.size());
    for (int32_t i = 0; i < x.size(); ++i)
        copy->setValue(i, x.getValue(i));
    solveLinerEquationByGaussSeidel(A, x, b, 100, 1e-5, *copy);
    return copy;
}

fund::mmatrix::ZuMVector& ZuMath::solveLinerEquationByGaussSeidel(const ZuConstMMatrix& A,
                                                                  const ZuConstMVector& x,
                                                                  const ZuConstMVector& b,
                                                                  int32_t maxIterations, double eps,
                                                                  ZuMVector& result) {
    // result must begin equal to x, since the change in the first sweep is measured against it.
    // Matrices with a bulk setValues use that, others are copied element by element.
    if (auto* op = dynamic_cast<ZuOperativeMMatrix*>(&result)) {
        op->setValues(x);
    } else {
        for (int32_t i = 0; i < result.isize(); ++i)
            for (int32_t j = 0; j < result.jsize(); ++j)
                result.setValue(i, j, x.getValue(i, j));
    }
    // With no sweeps allowed, the starting values are the answer.
    if (maxIterations <= 0) return result;
    const int32_t n = x.size();
    for (int32_t k = 0;; ++k) {
        // The first sweep reads the components after i from x, later sweeps from result.
        const ZuConstMVector& y = k == 0 ? x : static_cast<const ZuConstMVector&>(result);
        double sum = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            double s = b.getValue(i);
            // Components before i were already renewed in this sweep. For rows (4, 1) and (1, 3),
            // b = (9, 5) and a zero start, the first is 9/4 = 2.25 and the second (5 - 2.25)/3,
            // about 0.917, heading for (2, 1).
            for (int32_t j = 0; j < i; ++j)
                s -= A.getValue(i, j) * result.getValue(j);
            for (int32_t j = i + 1; j < n; ++j)
                s -= A.getValue(i, j) * y.getValue(j);
            // Unlike gaussSeidel, this neither pivots nor tests the diagonal, so the caller must
            // supply rows with nonzero diagonal elements.
            const double v = s / A.getValue(i, i);
            // Taken before the new value is stored, otherwise the change would be zero.
            const double change = result.getValue(i) - v;
            sum += change * change;
            result.setValue(i, v);
        }
        // Stops once the length of the whole change vector drops below eps. A NaN never passes
        // this test, so such a run ends at maxIterations.
        if (std::sqrt(sum) < eps) break;
        // Prints the sum of squares, not the root that is compared with eps.
        ZuDebug::println("k,diff = " + std::to_string(k) + "," + jsem::numberText(sum));
        if (k + 1 >= maxIterations) break;
    }
    return result;
}

fund::mmatrix::ZuMVector& ZuMath::threadMul(int32_t threads, const ZuConstMMatrix& A, const ZuConstMVector& x,
                                            ZuMVector& result) {
    return MatrixVectorThreadMultiplier::mul(threads, A, x, result);
}

ZuMath::Array& ZuMath::foot3(double px, double py, double pz, double ax, double ay, double az, double bx,
                             double by, double bz, double cx, double cy, double cz, Array& out) {
    at(out, 5);
    const Array& nr = outPro3(bx - ax, by - ay, bz - az, cx - ax, cy - ay, cz - az);
    // Copied out of the per-thread array, so the values no longer depend on later outPro3 calls.
    const double n[3] = {nr[0], nr[1], nr[2]};
    // Columns B - A, C - B, n; right-hand side P - A. Solved exactly by
    // elimination with row pivoting: the system is not diagonally dominant,
    // so an iteration would not settle on the foot.
    double m[3][4] = {{bx - ax, cx - bx, n[0], px - ax},
                      {by - ay, cy - by, n[1], py - ay},
                      {bz - az, cz - bz, n[2], pz - az}};
    for (int32_t k = 0; k < 3; ++k) {
        int32_t e = k;
        // The largest remaining element in the column becomes the pivot, which keeps the factors
        // below at 1 or less in size.
        for (int32_t i = k + 1; i < 3; ++i)
            if (std::abs(m[i][k]) > std::abs(m[e][k])) e = i;
        // Columns left of k are already eliminated, so the exchange can start at k; column 3
        // carries the right-hand side along.
        if (e != k)
            for (int32_t j = k; j < 4; ++j)
                std::swap(m[k][j], m[e][j]);
        // Collinear corners give a zero normal and end here with an exception instead of a
        // division by nearly zero.
        if (std::abs(m[k][k]) < 1e-10) throw ZuMathException();
        for (int32_t i = k + 1; i < 3; ++i) {
            const double f = m[i][k] / m[k][k];
            for (int32_t j = k; j < 4; ++j)
                m[i][j] -= f * m[k][j];
        }
    }
    double sol[3];
    // Back substitution from the last row up, since each row needs the unknowns to its right.
    for (int32_t k = 2; k >= 0; --k) {
        double s = m[k][3];
        for (int32_t j = k + 1; j < 3; ++j)
            s -= m[k][j] * sol[j];
        sol[k] = s / m[k][k];
    }
    const double s = sol[0];
    const double w = sol[1];
    const double h = sol[2];
    // At corner A s vanishes and each ratio describes the same point, so 0 is chosen to avoid the
    // division.
    const double r = std::abs(s) > 1e-10 ? w / s : 0.0;
    // Weights 1 - s, s(1 - r) and s r add up to 1. For A = (0,0,0), B = (2,0,0), C = (2,2,0) and P
    // = (1,0.5,3), s and r are both 0.5 and the foot is (1, 0.5, 0).
    out[0] = ax * (1.0 - s) + bx * s * (1.0 - r) + cx * s * r;
    out[1] = ay * (1.0 - s) + by * s * (1.0 - r) + cy * s * r;
    out[2] = az * (1.0 - s) + bz * s * (1.0 - r) + cz * s * r;
    out[3] = s;
    out[4] = r;
    // A multiple of the unnormalised normal, not a distance: in that example n is (0,0,4) and h is
    // 0.75 for a height of 3.
    out[5] = h;
    return out;
}

ZuMath::Array& ZuMath::foot3(double px, double py, double pz, double ax, double ay, double az, double bx,
                             double by, double bz, double cx, double cy, double cz) {
    // The returned array is shared per thread and is overwritten by the next call of this
    // overload, so copy what must be kept.
    return foot3(px, py, pz, ax, ay, az, bx, by, bz, cx, cy, cz, retValue_foot3());
}

ZuMath::Array* ZuMath::intersectionBtwnLineAndHyperbola(double x0, double y0, double, double dx, double dy,
                                                        double, double k, double eps, Array& one,
                                                        Array& two) {
    // Puts x0 + t dx and y0 + t dy into x y = k; both z arguments are ignored. The roots are
    // values of t, not points: from the origin along (1, 1) with k = 4 they are -2 and 2. A line
    // parallel to an axis makes dx * dy zero and takes the linear branch.
    return getRealSolutionsOfQuadraticEquation(dx * dy, x0 * dy + y0 * dx, x0 * y0 - k, eps, one, two);
}

} // namespace zupkg::tk::Stdlib

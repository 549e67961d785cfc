/*
 * Finds eigenpairs by power iteration: a unit vector is multiplied by the matrix and normalised
 * until it settles, and the pair's share of the matrix is then subtracted so that the next search
 * meets another pair. The two dense overloads pass their row product to densePower, while the
 * sparse one runs its own loop over defined elements. All three keep the progress of a search in
 * an Iteration, which must be fresh for each pair. Pairs have to be found in order, since an error
 * in one enters the matrix used for those after it.
 */
#include "zupkg/fund/mmatrix/_AlgorithmDictionary_EigenCalculater.hpp"

#include <cmath>
#include <memory>
#include <string>

#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixSF.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

namespace zupkg::fund::mmatrix {

namespace {

using debug::ZuProgressBar;

constexpr const char* DENSE_TITLE = "固有値・ベクトル計算中";
constexpr const char* SPARSE_TITLE = "大規模疎行列の固有値・ベクトルの計算";

// Reports the first index that is lacking: 3 elements where 5 are needed give index 3 for length
// 3. Longer arrays pass, and so does a need of zero or less.
void checkLength(size_t have, int64_t need) {
    if (static_cast<int64_t>(have) < need)
        throw jsem::IndexError("Index " + std::to_string(have) + " out of bounds for length " +
                               std::to_string(have));
}

// Runs before the first write, so arrays that are too short leave the caller's data unchanged.
template <class T>
void checkArrays(int32_t n, int32_t k, const std::vector<std::vector<T>>& a,
                 const std::vector<double>& lambda, const std::vector<std::vector<T>>& x) {
    checkLength(lambda.size(), k);
    checkLength(x.size(), k);
    for (int32_t p = 0; p < k; ++p)
        checkLength(x[static_cast<size_t>(p)].size(), n);
    checkLength(a.size(), n);
    for (int32_t i = 0; i < n; ++i)
        checkLength(a[static_cast<size_t>(i)].size(), n);
}

// The state of one power iteration, shared by the three variants. step()
// takes y = A x, normalises it into the next iterate (store rounds it as the
// variant keeps its vectors) and tells whether to stop.
struct Iteration {
    // The signed eigenvalue estimate of the step before. Zero at the start, so the first sigma is
    // taken as positive.
    double sigmaPrev = 0.0;
    // The distance between the two iterates of the step before, not its square.
    double dPrev = 0.0;
    double lambda = 0.0;
    int32_t iter = 0;
    // Set by the distance test alone; a stop at the iteration limit or on NaN leaves it false.
    bool converged = false;

    // load(i) must give the old element until store(i) replaces it, as both are used in the same
    // pass. y has to be a separate buffer, because the new iterate overwrites the old one in
    // place.
    template <class Load, class Store>
    bool step(const std::vector<double>& y, int32_t n, Load load, Store store, double eps) {
        double ss = 0.0;
        for (int32_t i = 0; i < n; ++i)
            ss += y[static_cast<size_t>(i)] * y[static_cast<size_t>(i)];
        double sigma = std::sqrt(ss);
        // Dividing by a negative sigma stops the iterate from flipping at every step. With
        // eigenvalue -3 and x = v, the first y is -3v, sigma is 3 and the iterate becomes -v; d is
        // 4, so lambda is -3. The next y is 3v, sigma is now -3, the iterate stays -v and d falls
        // to 0.
        if (sigmaPrev < 0.0) sigma = -sigma;
        double d = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            // A zero y, as a zero matrix gives, makes this 0/0; the NaN reaches d and ends the
            // search below.
            const double q = y[static_cast<size_t>(i)] / sigma;
            const double diff = load(i) - q;
            d += diff * diff;
            store(i, q);
        }
        // An iterate that flipped its sign belongs to a negative eigenvalue.
        lambda = d > 2.0 ? -sigma : sigma;
        const double dd = std::sqrt(d);
        ++iter;
        // Tested before convergence, so a search that gets as far as step MAX_ITER counts as
        // unconverged whatever its distance.
        if (iter >= _AlgorithmDictionary_EigenCalculater::MAX_ITER) return true;
        // The squared distance is compared with eps times the drop in distance. With eps 1e-10, a
        // fall from 1e-9 to 1e-10 gives d = 1e-20 against a bound of 9e-20 and converges. A
        // distance that grows makes the bound negative, which d cannot meet; in the first step
        // dPrev is 0, so only an exactly unchanged iterate passes.
        const double bound = eps * (dPrev - dd);
        // A NaN iterate stays NaN: stop at once, unconverged.
        if (std::isnan(d) || std::isnan(bound)) return true;
        if (d <= bound) {
            converged = true;
            return true;
        }
        dPrev = dd;
        sigmaPrev = lambda;
        return false;
    }
};

// The search common to both dense element types. product multiplies one matrix row by the iterate
// and returns a double, so sums and norms are kept in double while a and x are rounded to T when
// stored.
template <class T, class Product>
int32_t densePower(int32_t n, int32_t k, std::vector<std::vector<T>>& a, std::vector<double>& lambda,
                   std::vector<std::vector<T>>& x, double eps, Product product) {
    ZuProgressBar bar(k, std::string(DENSE_TITLE), 30);
    if (k < 1) return k;
    checkArrays(n, k, a, lambda, x);
    int32_t result = k;
    std::vector<double> y(static_cast<size_t>(n), 0.0);
    // n equal elements of this size form a vector of length 1: for n = 4 each is 0.5.
    const double start = 1.0 / std::sqrt(static_cast<double>(n));
    for (int32_t p = 0; p < k; ++p) {
        bar.inc();
        std::vector<T>& xp = x[static_cast<size_t>(p)];
        for (int32_t i = 0; i < n; ++i)
            xp[static_cast<size_t>(i)] = static_cast<T>(start);
        Iteration it;
        for (;;) {
            // The whole product is finished before step() changes xp; updating xp row by row would
            // mix old and new elements.
            for (int32_t i = 0; i < n; ++i)
                y[static_cast<size_t>(i)] = product(a[static_cast<size_t>(i)], xp, n);
            const bool stop = it.step(
                y, n, [&](int32_t i) { return static_cast<double>(xp[static_cast<size_t>(i)]); },
                [&](int32_t i, double q) { xp[static_cast<size_t>(i)] = static_cast<T>(q); }, eps);
            if (stop) break;
        }
        // Keeps the first failure only: with k = 3 and pairs 1 and 2 unconverged, the result stays
        // 1.
        if (!it.converged && result == k) result = p;
        lambda[static_cast<size_t>(p)] = it.lambda;
        // The last pair is not subtracted, so a ends up with k - 1 pairs removed. An unconverged
        // pair is subtracted like the others.
        if (p < k - 1) {
            const double lam = it.lambda;
            for (int32_t i = 0; i < n; ++i) {
                std::vector<T>& ai = a[static_cast<size_t>(i)];
                // Subtracts lambda x(i) x(j) from each element: with lambda 3 and x = (1, 0), the
                // matrix diag(3, 1) becomes diag(0, 1), leaving 1 as the next eigenvalue.
                const double li = lam * static_cast<double>(xp[static_cast<size_t>(i)]);
                for (int32_t j = 0; j < n; ++j)
                    ai[static_cast<size_t>(j)] =
                        static_cast<T>(static_cast<double>(ai[static_cast<size_t>(j)]) -
                                       li * static_cast<double>(xp[static_cast<size_t>(j)]));
            }
        }
    }
    return result;
}

} // namespace

int32_t _AlgorithmDictionary_EigenCalculater::power(int32_t n, int32_t k, std::vector<std::vector<double>>& a,
                                                    std::vector<double>& lambda,
                                                    std::vector<std::vector<double>>& x) {
    return densePower(n, k, a, lambda, x, EPS,
                      [](const std::vector<double>& ai, const std::vector<double>& xv, int32_t cols) {
                          double s = 0.0;
                          for (int32_t j = 0; j < cols; ++j)
                              s += ai[static_cast<size_t>(j)] * xv[static_cast<size_t>(j)];
                          return s;
                      });
}

int32_t _AlgorithmDictionary_EigenCalculater::power(int32_t n, int32_t k, std::vector<std::vector<float>>& a,
                                                    std::vector<double>& lambda,
                                                    std::vector<std::vector<float>>& x) {
    return densePower(n, k, a, lambda, x, EPSf,
                      [](const std::vector<float>& ai, const std::vector<float>& xv, int32_t cols) {
                          double s = 0.0;
                          for (int32_t j = 0; j < cols; ++j) {
                              // The float variable fixes where rounding happens; multiplying in
                              // double would give other sums.
                              const float product = ai[static_cast<size_t>(j)] * xv[static_cast<size_t>(j)];
                              s += product;
                          }
                          return s;
                      });
}

int32_t _AlgorithmDictionary_EigenCalculater::power(int32_t k, const ZuLargeSparseMMatrix& s,
                                                    std::vector<double>& lambda, oline3::ZuObjLine& vectors,
                                                    double threshold) {
    ZuProgressBar bar(k, std::string(SPARSE_TITLE), 30);
    if (k < 1) return k;
    checkLength(lambda.size(), k);
    const int32_t n = s.isize();
    int32_t result = k;
    // The deflated matrices replace the caller's for the later pairs.
    std::shared_ptr<ZuLargeSparseMMatrixSF> deflated;
    // Points at the caller's matrix for the first pair and at the one owned by deflated
    // afterwards; it is only read through, so s stays unchanged.
    const ZuLargeSparseMMatrix* current = &s;
    std::vector<double> y(static_cast<size_t>(n), 0.0);
    // The iterate as the vector holds it (its setValue rounds).
    std::vector<double> x(static_cast<size_t>(n), 0.0);
    const double start = 1.0 / std::sqrt(static_cast<double>(n));
    for (int32_t p = 0; p < k; ++p) {
        bar.inc();
        // A new vector for each pair, because vectors is given this very object and a reused one
        // would be overwritten by the next search.
        auto vector = std::make_shared<ZuMVectorImpl>(n);
        vector->fillValue(start);
        for (int32_t i = 0; i < n; ++i)
            x[static_cast<size_t>(i)] = vector->getValue(i);
        Iteration it;
        for (;;) {
            for (int32_t i = 0; i < n; ++i) {
                const int32_t defined = current->jnumDF(i);
                // Columns the row does not define count as zero and are skipped.
                double sum = 0.0;
                for (int32_t q = 0; q < defined; ++q)
                    sum += current->getValueDF(i, q) * x[static_cast<size_t>(current->jDF(i, q))];
                y[static_cast<size_t>(i)] = sum;
            }
            const bool stop = it.step(
                y, n, [&](int32_t i) { return x[static_cast<size_t>(i)]; },
                [&](int32_t i, double q) {
                    // Reading the element back keeps x equal to what the vector really holds, so
                    // the next product and the distance use the stored value.
                    vector->setValue(i, q);
                    x[static_cast<size_t>(i)] = vector->getValue(i);
                },
                EPS);
            if (stop) break;
        }
        if (!it.converged && result == k) result = p;
        lambda[static_cast<size_t>(p)] = it.lambda;
        vectors.add(vector);
        if (p < k - 1) {
            const double lam = it.lambda;
            auto next = std::make_shared<ZuLargeSparseMMatrixSF>(current->isize(), current->jsize());
            for (int32_t i = 0; i < n; ++i) {
                const int32_t defined = current->jnumDF(i);
                // q moves only forward through the row, which relies on jDF rising within it. With
                // columns 1 and 4 defined, q reaches the second at j = 2, and sij is 0 until j =
                // 4.
                int32_t q = 0;
                const double li = lam * x[static_cast<size_t>(i)];
                // Every column is visited, not just the defined ones, since the subtracted product
                // can be nonzero where the matrix had no element. Each deflation therefore takes n
                // * n steps.
                for (int32_t j = 0; j < n; ++j) {
                    // Walk the row's defined columns alongside j.
                    while (q < defined && current->jDF(i, q) < j)
                        ++q;
                    const double sij =
                        (q < defined && current->jDF(i, q) == j) ? current->getValueDF(i, q) : 0.0;
                    const double h = sij - li * x[static_cast<size_t>(j)];
                    // With a threshold of 0.01 an h of 0.004 is left out and reads as zero later.
                    // A larger threshold keeps the matrix sparser at the cost of exactness in the
                    // later pairs. A NaN fails the comparison and is not stored.
                    if (std::fabs(h) >= threshold) next->setValue(i, j, h);
                }
            }
            // This releases the previous deflated matrix, to which current may still point, so
            // current must be moved before it is used again.
            deflated = next;
            current = deflated.get();
        }
    }
    return result;
}

} // namespace zupkg::fund::mmatrix

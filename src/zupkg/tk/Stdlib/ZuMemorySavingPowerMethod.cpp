/*
 * Finds eigenpairs with the inherited iterate, feeding it a product that reads elements through a
 * PowerMatrix. Each start builds a new view, and each pair found is added to it before the next
 * search, so later products see the reduced matrix. The getters return the lists held by that same
 * view, so references from them belong to one run and should not be kept across another start.
 */
#include "zupkg/tk/Stdlib/ZuMemorySavingPowerMethod.hpp"

#include <cmath>
#include <vector>

#include "jsem/Failure.hpp"

namespace zupkg::tk::Stdlib {

ZuMemorySavingPowerMethod::ZuMemorySavingPowerMethod(const std::shared_ptr<ZuMMatrix>& C, int32_t k)
    : ZuMemorySavingPowerMethod(C, k, 100, 1e-10, 1e-10, 1e-10) {}

ZuMemorySavingPowerMethod::ZuMemorySavingPowerMethod(const std::shared_ptr<ZuMMatrix>& C, int32_t k,
                                                     int32_t maxIterations, double minEigenValue,
                                                     double convergence, double cutOff) {
    start(C, k, maxIterations, minEigenValue, convergence, cutOff);
}

// Separates a search that has not been started from one whose lists are gone, which the getters
// test themselves.
PowerMatrix& ZuMemorySavingPowerMethod::power() const {
    if (!powerMtx) throw jsem::NullReference("no eigenpairs have been searched for");
    return *powerMtx;
}

fund::pline::ZuDoubleLine& ZuMemorySavingPowerMethod::getEigenValues() {
    if (!power().eigenVlus) throw jsem::NullReference("the eigenpairs were cleared");
    return *power().eigenVlus;
}

fund::oline3::ZuObjLine& ZuMemorySavingPowerMethod::getEigenVectors() {
    if (!power().eigenVecs) throw jsem::NullReference("the eigenpairs were cleared");
    return *power().eigenVecs;
}

void ZuMemorySavingPowerMethod::start(const std::shared_ptr<ZuMMatrix>& C, int32_t k, int32_t maxIterations,
                                      double minEigenValue, double convergence, double cutOff) {
    // Replacing the view discards the pairs of an earlier run, unlike the base class, which
    // appends to its lists.
    powerMtx = std::make_shared<PowerMatrix>(C);
    PowerMatrix& pm = *powerMtx;
    const int32_t n = pm.isize();
    // The view already exists here, so a k below 1 still replaces the previous results.
    if (k < 1) return;
    // Elements are computed on every read, so the product reads each once.
    auto product = [&pm](const ZuConstMVector& x, double cut, ZuMVector& q) {
        // Indices and values of the components above the cut are gathered once, so each row reads
        // the matrix only at those columns. With 1000 rows and 10 kept components that is 10000
        // element reads.
        std::vector<int32_t> kept;
        std::vector<double> values;
        for (int32_t i = 0; i < x.size(); ++i) {
            const double v = x.getValue(i);
            if (std::abs(v) > cut) {
                kept.push_back(i);
                values.push_back(v);
            }
        }
        const int32_t rows = pm.isize();
        for (int32_t j = 0; j < rows; ++j) {
            double sum = 0.0;
            for (size_t c = 0; c < kept.size(); ++c)
                sum += pm.getValue(j, kept[c]) * values[c];
            q.setValue(j, sum);
        }
    };
    for (int32_t p = 0; p < k; ++p) {
        auto [lambda, vector] = iterate(n, p, k, maxIterations, minEigenValue, convergence, cutOff, product);
        // Must run before the next iterate; without it the next search would start from the same
        // vector on the same matrix and find the same pair again.
        pm.addEigen(lambda, vector);
    }
}

} // namespace zupkg::tk::Stdlib

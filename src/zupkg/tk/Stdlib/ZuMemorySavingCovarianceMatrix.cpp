/*
 * Computes covariance elements on demand from a shared list of vectors. The constructor takes the
 * mean once and sets both sizes from its length; getValue then walks the whole list for each
 * element, using that stored mean. The list must therefore stay unchanged after construction, or
 * the mean no longer belongs to it. After clear, reading an element throws.
 */
#include "zupkg/tk/Stdlib/ZuMemorySavingCovarianceMatrix.hpp"

#include <utility>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"

namespace zupkg::tk::Stdlib {

using fund::mmatrix::ZuConstMVector;

ZuMemorySavingCovarianceMatrix::ZuMemorySavingCovarianceMatrix(
    std::shared_ptr<const fund::oline3::ZuObjLine> vectors)
    : ZuMemorySavingCovarianceMatrix(std::move(vectors), true) {}

ZuMemorySavingCovarianceMatrix::ZuMemorySavingCovarianceMatrix(
    std::shared_ptr<const fund::oline3::ZuObjLine> list, bool unbiased)
    : vectors(std::move(list)), 不偏分散を計算する(unbiased) {
    // Tests the member because the parameter has already been moved from; the check must come
    // before the list is dereferenced for the mean.
    if (!vectors) throw jsem::NullReference("no vector list");
    average = fund::mmatrix::ZuMMatrixMacro::calAverageVector(*vectors);
    _isize = average->size();
    _jsize = average->size();
}

void ZuMemorySavingCovarianceMatrix::clear() {
    _isize = 0;
    _jsize = 0;
    vectors.reset();
    average.reset();
}

double ZuMemorySavingCovarianceMatrix::getValue(int32_t i, int32_t j) const {
    if (!vectors || !average) throw jsem::NullReference("the matrix was cleared");
    const double mi = average->getValue(i);
    const double mj = average->getValue(j);
    double s = 0.0;
    int32_t count = 0;
    const int32_t n = vectors->size();
    for (int32_t k = 0; k < n; ++k) {
        const jsem::ObjectRef o = vectors->get(k);
        // Empty entries are skipped and left out of count, so the divisor matches the number of
        // vectors summed.
        if (!o) continue;
        const auto& v = jsem::as<ZuConstMVector>(o);
        s += (v.getValue(i) - mi) * (v.getValue(j) - mj);
        ++count;
    }
    // For two vectors holding 1 and 3 at i = j, the mean is 2 and s is 2: the unbiased result is 2
    // / 1 = 2, the other 2 / 2 = 1. A single vector gives 0 / 0, a NaN, in the unbiased case.
    return 不偏分散を計算する ? s / (count - 1) : s / count;
}

void ZuMemorySavingCovarianceMatrix::makeMMatrix(int32_t, int32_t) {
    throw jsem::UnsupportedOperation();
}
void ZuMemorySavingCovarianceMatrix::read(jsem::DataInputStream&) {
    throw jsem::UnsupportedOperation();
}
void ZuMemorySavingCovarianceMatrix::write(jsem::DataOutputStream&) const {
    throw jsem::UnsupportedOperation();
}
void ZuMemorySavingCovarianceMatrix::write(const fund::io::Path&) const {
    throw jsem::UnsupportedOperation();
}
void ZuMemorySavingCovarianceMatrix::setValue(int32_t, int32_t, double) {
    throw jsem::UnsupportedOperation();
}
void ZuMemorySavingCovarianceMatrix::writeSerial(jsem::SerialWriter&) const {
    throw jsem::UnsupportedOperation();
}

std::shared_ptr<fund::mmatrix::ZuAbstMMatrix> ZuMemorySavingCovarianceMatrix::shallowCopy() const {
    throw jsem::UnsupportedOperation();
}

} // namespace zupkg::tk::Stdlib

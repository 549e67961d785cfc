/*
 * Presents a matrix minus the contributions of known eigenpairs, computed at each read. addEigen
 * appends a pair and getValue subtracts all pairs added so far, so reads grow slower with every
 * pair. The matrix and the vectors are shared, not copied, so later changes to them show in the
 * values read.
 */
#include "zupkg/tk/Stdlib/PowerMatrix.hpp"

#include <utility>

#include "jsem/Failure.hpp"

namespace zupkg::tk::Stdlib {

PowerMatrix::PowerMatrix(std::shared_ptr<ZuMMatrix> cov)
    : covMtx(std::move(cov)), eigenVecs(std::make_shared<fund::oline3::ZuSimpleObjLine>()),
      eigenVlus(std::make_shared<fund::pline::ZuDoubleLine>()) {
    if (!covMtx) throw jsem::NullReference("no matrix");
    _isize = covMtx->isize();
    _jsize = covMtx->jsize();
}

void PowerMatrix::clear() {
    _isize = 0;
    _jsize = 0;
    covMtx.reset();
    eigenVecs.reset();
    eigenVlus.reset();
    vectors_.clear();
}

double PowerMatrix::getValue(int32_t i, int32_t j) const {
    if (!covMtx) throw jsem::NullReference("the matrix was cleared");
    double s = 0.0;
    for (size_t k = 0; k < vectors_.size(); ++k) {
        const ZuConstMVector& v = *vectors_[k];
        // Value k belongs to vector k, so both lists must stay in step. The vectors need unit
        // length for the pair to cancel: for the diagonal matrix (5, 2) with the pair 5, (1, 0),
        // element (0, 0) becomes 0 and (1, 1) stays 2.
        s += v.getValue(j) * (v.getValue(i) * eigenVlus->getDouble(static_cast<int32_t>(k)));
    }
    return covMtx->getValue(i, j) - s;
}

void PowerMatrix::setValue(int32_t, int32_t, double) {
    throw jsem::UnsupportedOperation();
}

void PowerMatrix::addEigen(double value, std::shared_ptr<const ZuConstMVector> vector) {
    if (!eigenVecs || !eigenVlus) throw jsem::NullReference("the matrix was cleared");
    if (!vector) throw jsem::NullReference("no eigenvector");
    eigenVlus->addDouble(value);
    eigenVecs->add(vector);
    // The move comes last because eigenVecs takes the same pointer just before.
    vectors_.push_back(std::move(vector));
}

void PowerMatrix::writeSerial(jsem::SerialWriter&) const {
    throw jsem::UnsupportedOperation();
}

std::shared_ptr<fund::mmatrix::ZuAbstMMatrix> PowerMatrix::shallowCopy() const {
    throw jsem::UnsupportedOperation();
}

} // namespace zupkg::tk::Stdlib

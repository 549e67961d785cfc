/*
 * Gives the permuting view a vector type and leaves element access to the base class and its maps.
 * Operations that would extract the values, rebuild the vector or work with its norm throw at
 * once, so only construction and shallowCopy() do real work here.
 */
#include "zupkg/tk/Stdlib/ZuRowColExchangableMVector.hpp"

#include <utility>

#include "jsem/Failure.hpp"

namespace zupkg::tk::Stdlib {

ZuRowColExchangableMVector::ZuRowColExchangableMVector(std::shared_ptr<ZuMMatrix> matrix)
    : ZuRowColExchangableMMatrix(std::move(matrix)) {}

std::vector<double> ZuRowColExchangableMVector::getValues() const {
    throw jsem::UnsupportedOperation();
}
// Throws before the argument is looked at, so the maps and the matrix stay as they were; the
// overloads below behave alike.
void ZuRowColExchangableMVector::makeMVector(int32_t) {
    throw jsem::UnsupportedOperation();
}
void ZuRowColExchangableMVector::makeMVector(int32_t, const std::vector<double>&) {
    throw jsem::UnsupportedOperation();
}
void ZuRowColExchangableMVector::makeMVector(const fund::mmatrix::ZuConstMMatrix&) {
    throw jsem::UnsupportedOperation();
}
void ZuRowColExchangableMVector::makeMVector(const std::vector<double>&) {
    throw jsem::UnsupportedOperation();
}
void ZuRowColExchangableMVector::mkMVector(int32_t) {
    throw jsem::UnsupportedOperation();
}
void ZuRowColExchangableMVector::mkMVector(int32_t, const std::vector<double>&) {
    throw jsem::UnsupportedOperation();
}
void ZuRowColExchangableMVector::mkMVector(const fund::mmatrix::ZuConstMMatrix&) {
    throw jsem::UnsupportedOperation();
}
void ZuRowColExchangableMVector::mkMVector(const std::vector<double>&) {
    throw jsem::UnsupportedOperation();
}
double ZuRowColExchangableMVector::norm() const {
    throw jsem::UnsupportedOperation();
}
fund::mmatrix::ZuMVector& ZuRowColExchangableMVector::normalize() {
    throw jsem::UnsupportedOperation();
}

std::shared_ptr<fund::mmatrix::ZuAbstMMatrix> ZuRowColExchangableMVector::shallowCopy() const {
    // Built as a vector so that the copy keeps the vector interface; the base class version would
    // yield a plain matrix view. The maps are copied, the matrix is shared.
    auto copy = std::make_shared<ZuRowColExchangableMVector>(mtx0);
    copy->i0 = std::make_shared<std::vector<int32_t>>(*i0);
    copy->j0 = std::make_shared<std::vector<int32_t>>(*j0);
    return copy;
}

} // namespace zupkg::tk::Stdlib

/*
 * Builds the matrices that tests run over and decides when two of them count as equal. A kind
 * pairs a name with a factory taking rows and columns, so a test can loop over storage classes
 * without naming them. The fill and the comparison use only sizes and element access, so they work
 * on any kind, the forwarding matrix included.
 */
#include "MatrixTestSupport.hpp"

#include <cmath>

#include "jsem/NumberText.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixIF.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixSF.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix1Impl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixBImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixHImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuSwappingFloatMMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuSwappingHalfMMatrix.hpp"

namespace matrixtest {

namespace {
template <class M> Kind kind(const char* name) {
    return {name, [](int32_t i, int32_t j) { return std::make_shared<M>(i, j); }};
}
} // namespace

std::vector<Kind> typedKinds() {
    return {kind<ZuMMatrixImpl>("ZuMMatrixImpl"),
            kind<ZuMMatrixFImpl>("ZuMMatrixFImpl"),
            kind<ZuMMatrixHImpl>("ZuMMatrixHImpl"),
            kind<ZuMMatrixBImpl>("ZuMMatrixBImpl"),
            {"ZuMVectorImpl", [](int32_t i, int32_t j) {
                 // The vector is built empty and then given its shape, where the template above
                 // passes both sizes to the constructor.
                 auto v = std::make_shared<ZuMVectorImpl>();
                 v->makeMMatrix(i, j);
                 return v;
             }}};
}

std::vector<Kind> allKinds() {
    // Starting from the typed list means a kind added there is covered here too.
    std::vector<Kind> kinds = typedKinds();
    kinds.push_back(kind<ZuMMatrix1Impl>("ZuMMatrix1Impl"));
    kinds.push_back(kind<ZuSwappingFloatMMatrix>("ZuSwappingFloatMMatrix"));
    kinds.push_back(kind<ZuSwappingHalfMMatrix>("ZuSwappingHalfMMatrix"));
    kinds.push_back(kind<ZuLargeSparseMMatrixSF>("ZuLargeSparseMMatrixSF"));
    kinds.push_back(kind<ZuLargeSparseMMatrixIF>("ZuLargeSparseMMatrixIF"));
    return kinds;
}

std::shared_ptr<ZuAbstMMatrix> PerElement::shallowCopy() const {
    // The copy holds the same inner pointer, so a write through either one reaches the same
    // elements.
    return std::make_shared<PerElement>(inner);
}

void fillSample(ZuMMatrix& m, uint32_t seed) {
    uint32_t x = seed * 2654435761u + 12345u;
    for (int32_t i = 0; i < m.isize(); ++i) {
        for (int32_t j = 0; j < m.jsize(); ++j) {
            // Unsigned arithmetic wraps, so the sequence is defined for any seed. One draw per
            // element, row by row, gives equal sizes and seeds equal values.
            x = x * 1103515245u + 12345u;
            // Multiples of 1/64 from -4 to 4: exact in every real kind and in half codes.
            const double v = (static_cast<int32_t>((x >> 8) % 513) - 256) / 64.0;
            m.setValue(i, j, v);
        }
    }
}

::testing::AssertionResult sameElements(const ZuConstMMatrix& a, const ZuConstMMatrix& b) {
    if (a.isize() != b.isize() || a.jsize() != b.jsize())
        return ::testing::AssertionFailure()
               << "sizes " << a.isize() << " x " << a.jsize() << " and " << b.isize() << " x " << b.jsize();
    for (int32_t i = 0; i < a.isize(); ++i) {
        for (int32_t j = 0; j < a.jsize(); ++j) {
            const double x = a.getValue(i, j), y = b.getValue(i, j);
            // Comparing bits tells 0.0 from -0.0, which == would not; NaNs match whatever their
            // payload.
            if (bitsOf(x) != bitsOf(y) && !(std::isnan(x) && std::isnan(y)))
                return ::testing::AssertionFailure() << "(" << i << ", " << j << "): " << jsem::numberText(x)
                                                     << " and " << jsem::numberText(y);
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace matrixtest

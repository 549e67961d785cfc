// Helpers of the matrix tests: every storage kind by name, a matrix that
// forwards to another through the two primitives only (so the generic
// per-element loops run), and bit-exact comparison of elements.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/DebugSupport.hpp"
#include "zupkg/fund/mmatrix/ZuAbstMMatrix.hpp"

namespace matrixtest {

using namespace zupkg::fund::mmatrix;

// A kind of matrix, made zeroed at a size.
struct Kind {
    std::string name;
    std::function<std::shared_ptr<ZuAbstMMatrix>(int32_t, int32_t)> make;
};

// Every in-memory matrix and vector kind, the disk-backed and sparse kinds.
std::vector<Kind> allKinds();
// The in-memory kinds whose bulk operations run typed loops.
std::vector<Kind> typedKinds();

// Forwards getValue and setValue to another matrix and shows no storage, so
// every bulk operation on it takes the per-element path; its storage
// identity is unknown, so products into it or from it never pack.
class PerElement : public ZuAbstMMatrix {
public:
    explicit PerElement(std::shared_ptr<ZuMMatrix> inner) : inner(std::move(inner)) {}
    double getValue(int32_t i, int32_t j) const override { return inner->getValue(i, j); }
    void setValue(int32_t i, int32_t j, double v) override { inner->setValue(i, j, v); }
    int32_t isize() const override { return inner->isize(); }
    int32_t jsize() const override { return inner->jsize(); }
    void makeMMatrix(int32_t isize, int32_t jsize) override { inner->makeMMatrix(isize, jsize); }
    void clear() override { inner->clear(); }
    const char* serialName() const override { return "matrixtest.PerElement"; }
    void writeSerial(jsem::SerialWriter&) const override {}

    std::shared_ptr<ZuMMatrix> inner;

protected:
    std::shared_ptr<ZuAbstMMatrix> shallowCopy() const override;
};

// Fills m(i, j) with values a kind can hold: a mix of signs, fractions and
// magnitudes drawn from seed (halves avoid what their code cannot hold).
void fillSample(ZuMMatrix& m, uint32_t seed);

// Each element of both matrices by its bit pattern (NaNs compare equal);
// the first difference as a failure message.
::testing::AssertionResult sameElements(const ZuConstMMatrix& a, const ZuConstMMatrix& b);

inline uint64_t bitsOf(double v) {
    return std::bit_cast<uint64_t>(v);
}

// Silences the half codes' debug lines for a test's lifetime.
using testsupport::QuietDebug;

} // namespace matrixtest

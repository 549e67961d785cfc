// The static algebra: element-wise forms, products, vector geometry,
// standardisation, structure, plain arrays and checks.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <string>
#include <utility>

#include "algebra_support.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixSF.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixBImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixHImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMacro.hpp"

using namespace algebratest;
using namespace zupkg::fund::mmatrix;
using M = ZuMMatrixMacro;

namespace {
// The first two texts differ only in the closing full stop. Tests compare whole messages, so they
// also fix which operation raises which form.
const std::string SIZE = "行列のサイズが不正です．";
const std::string SIZE_SHORT = "行列のサイズが不正です";
const std::string SMALL_NORM = "入力ベクトルのノルムが小さ過ぎます";
} // namespace

TEST(ZuMMatrixMacroElementWise, EveryFormGivesTheElementValues) {
    const auto a = matrix({{1, 2, 3}, {4, 5, 6}});
    const auto b = matrix({{0.5, -1, 2}, {8, 0, -6}});
    // The const reference selects the overloads that return a new matrix; the same names called on
    // a non-const matrix with a number change it in place.
    const ZuConstMMatrix& ca = *a;
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ZuConstMMatrix>()> run;
        Rows expected;
    };
    // The lambdas capture the operands by reference and run only in the loop below, while a and b
    // are still alive.
    const Case cases[] = {
        {"add real", [&] { return M::add(ca, 0.5); }, {{1.5, 2.5, 3.5}, {4.5, 5.5, 6.5}}},
        {"add", [&] { return M::add(ca, *b); }, {{1.5, 1, 5}, {12, 5, 0}}},
        {"sub", [&] { return M::sub(ca, *b); }, {{0.5, 3, 1}, {-4, 5, 12}}},
        {"mul real", [&] { return M::mul(ca, -2.0); }, {{-2, -4, -6}, {-8, -10, -12}}},
        {"add out",
         [&] {
             auto out = std::make_shared<ZuMMatrixImpl>(2, 3);
             // With a third argument the result goes into a matrix of the caller, which must
             // already have the right size.
             M::add(ca, *b, *out);
             return out;
         },
         {{1.5, 1, 5}, {12, 5, 0}}},
        {"sub quickly",
         [&] {
             auto out = std::make_shared<ZuMMatrixImpl>(2, 3);
             M::subQuickly(ca, *b, *out);
             return out;
         },
         {{0.5, 3, 1}, {-4, 5, 12}}},
        {"in place add",
         [&] {
             auto m = matrix({{1, 2, 3}, {4, 5, 6}});
             // m is not const here, so this call changes m and its return value is not needed.
             M::add(*m, 1.0);
             return m;
         },
         {{2, 3, 4}, {5, 6, 7}}},
        {"in place sub",
         [&] {
             auto m = matrix({{1, 2, 3}, {4, 5, 6}});
             M::sub(*m, 1.0);
             return m;
         },
         {{0, 1, 2}, {3, 4, 5}}},
        {"in place div",
         [&] {
             auto m = matrix({{1, 2, 3}, {4, 5, 6}});
             M::div(*m, 4.0);
             return m;
         },
         {{0.25, 0.5, 0.75}, {1, 1.25, 1.5}}},
        {"fill",
         [&] {
             auto m = matrix({{1, 2, 3}, {4, 5, 6}});
             M::fillValue(*m, 7.0);
             return m;
         },
         {{7, 7, 7}, {7, 7, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The operands and results are small binary fractions, exact in single precision too, so a
        // tolerance of 0 is fair.
        expectRowsNear(*c.run(), c.expected, 0.0);
    }
}

TEST(ZuMMatrixMacroElementWise, NewResultsHoldSinglePrecision) {
    const auto zero = std::make_shared<ZuMMatrixImpl>(1, 1);
    // as_const picks the overload that makes a new matrix. The sum 0 + 0.1 is rounded as it is
    // stored, and the second check makes sure that the two precisions really differ for this
    // value.
    EXPECT_EQ(M::add(std::as_const(*zero), 0.1)->getValue(0, 0), single(0.1));
    EXPECT_NE(M::add(std::as_const(*zero), 0.1)->getValue(0, 0), 0.1);
}

TEST(ZuMMatrixMacroElementWise, VectorFormsMakeVectors) {
    const auto a = vec({1, 2, 3});
    const auto b = vec({4, 5, 6});
    // Seen as a const vector, a selects the vector overloads, whose results are columns: three
    // rows of one value each.
    const ZuConstMVector& ca = *a;
    expectRowsNear(*M::add(ca, *b), {{5}, {7}, {9}}, 0.0);
    expectRowsNear(*M::sub(ca, *b), {{-3}, {-3}, {-3}}, 0.0);
    expectRowsNear(*M::mul(ca, 2.0), {{2}, {4}, {6}}, 0.0);
    ZuMVectorImpl out(3);
    M::sub3D(ca, *b, out);
    expectRowsNear(out, {{-3}, {-3}, {-3}}, 0.0);
    // out still holds the differences from the call above, and each of them must be replaced.
    M::mulQuickly(ca, 3.0, out);
    expectRowsNear(out, {{3}, {6}, {9}}, 0.0);
}

TEST(ZuMMatrixMacroElementWise, SizeChecksRaiseBeforeWriting) {
    const auto a = matrix({{1, 2, 3}, {4, 5, 6}});
    const auto b = matrix({{1, 2}, {3, 4}, {5, 6}});
    const ZuConstMMatrix& ca = *a;
    ZuMMatrixImpl out(3, 2);
    // The nines mark the output, so a partial write before a size check would show at the end.
    out.fillValue(9.0);
    // a is 2 x 3 while b and out are 3 x 2, so each call meets one mismatch. The transpose is
    // given a 2 x 3 output where it needs 3 x 2, and the last product and the extract would both
    // need 2 x 2.
    const std::function<void()> failing[] = {
        [&] { M::add(ca, *b); },
        [&] { M::sub(ca, *b); },
        [&] { M::add(ca, *a, out); },
        [&] { M::add(ca, 1.0, out); },
        [&] { M::mul(ca, 2.0, out); },
        [&] { M::t(ca, *a); },
        [&] { M::mul(ca, *a); },
        [&] { M::mul(ca, *b, out); },
        [&] { M::extract(ca, 0, 1, 0, 1, out); },
        [&] {
            M::add(*vec({1, 2}), *vec({1, 2, 3}));
        },
    };
    for (const auto& f : failing)
        EXPECT_EQ(messageOf<ZuMMatrixException>(f), SIZE);
    expectRowsNear(out, {{9, 9}, {9, 9}, {9, 9}}, 0.0);
}

TEST(ZuMMatrixMacroElementWise, TypedStoresFollowEachKindsRule) {
    // The same sums into an output of each storage kind give what the kind's
    // own setValue stores, element by element.
    const auto a = matrix({{1.25, -2.5}, {200, 0.1}});
    const auto b = matrix({{3, 0.75}, {100, 0.2}});
    std::vector<std::pair<const char*, std::shared_ptr<ZuMMatrix>>> kinds = {
        {"double", std::make_shared<ZuMMatrixImpl>(2, 2)},
        {"float", std::make_shared<ZuMMatrixFImpl>(2, 2)},
        {"half", std::make_shared<ZuMMatrixHImpl>(2, 2)},
        {"byte", std::make_shared<ZuMMatrixBImpl>(2, 2)},
    };
    // Must outlive the loop, since the half matrix is written inside it.
    QuietDebug quiet;
    for (auto& [name, out] : kinds) {
        SCOPED_TRACE(name);
        M::add(*a, *b, *out);
        // The clone has the same storage kind as out, so its setValue applies that kind's own
        // rule. Its copied elements do not matter, as the loops below overwrite all four.
        auto expected = std::dynamic_pointer_cast<ZuAbstMMatrix>(out)->cloneAs<ZuMMatrix>();
        for (int32_t i = 0; i < 2; ++i)
            for (int32_t j = 0; j < 2; ++j)
                expected->setValue(i, j, a->getValue(i, j) + b->getValue(i, j));
        expectRowsNear(*out, rowsOf(*expected), 0.0);
    }
}

TEST(ZuMMatrixMacroElementWise, DivisionByZeroGivesInfinityAndNaN) {
    auto m = matrix({{2, 0}});
    // 2 / 0 is infinite and 0 / 0 is NaN; division by zero raises nothing.
    M::div(*m, 0.0);
    EXPECT_TRUE(std::isinf(m->getValue(0, 0)));
    EXPECT_TRUE(std::isnan(m->getValue(0, 1)));
}

TEST(ZuMMatrixMacroProducts, DenseThresholdedAndSparse) {
    const auto a = matrix({{1, 2, 3}, {4, 5, 6}});
    const auto b = matrix({{7, 8}, {9, 10}, {11, 12}});
    // The first element is 1 * 7 + 2 * 9 + 3 * 11 = 58.
    const Rows ab = {{58, 64}, {139, 154}};
    expectRowsNear(*M::mul(*a, *b), ab, 0.0);
    ZuMMatrixImpl c(2, 2);
    expectRowsNear(M::mulQuickly(*a, *b, c), ab, 0.0);
    // mulQuickly checks nothing: a second operand too small is an index failure.
    EXPECT_THROW(M::mulQuickly(*a, *a, c), jsem::IndexError);

    const auto x = vec({1e-3, 2, -1});
    ZuMVectorImpl out(2);
    // Elements of x whose magnitude is below 0.01 are left out, so 1e-3 adds nothing: 2 * 2 - 3 =
    // 1 and 2 * 5 - 6 = 4. Counting it would give 1.001 and 4.004. The -1 takes part, so the sign
    // plays no role in the test.
    M::mul(*a, *x, 0.01, out);
    expectRowsNear(out, {{1}, {4}}, 0.0);

    ZuLargeSparseMMatrixSF s(2, 3);
    // Only three elements are set and the others count as zero. Row 0 gives 2 * (11, 12), and row
    // 1 gives -(7, 8) + 3 * (9, 10) = (20, 22).
    s.setValue(0, 2, 2.0);
    s.setValue(1, 0, -1.0);
    s.setValue(1, 1, 3.0);
    ZuMMatrixImpl sb(2, 2);
    // The cast selects the overload for a sparse first operand.
    M::mulQuickly(static_cast<const ZuLargeSparseMMatrix&>(s), *b, sb);
    expectRowsNear(sb, {{22, 24}, {20, 22}}, 0.0);
}

TEST(ZuMMatrixMacroGeometry, NormsDistancesAndProducts) {
    const auto v = vec({3, 4});
    // norm2 is the squared length, 9 + 16, and norm is its root.
    EXPECT_EQ(M::norm2(*v), 25.0);
    EXPECT_EQ(M::norm(*v), 5.0);
    EXPECT_EQ(M::distance(*vec({1, 1}), *vec({4, 5})), 5.0);
    EXPECT_EQ(M::distance3D(*vec({1, 1, 1}), *vec({1, 4, 5})), 5.0);
    EXPECT_EQ(M::inpro(*vec({1, 2, 3}), *vec({4, 5, 6})), 32.0);
    EXPECT_EQ(M::inpro3D(*vec({1, 2, 3}), *vec({4, 5, 6})), 32.0);
    expectRowsNear(*M::outpro(*vec({1, 0, 0}), *vec({0, 1, 0})), {{0}, {0}, {1}}, 0.0);
    auto n = vec({3, 4});
    // The cast to a mutable vector selects the form that scales in place; the results 3 / 5 and 4
    // / 5 are then stored in single precision.
    M::normalize(static_cast<ZuMVector&>(*n));
    expectRowsNear(*n, {{single(0.6)}, {single(0.8)}}, 0.0);
    // inpro raises the text without the full stop and distance the one with it.
    EXPECT_EQ(messageOf<ZuMMatrixException>([] { M::inpro(*vec({1, 2}), *vec({1, 2, 3})); }), SIZE_SHORT);
    EXPECT_EQ(messageOf<ZuMMatrixException>([] { M::distance(*vec({1, 2}), *vec({1, 2, 3})); }), SIZE);
}

TEST(ZuMMatrixMacroGeometry, Angles) {
    const double pi = std::numbers::pi;
    struct Case {
        std::vector<double> a, b;
        // angleSS ignores the direction along each line, so an angle above pi / 2 is folded to pi
        // minus it: 3 pi / 4 becomes pi / 4, and opposite vectors give 0.
        double angle, angleSS;
    };
    const Case cases[] = {
        {{1, 0}, {1, 0}, 0, 0},
        {{1, 0}, {-1, 0}, pi, 0},
        {{1, 0}, {-1, 1}, 3 * pi / 4, pi / 4},
        {{1, 0}, {0, 2}, pi / 2, pi / 2},
        {{0.1, 0.7, 0.3}, {0.1, 0.7, 0.3}, 0, 0},
    };
    for (const Case& c : cases) {
        // Near a cosine of 1 the arc cosine magnifies rounding: an error of 1e-16 moves the angle
        // by about 1e-8, hence the tolerance. The last case has inexact elements, and equal
        // vectors must still give an angle near 0 and not NaN.
        EXPECT_NEAR(M::angle(*vec(c.a), *vec(c.b)), c.angle, 1e-7);
        EXPECT_NEAR(M::angleSS(*vec(c.a), *vec(c.b)), c.angleSS, 1e-7);
        EXPECT_NEAR(M::cosineSimilarity(*vec(c.a), *vec(c.b)), std::cos(c.angle), 1e-7);
    }
    // The norm test comes before the size test.
    EXPECT_EQ(messageOf<ZuMMatrixException>([] { M::angle(*vec({0, 0}), *vec({1, 2, 3})); }), SMALL_NORM);
    EXPECT_EQ(messageOf<ZuMMatrixException>([] { M::angleSS(*vec({1, 0}), *vec({1, 2, 3})); }), SIZE_SHORT);
    EXPECT_EQ(messageOf<ZuMMatrixException>([] {
                  // The third argument is the smallest norm accepted; the length 1e-3 lies below
                  // 0.01.
                  M::angle(*vec({1e-3, 0}), *vec({1, 0}), 0.01);
              }),
              SMALL_NORM);
}

TEST(ZuMMatrixMacroStandardisation, NormalizeAndReverse) {
    auto v = vec({3, 5, 7});
    const auto mean = vec({1, 5, 2});
    const auto variance = vec({4, 0, 1e-21});
    M::normalize(static_cast<ZuMVector&>(*v), *mean, *variance);
    // (3 - 1) / sqrt(4) is 1. The second and third variances are too small to divide by, so these
    // elements become 0; dividing by the root of 1e-21 would have given a huge number.
    expectRowsNear(*v, {{1}, {0}, {0}}, 0.0);
    M::reverseNormalization(*v, *mean, *variance);
    // Reversing multiplies by the root of the variance and adds the mean: 1 * 2 + 1 = 3. The third
    // element was set to 0, so its old value 7 is lost and the mean 2 comes back.
    expectRowsNear(*v, {{3}, {5}, {2}}, 1e-9);

    zupkg::fund::oline3::ZuSimpleObjLine list;
    list.add(vec({3, 5, 7}));
    list.add(vec({1, 5, 4}));
    // Every vector in the list is normalized in place, so the second one is read back from the
    // list and its first element is (1 - 1) / 2 = 0.
    M::normalize(list, *mean, *variance);
    const auto second = std::dynamic_pointer_cast<const ZuConstMVector>(list.get(1));
    EXPECT_EQ(second->getValue(0), 0.0);
    list.add(nullptr);
    // A null entry is not skipped but raises NullReference.
    EXPECT_THROW(M::normalize(list, *mean, *variance), jsem::NullReference);
}

TEST(ZuMMatrixMacroStructure, TransposeExtractSplitAndMerge) {
    const auto a = matrix({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    expectRowsNear(*M::t(*a), {{1, 4, 7}, {2, 5, 8}, {3, 6, 9}}, 0.0);
    expectRowsNear(*M::transpose(*matrix({{1, 2, 3}})), {{1}, {2}, {3}}, 0.0);
    // The bounds are first and last row, then first and last column, all inclusive: 1, 1, 0, 2 is
    // the whole middle row.
    expectRowsNear(*M::extract(*a, 1, 1, 0, 2), {{4, 5, 6}}, 0.0);
    expectRowsNear(*M::extract(*a, 0, 1, 1, 2), {{2, 3}, {5, 6}}, 0.0);
    expectRowsNear(*M::diagonalOf(*a), {{1}, {5}, {9}}, 0.0);

    // The matrix is split into columns, not rows, so entry 1 is (2, 5, 8). Merging the list puts
    // the columns side by side again and restores the matrix.
    const auto columns = M::divideMMatrix(*a);
    ASSERT_EQ(columns->size(), 3);
    expectRowsNear(*std::dynamic_pointer_cast<const ZuConstMVector>(columns->get(1)), {{2}, {5}, {8}}, 0.0);
    expectRowsNear(*M::mergeMVectors(*columns), rowsOf(*a), 0.0);

    expectRowsNear(*M::merge(*vec({1, 2}), *vec({3}), *vec({4, 5})), {{1}, {2}, {3}, {4}, {5}}, 0.0);
    // The temporary vector lives until the full expression ends, so its raw pointer is still valid
    // during the call; the null after it is what raises.
    EXPECT_THROW(M::merge(std::vector<const ZuConstMVector*>{vec({1}).get(), nullptr}), jsem::NullReference);
}

TEST(ZuMMatrixMacroStructure, RotationMatrices) {
    const double t = 0.3;
    // The third angle turns about the third axis, so with the other two at 0 that axis stays
    // fixed.
    expectRowsNear(*M::createRotMatrix(0, 0, t),
                   {{std::cos(t), -std::sin(t), 0}, {std::sin(t), std::cos(t), 0}, {0, 0, 1}}, 1e-7);
    // Rz Ry Rx maps the first axis like Rz Ry alone, and keeps lengths.
    const auto r = M::createRotMatrix(0.4, -0.7, 1.1);
    // A rotation times its transpose is the identity, which shows unit rows at right angles for
    // three mixed angles.
    const Rows rt = multiply(rowsOf(*r), transposed(rowsOf(*r)));
    EXPECT_LT(maxAbsDifference(rt, identity(3)), 1e-6);
    // In Rz Ry Rx this element depends on the second angle alone: Rz leaves the last row as it is
    // and Rx the first column. Swapping the order of the factors would change it.
    EXPECT_NEAR(r->getValue(2, 0), -std::sin(-0.7), 1e-7);
}

TEST(ZuMMatrixMacroArrays, ConversionsAndOrder) {
    const auto a = matrix({{1, 2}, {3, 4}, {5, 6}});
    EXPECT_EQ(M::getValues(*a), (Rows{{1, 2}, {3, 4}, {5, 6}}));
    EXPECT_EQ(M::toDoubleArray1D(*a), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    // The Fortran form counts from 1, so row 0 and column 0 are zero padding and a 3 x 2 matrix
    // becomes 4 rows of 3. Row 3 holds the last matrix row, (5, 6), after its padding.
    const auto fortran = M::getFValuesFortran(*a);
    ASSERT_EQ(fortran.size(), 4u);
    EXPECT_EQ(fortran[0], (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(fortran[3], (std::vector<float>{0, 5, 6}));
    EXPECT_EQ(M::convertFortranFloatArray2DToZeroBased(fortran), M::getFValues(*a));
    EXPECT_EQ(M::convertZeroBasedFloatArray2DToFortran(M::getFValues(*a)), fortran);
    ZuMMatrixImpl back(3, 2);
    M::setFValuesFortran(back, fortran);
    expectRowsNear(back, rowsOf(*a), 0.0);
    M::setValues(back, Rows{{9, 8}, {7, 6}, {5, 4}});
    expectRowsNear(back, {{9, 8}, {7, 6}, {5, 4}}, 0.0);
    // One row is given for a matrix of three, so the second row cannot be read.
    EXPECT_THROW(M::setValues(back, Rows{{1, 2}}), jsem::IndexError);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The result lists positions, not values. The two ones at positions 1 and 3 keep their order,
    // then come 2 at position 2 and 3 at position 0.
    EXPECT_EQ(M::ascendingOrderIndexes({3, 1, 2, 1}), (std::vector<int32_t>{1, 3, 2, 0}));
    EXPECT_EQ(M::ascendingOrderIndexes({}), (std::vector<int32_t>{}));
    // NaN has no place in an ordering, so only the number of indexes is checked, not their order.
    EXPECT_EQ(M::ascendingOrderIndexes({2, nan, 1}).size(), 3u);
}

TEST(ZuMMatrixMacroArrays, HalfCodes) {
    // The exponent is stored with 15 added in the bits above a ten-bit fraction, so 1.0 is 15 <<
    // 10 = 0x3C00.
    EXPECT_EQ(M::_float2half(1.0f), 0x3C00);
    EXPECT_EQ(M::_half2float(0x3C00), 1.0f);
    // Code 0 is read like any other, as 1.0 times 2 to the power 0 - 15, and so does not mean
    // zero.
    EXPECT_EQ(M::_half2float(0), std::ldexp(1.0f, -15));
    EXPECT_EQ(M::_half2float(M::_float2half(-2.5f)), -2.5f);
    // Zero has no code, and 131072 is 2 to the power 17, whose stored exponent 32 exceeds the
    // five-bit limit of 31. Both ends of the range raise the same message.
    for (float bad : {0.0f, 131072.0f, std::numeric_limits<float>::infinity()})
        EXPECT_EQ(messageOf<jsem::Failure>([&] { M::_float2half(bad); }), "Over/Under-flow");
}

TEST(ZuMMatrixMacroChecks, CheckValuesNamesTheFirstBadElement) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(messageOf<ZuMMatrixException>([&] {
                  // Elements are checked row by row, so the NaN at (0, 1) is reported before the
                  // infinity at (1, 0).
                  M::checkValues(*matrix({{1, nan}, {-inf, 0}}));
              }),
              "NaN: (0,1) = NaN");
    EXPECT_EQ(messageOf<ZuMMatrixException>([&] {
                  // Without the NaN the infinity is found, and the message keeps its sign.
                  M::checkValues(*matrix({{1, 2}, {-inf, 0}}));
              }),
              "Infinite: (1,0) = -Infinity");
    EXPECT_NO_THROW(M::checkValues(*matrix({{1, 2}})));
}

// The transposed view and the diagonal matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "MatrixTestSupport.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/StreamSupport.hpp"
#include "zupkg/fund/mmatrix/ZuDiagonalMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuTransposedMMatrix.hpp"

using namespace zupkg::fund::mmatrix;
using testsupport::fileOf;
using testsupport::readFile;
using zupkg::fund::debug::ZuExceptionWrapper;

namespace {

// Whether f raises the wrapper around a ZuMMatrixException, as an off-diagonal write does.
template <class F> bool refusedOffDiagonal(F f) {
    // Both layers are checked: the wrapper must have a cause, and that cause must be a
    // ZuMMatrixException. Another kind of exception is not caught here and fails the calling test,
    // and a normal return counts as not refused.
    try {
        f();
    } catch (const ZuExceptionWrapper& e) {
        return e.cause() && dynamic_cast<const ZuMMatrixException*>(e.cause().get()) != nullptr;
    }
    return false;
}
} // namespace

TEST(TransposedView, ReadsAndWritesThroughWithIndicesExchanged) {
    auto m = std::make_shared<ZuMMatrixImpl>(2, 3, std::vector<double>{1, 2, 3, 4, 5, 6});
    ZuTransposedMMatrix t(m);
    EXPECT_EQ(t.isize(), 3);
    EXPECT_EQ(t.jsize(), 2);
    EXPECT_EQ(t.toLineString(), "3 2 1.0000 4.0000 2.0000 5.0000 3.0000 6.0000");
    // Row 2, column 0 of the view is row 0, column 2 of the wrapped matrix.
    t.setValue(2, 0, 9);
    EXPECT_EQ(m->getValue(0, 2), 9);
    // The wrapped matrix's changes show at once, its size too.
    m->makeMMatrix(1, 2, {7, 8});
    EXPECT_EQ(t.toLineString(), "2 1 7.0000 8.0000");
    // Bulk operations run on the wrapped storage.
    t.addValue(1);
    EXPECT_EQ(m->toLineString(), "1 2 8.0000 9.0000");

    // A copy is another view of the same matrix.
    auto copy = t.cloneAs<ZuTransposedMMatrix>();
    EXPECT_EQ(copy->mtx, m);
    copy->setValue(1, 0, 5);
    EXPECT_EQ(m->getValue(0, 1), 5);

    // Clearing goes through as well: the wrapped matrix loses its elements, although m still holds
    // on to it.
    t.clear();
    EXPECT_EQ(m->isize(), 0);
    EXPECT_THROW(m->getValue(0, 0), jsem::NullReference);
    EXPECT_THROW(ZuTransposedMMatrix(nullptr).isize(), jsem::NullReference);
}

TEST(TransposedView, ReadsOnlyAFileOfItsOwnShape) {
    auto m = std::make_shared<ZuMMatrixFImpl>(2, 3);
    ZuTransposedMMatrix t(m);
    // The file holds the rows {1, 2}, {3, 4}, {5, 6} of a 3 x 2 matrix. As rows of the view they
    // are columns of m, whose first row becomes 1, 3, 5.
    readFile(t, fileOf(ZuMMatrixImpl(3, 2, {1, 2, 3, 4, 5, 6})));
    EXPECT_EQ(m->toLineString(), "2 3 1.0000 3.0000 5.0000 2.0000 4.0000 6.0000");
    // Writing the view gives the same bytes as the 3 x 2 double matrix, although the wrapped
    // elements are floats; 1 to 6 are exact in both.
    EXPECT_EQ(fileOf(t), fileOf(ZuMMatrixImpl(3, 2, {1, 2, 3, 4, 5, 6})));
    // The wrapped matrix's own shape, a shape with the same number of elements, and one that
    // agrees in the rows alone: each must be refused before an element of m changes.
    for (const auto& other : {ZuMMatrixImpl(2, 3), ZuMMatrixImpl(6, 1), ZuMMatrixImpl(3, 1)}) {
        EXPECT_THROW(readFile(t, fileOf(other)), ZuMMatrixException)
            << other.isize() << " x " << other.jsize();
        EXPECT_EQ(m->toLineString(), "2 3 1.0000 3.0000 5.0000 2.0000 4.0000 6.0000");
    }
}

TEST(DiagonalMatrix, ReadsZeroOffTheDiagonalForAnyIndices) {
    ZuDiagonalMatrix d(3, 3);
    EXPECT_EQ(d.getValue(0, 1), 0.0);
    // Unequal indices give 0.0 before any range is looked at; equal ones go to the stored diagonal
    // and are checked, as the next two lines show.
    EXPECT_EQ(d.getValue(5, 7), 0.0);
    EXPECT_THROW(d.getValue(5, 5), jsem::IndexError);
    EXPECT_THROW(d.getValue(-1, -1), jsem::IndexError);
    d.setValue(1, 1, 0.1);
    EXPECT_EQ(d.getValue(1, 1), 0.1); // unrounded
    EXPECT_EQ(d.toLineString(), "3 3 0.0000 0.0000 0.0000 0.0000 0.10000 0.0000 0.0000 0.0000 0.0000");
    d.clear();
    EXPECT_EQ(d.isize(), 0);
    EXPECT_THROW(d.getValue(0, 0), jsem::NullReference);
}

TEST(DiagonalMatrix, EachWayOfMakingTakesOnlyTheDiagonal) {
    struct Case {
        const char* what;
        ZuDiagonalMatrix d;
        const char* diagonal;
    };
    const ZuMMatrixImpl rect(2, 3, {1, 2, 3, 4, 5, 6});
    // The size is the number of rows, whatever the number of columns: 2 x 3 gives 2 x 2, and 3 x 1
    // gives 3 x 3 with zeros where the source has no diagonal element. The nines mark values that
    // must be dropped.
    const Case cases[] = {
        {"values of 2 x 2", ZuDiagonalMatrix(2, 2, {1, 9, 9, 4}), "2 2 1.0000 0.0000 0.0000 4.0000"},
        {"values of 2 x 3", ZuDiagonalMatrix(2, 3, {1, 9, 9, 9, 4, 9}), "2 2 1.0000 0.0000 0.0000 4.0000"},
        {"values of 3 x 1", ZuDiagonalMatrix(3, 1, {5, 9, 9}),
         "3 3 5.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000"},
        {"a matrix", ZuDiagonalMatrix(rect), "2 2 1.0000 0.0000 0.0000 5.0000"},
        {"rows", ZuDiagonalMatrix(std::vector<std::vector<double>>{{1, 2}, {3, 4}}),
         "2 2 1.0000 0.0000 0.0000 4.0000"},
        {"one row", ZuDiagonalMatrix(std::vector<std::vector<double>>{{7, 8, 9}}), "1 1 7.0000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.d.toLineString(), c.diagonal) << c.what;

    ZuDiagonalMatrix d(2, 2, {1, 9, 9, 4});
    // The flat array covers the whole matrix row by row, so 2 x 2 needs four values. This form is
    // accepted, whereas setValues from rows or from another matrix is refused in the next test.
    d.setValues(std::vector<double>{5, 0, 0, 6});
    EXPECT_EQ(d.toLineString(), "2 2 5.0000 0.0000 0.0000 6.0000");
    d.makeMMatrix(3, 3, {1, 0, 0, 0, 2, 0, 0, 0, 3});
    EXPECT_EQ(d.getValue(2, 2), 3);
    d.makeMMatrix(std::vector<std::vector<float>>{{0.5f, 1}, {1, 0.25f}});
    EXPECT_EQ(d.toLineString(), "2 2 0.50000 0.0000 0.0000 0.25000");

    // No rows at all, then a second row too short to hold its diagonal element, then flat arrays
    // with fewer values than the shape asks for.
    EXPECT_THROW(ZuDiagonalMatrix(std::vector<std::vector<double>>{}), jsem::IndexError);
    EXPECT_THROW(ZuDiagonalMatrix(std::vector<std::vector<double>>{{1, 2}, {3}}), jsem::IndexError);
    EXPECT_THROW(ZuDiagonalMatrix(2, 2, {1, 2, 3}), jsem::IndexError);
    EXPECT_THROW(d.setValues(std::vector<double>{1}), jsem::IndexError);
}

TEST(DiagonalMatrix, RefusesOffDiagonalWritesBeforeChangingAnything) {
    const ZuMMatrixImpl two(2, 2, {1, 2, 3, 4});
    const std::vector<std::vector<double>> rows = {{1, 2}, {3, 4}};
    struct Case {
        const char* what;
        std::function<void(ZuDiagonalMatrix&)> op;
    };
    // The first case writes the 0.0 that is already there, so the refusal depends on the position
    // and not on the value.
    const Case cases[] = {
        {"setValue(0, 1, 0.0)", [](ZuDiagonalMatrix& d) { d.setValue(0, 1, 0.0); }},
        {"addValue", [](ZuDiagonalMatrix& d) { d.addValue(1); }},
        {"add(v)", [](ZuDiagonalMatrix& d) { d.add(1); }},
        {"subValue", [](ZuDiagonalMatrix& d) { d.subValue(1); }},
        {"mulValue", [](ZuDiagonalMatrix& d) { d.mulValue(2); }},
        {"divValue", [](ZuDiagonalMatrix& d) { d.divValue(2); }},
        {"add(other)", [&](ZuDiagonalMatrix& d) { d.add(two); }},
        {"sub(other)", [&](ZuDiagonalMatrix& d) { d.sub(two); }},
        {"mul(other)", [&](ZuDiagonalMatrix& d) { d.mul(two); }},
        {"setValues(other)", [&](ZuDiagonalMatrix& d) { d.setValues(two); }},
        {"setValues(rows)", [&](ZuDiagonalMatrix& d) { d.setValues(rows); }},
        {"read", [&](ZuDiagonalMatrix& d) { readFile(d, fileOf(two)); }},
        {"read of 1 x 3", [&](ZuDiagonalMatrix& d) { readFile(d, fileOf(ZuMMatrixImpl(1, 3))); }},
        {"as the output of a product", [&](ZuDiagonalMatrix& d) { two.mulConst(two, d); }},
    };
    // Each case starts from a new matrix. Element (0, 0) comes before the first off-diagonal one,
    // so a refusal raised during the loop would leave a trace: addValue(1) would turn the 3 into 4
    // first. The unchanged text shows that the check comes before any write.
    for (const Case& c : cases) {
        ZuDiagonalMatrix d(2, 2, {3, 0, 0, 4});
        EXPECT_TRUE(refusedOffDiagonal([&] { c.op(d); })) << c.what;
        EXPECT_EQ(d.toLineString(), "2 2 3.0000 0.0000 0.0000 4.0000") << c.what;
    }
    // A 1 x 1 diagonal has no element off the diagonal to refuse.
    ZuDiagonalMatrix one(1, 1);
    one.addValue(2);
    readFile(one, fileOf(ZuMMatrixImpl(1, 1, {0.5})));
    EXPECT_EQ(one.getValue(0, 0), 0.5);
}

TEST(DiagonalMatrix, DiagonalOnlyWritersAndReadersWork) {
    ZuDiagonalMatrix d(3, 3);
    // fillValue writes the diagonal and leaves the rest alone, so it is allowed where addValue is
    // refused.
    d.fillValue(2);
    EXPECT_EQ(d.toLineString(), "3 3 2.0000 0.0000 0.0000 0.0000 2.0000 0.0000 0.0000 0.0000 2.0000");
    ZuMMatrixImpl out(3, 3);
    // As the left operand the matrix is just read, and with 2 along the diagonal it doubles each
    // element of the other.
    d.mulConst(ZuMMatrixImpl(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}), out);
    EXPECT_EQ(out.toLineString(), "3 3 2.0000 4.0000 6.0000 8.0000 10.000 12.000 14.000 16.000 18.000");
    // Made without a size, back takes its 3 x 3 shape from the file, which carries the
    // off-diagonal zeros too.
    ZuMMatrixImpl back;
    readFile(back, fileOf(d));
    EXPECT_EQ(back.toLineString(), d.toLineString());

    // Unlike a copy of the transposed view, this one has its own elements: writes to either side
    // do not show in the other.
    auto copy = d.cloneAs<ZuDiagonalMatrix>();
    copy->setValue(0, 0, 7);
    d.setValue(1, 1, 8);
    EXPECT_EQ(d.getValue(0, 0), 2);
    EXPECT_EQ(copy->getValue(1, 1), 2);
    EXPECT_EQ(copy->getValue(0, 0), 7);
}

TEST(DiagonalMatrix, AscendingOrderIsStable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::vector<double> diagonal;
        std::vector<int32_t> order;
    };
    // Entry k of the order is the position of the k-th smallest value. For 3, 1, 2, 1 the equal
    // ones at positions 1 and 3 keep their order, then come 2 at position 2 and 3 at position 0.
    // Likewise -0.0 and 0.0 count as equal and stay as they stand.
    const Case cases[] = {
        {{3, 1, 2, 1}, {1, 3, 2, 0}},
        {{}, {}},
        {{5}, {0}},
        {{2, 2, 2}, {0, 1, 2}},
        {{-0.0, 0.0, -1, 4, -1e300}, {4, 2, 0, 1, 3}},
        {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        const auto n = static_cast<int32_t>(c.diagonal.size());
        ZuDiagonalMatrix d(n, n);
        for (int32_t i = 0; i < n; ++i)
            d.setValue(i, i, c.diagonal[static_cast<size_t>(i)]);
        EXPECT_EQ(d.ascendingOrderIndexes(), c.order);
    }
    // With NaN the order is not defined, but every position comes out once.
    ZuDiagonalMatrix d(5, 5);
    const double values[] = {3, nan, 1, nan, 2};
    for (int32_t i = 0; i < 5; ++i)
        d.setValue(i, i, values[i]);
    std::vector<int32_t> order = d.ascendingOrderIndexes();
    // Sorting the positions removes the order, so the comparison shows that none is missing and
    // none is doubled.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4}));

    const ValueIndexComparator cmp;
    ValueIndex a, b;
    a.value = 1;
    b.value = nan;
    // NaN is neither less nor greater, so it compares as equal to any value. Then 1 and 3 both
    // equal NaN while 1 is less than 3, which is why the order above is not defined.
    EXPECT_EQ(cmp.compare(a, b), 0);
    b.value = 2;
    EXPECT_EQ(cmp.compare(a, b), -1);
    EXPECT_EQ(cmp.compare(b, a), 1);
    // equals gives true here even for an object of an unrelated type, so it tells nothing about
    // whether two comparators match.
    EXPECT_TRUE(cmp.equals(jsem::Boolean(false)));
}

// The abstract base's generic operations: text forms, element-wise
// arithmetic and its size checks, products, copies and array conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MatrixTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "zupkg/fund/mmatrix/ZuDiagonalMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixSF.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixBImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

using namespace zupkg::fund::mmatrix;
using matrixtest::bitsOf;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The values run row by row, so (0, 2) is 3 and (1, 0) is 4.
ZuMMatrixImpl sample2x3() {
    return ZuMMatrixImpl(2, 3, {1, 2, 3, 4, 5, 6});
}

// Runs f and gives the message of the ZuMMatrixException it raises.
template <class F> std::string sizeFailure(F f) {
    // An exception without a message gives "(none)" and a normal return gives "(no failure)", so
    // the two can be told apart. Other exception types pass through.
    try {
        f();
    } catch (const ZuMMatrixException& e) {
        return e.message().value_or("(none)");
    }
    return "(no failure)";
}
} // namespace

TEST(TextForm, ElementsFollowThePlatformFormatter) {
    struct Case {
        double v;
        const char* text;
    };
    // Elements show five significant digits with trailing zeros kept. Fixed notation covers
    // 0.000123 and 12345.6, while 0.00001 and 123456 turn to an exponent. The choice follows
    // rounding: 99999.5 becomes 100000 first and so prints as 1.0000e+05.
    const Case cases[] = {
        {1, "1.0000"},
        {0, "0.0000"},
        {-0.0, "-0.0000"},
        {12345.6, "12346"},
        {0.000123, "0.00012300"},
        {123456, "1.2346e+05"},
        {0.00001, "1.0000e-05"},
        {99999.5, "1.0000e+05"},
        {-2.5, "-2.5000"},
        {kNaN, "NaN"},
        {kInf, "Infinity"},
        {-kInf, "-Infinity"},
    };
    for (const Case& c : cases) {
        ZuMMatrixImpl m(1, 1);
        m.setValue(0, 0, c.v);
        // The leading "1 1 " is the row and column count that precedes the elements.
        EXPECT_EQ(m.toLineString(), std::string("1 1 ") + c.text) << c.v;
    }
}

TEST(TextForm, SizesThenRowsWithoutATrailingSeparator) {
    EXPECT_EQ(ZuMMatrixImpl().toLineString(), "0 0");
    // The separator stands before each row, even an empty one, so two rows without columns leave
    // two spaces; with no rows at all nothing follows the sizes.
    EXPECT_EQ(ZuMMatrixImpl(2, 0).toLineString(), "2 0  ");
    const ZuMMatrixImpl m = sample2x3();
    EXPECT_EQ(m.toLineString(), "2 3 1.0000 2.0000 3.0000 4.0000 5.0000 6.0000");
    EXPECT_EQ(m.toString(), "2 3\n1.0000 2.0000 3.0000\n4.0000 5.0000 6.0000");
    std::string out = "<";
    // The arguments are the element format, the separator within a row and the one before each
    // row; the first separator also stands between the two sizes. Text already in out is kept, and
    // out itself is returned.
    EXPECT_EQ(&m.toAppendable(out, "%.1f", ",", ";"), &out);
    EXPECT_EQ(out, "<2,3;1.0,2.0,3.0;4.0,5.0,6.0");
    jsem::MemoryOutputStream bytes;
    m.toAppendable(bytes, "%1.5g", " ", "|");
    EXPECT_EQ(bytes.bytes(), "2 3|1.0000 2.0000 3.0000|4.0000 5.0000 6.0000");
    // An integer conversion does not fit real elements and is refused.
    EXPECT_THROW(m.toAppendable(out, "%d", " ", " "), jsem::InvalidArgument);
}

TEST(Arithmetic, ScalarOperationsGoThroughTheKindsRule) {
    ZuMMatrixImpl m = sample2x3();
    EXPECT_EQ(&m.addValue(0.5), static_cast<ZuMMatrix*>(&m));
    EXPECT_EQ(m.toLineString(), "2 3 1.5000 2.5000 3.5000 4.5000 5.5000 6.5000");
    // The operations work in place one after the other: 2.5 becomes 1 and then 2.
    m.sub(1.5);
    m.mulValue(2);
    EXPECT_EQ(m.toLineString(), "2 3 0.0000 2.0000 4.0000 6.0000 8.0000 10.000");
    m.addValue(0.1);
    // The element was 0, so the sum is 0.1 itself and shows that the store rounds to single
    // precision. The earlier values are exact in both precisions and could not show it.
    EXPECT_EQ(m.getValue(0, 0), static_cast<double>(0.1f));

    ZuMMatrixBImpl b(1, 2, {100, -100});
    // The products 300 and -300 do not fit a byte and wrap by 256 to 44 and -44.
    b.mul(3);
    EXPECT_EQ(b.toLineString(), "1 2 44.000 -44.000");
}

TEST(Arithmetic, DivisionMultipliesByTheReciprocal) {
    // A 1 x 1 diagonal matrix keeps its value unrounded: 49 x (1 / 49) is not 1.
    ZuDiagonalMatrix d(1, 1);
    d.setValue(0, 0, 49);
    d.divValue(49);
    EXPECT_EQ(d.getValue(0, 0), 49 * (1.0 / 49));
    EXPECT_NE(d.getValue(0, 0), 1.0);

    ZuMMatrixImpl m(1, 3, {2, 0, -1});
    // The reciprocal of 0 is infinity, so 2 and -1 become infinities of their own sign, and 0
    // times infinity is NaN.
    m.div(0);
    EXPECT_EQ(m.getValue(0, 0), kInf);
    EXPECT_TRUE(std::isnan(m.getValue(0, 1)));
    EXPECT_EQ(m.getValue(0, 2), -kInf);
}

TEST(Arithmetic, MatrixOperandsMustHaveTheSameSize) {
    ZuMMatrixImpl m(3, 2, {1, 2, 3, 4, 5, 6});
    const ZuMMatrixImpl other = sample2x3();
    // Both matrices hold six elements, so comparing element counts would not be enough; rows and
    // columns must each agree.
    EXPECT_EQ(sizeFailure([&] { m.add(other); }), "行列のサイズが不正です．");
    EXPECT_EQ(sizeFailure([&] { m.sub(other); }), "行列のサイズが不正です．");
    EXPECT_EQ(m.toLineString(), "3 2 1.0000 2.0000 3.0000 4.0000 5.0000 6.0000");

    ZuMMatrixFImpl same(3, 2, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    // The operand may be of another storage kind. One addition and two subtractions of 0.5 leave
    // each element 0.5 lower, so 1 ends as 0.5.
    m.add(same);
    m.sub(same);
    m.sub(same);
    EXPECT_EQ(m.toLineString(), "3 2 0.50000 1.5000 2.5000 3.5000 4.5000 5.5000");
}

TEST(Product, MulConstChecksEachSizeAndLeavesThisUnchanged) {
    const ZuMMatrixImpl a = sample2x3();
    const ZuMMatrixImpl b(3, 2, {1, 0, 0, 1, 1, 1});
    ZuMMatrixImpl out(2, 2);
    EXPECT_EQ(&a.mulConst(b, out), static_cast<ZuOperativeMMatrix*>(&out));
    // Row (1, 2, 3) meets columns (1, 0, 1) and (0, 1, 1), giving 4 and 5; row (4, 5, 6) gives 10
    // and 11.
    EXPECT_EQ(out.toLineString(), "2 2 4.0000 5.0000 10.000 11.000");
    EXPECT_EQ(a.toLineString(), "2 3 1.0000 2.0000 3.0000 4.0000 5.0000 6.0000");

    ZuMMatrixImpl wrongRows(3, 2), wrongCols(2, 3);
    // Each call breaks one rule: three columns against two rows, then an output with a row too
    // many, then one with a column too many.
    EXPECT_EQ(sizeFailure([&] { a.mulConst(a, out); }), "行列のサイズが不正です．");
    EXPECT_EQ(sizeFailure([&] { a.mulConst(b, wrongRows); }), "行列のサイズが不正です．");
    EXPECT_EQ(sizeFailure([&] { a.mulConst(b, wrongCols); }), "行列のサイズが不正です．");
    // The output still holds its zeros, so the sizes are checked before any element is written.
    EXPECT_EQ(wrongCols.toLineString(), "2 3 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000");
}

TEST(Product, MulReplacesThisByTheSingleProduct) {
    // Through a ZuMMatrixImpl every product element is rounded to single
    // precision, even into a kind that would not round (the diagonal).
    ZuMMatrixImpl a(2, 2, {1, 2, 3, 4});
    ZuMMatrixImpl third(2, 2);
    // fillValue keeps the full 64-bit value, so the factors are not rounded and the expected sums
    // below are rounded just once, at the end.
    third.fillValue(1.0 / 3);
    a.mul(third);
    EXPECT_EQ(a.getValue(0, 0), static_cast<double>(static_cast<float>(1.0 / 3 + 2.0 / 3)));
    EXPECT_EQ(a.getValue(1, 1), static_cast<double>(static_cast<float>(3.0 / 3 + 4.0 / 3)));

    ZuDiagonalMatrix d(1, 1);
    d.setValue(0, 0, 1.0 / 3);
    ZuDiagonalMatrix one(1, 1);
    one.setValue(0, 0, 1);
    d.mul(one);
    // The factor 1 leaves the value alone, so the rounding seen here comes from the product and
    // not from the diagonal storage.
    EXPECT_EQ(d.getValue(0, 0), static_cast<double>(static_cast<float>(1.0 / 3)));

    // A product of another shape than this matrix's is refused before anything changes.
    ZuMMatrixImpl m = sample2x3();
    // Both products are valid in themselves, 2 x 2 and 2 x 4, but neither has the 2 x 3 shape of
    // m.
    EXPECT_EQ(sizeFailure([&] { m.mul(ZuMMatrixImpl(3, 2)); }), "行列のサイズが不正です．");
    EXPECT_EQ(sizeFailure([&] { m.mul(ZuMMatrixImpl(3, 4)); }), "行列のサイズが不正です．");
    EXPECT_EQ(m.toLineString(), "2 3 1.0000 2.0000 3.0000 4.0000 5.0000 6.0000");
}

TEST(Copies, SetValuesCopiesThisMatrixsOwnCorner) {
    ZuMMatrixImpl m(2, 2);
    m.setValues(ZuMMatrixImpl(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    // The larger source keeps its own row width: row 1 starts at 4, not at 3.
    EXPECT_EQ(m.toLineString(), "2 2 1.0000 2.0000 4.0000 5.0000");
    // A smaller other is read by its own flat positions until they run out.
    ZuMMatrixImpl n(2, 2);
    // Element (1, 0) asks for position 1 * 3 + 0 = 3, past the last position 2. The two elements
    // copied before that stay written.
    EXPECT_THROW(n.setValues(ZuMMatrixImpl(1, 3, {7, 8, 9})), jsem::IndexError);
    EXPECT_EQ(n.toLineString(), "2 2 7.0000 8.0000 0.0000 0.0000");
    // A column read over two columns: (i, j) is its position j + i.
    ZuMMatrixFImpl square(2, 2);
    square.setValues(ZuMMatrixImpl(4, 1, {1, 2, 3, 4}));
    // (0, 1) and (1, 0) both read position 1, so 2 appears twice, and the 4 is not reached.
    EXPECT_EQ(square.toLineString(), "2 2 1.0000 2.0000 2.0000 3.0000");
}

TEST(Copies, CloneHasStorageOfItsOwn) {
    ZuMMatrixImpl m = sample2x3();
    m.fillValue(0.1);
    auto copy = m.cloneAs<ZuMMatrixImpl>();
    // The copy's elements passed its storage rule again.
    EXPECT_EQ(copy->getValue(1, 2), static_cast<double>(0.1f));
    copy->setValue(0, 0, 5);
    // The source keeps the 64-bit 0.1 that fillValue gave it, untouched by the write to the copy.
    EXPECT_EQ(m.getValue(0, 0), 0.1);
    // cloneAs does not convert: asking for a kind the copy does not have raises TypeMismatch.
    EXPECT_THROW(m.cloneAs<ZuMMatrixFImpl>(), jsem::TypeMismatch);

    // The new matrix has the kind of m but takes its size from the arguments and none of the
    // elements.
    auto made = m.createMMatrix(3, 1);
    EXPECT_EQ(made->className(), "zupkg.fund.mmatrix.ZuMMatrixImpl");
    EXPECT_EQ(made->toLineString(), "3 1 0.0000 0.0000 0.0000");
    // In the sparse kind, elements not yet set print as U and not as zero.
    EXPECT_EQ(ZuLargeSparseMMatrixSF(1, 1).createMMatrix(2, 2)->toLineString(), "2 2 U U U U");
}

TEST(Copies, ArraysOfRows) {
    ZuMMatrixImpl m(2, 2);
    // fillValue skips the rounding to single precision, so the 64-bit rows below must give back
    // 0.1 exactly, while the 32-bit ones round it.
    m.fillValue(0.1);
    const auto d = m.getValues2d();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[1], (std::vector<double>{0.1, 0.1}));
    const auto f = m.getValues2f();
    EXPECT_EQ(f[0], (std::vector<float>{0.1f, 0.1f}));
    ZuMMatrixImpl fromRows;
    fromRows.makeMMatrix(d);
    // Building from rows does round, unlike fillValue; comparing bits leaves no room for a near
    // miss.
    EXPECT_EQ(bitsOf(fromRows.getValue(0, 1)), bitsOf(static_cast<double>(0.1f)));
    // With no rows there is no first row to take a width from.
    EXPECT_THROW(fromRows.makeMMatrix(std::vector<std::vector<double>>{}), jsem::IndexError);
}

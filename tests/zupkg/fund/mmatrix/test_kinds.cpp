// The in-memory kinds: each storage rule, the flat-position addressing, the
// bit kind's byte columns, the vectors, the maker's depths and the size limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "MatrixTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "jsem/PrintStream.hpp"
#include "zupkg/fund/half/ZuHalfOverUnderFlowException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix1Impl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixBImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixHImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixMaker.hpp"

using namespace zupkg::fund::mmatrix;
using matrixtest::bitsOf;
using matrixtest::QuietDebug;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Reads the stored 16-bit code directly, without the conversion getValue makes. The position is
// the flat row-major one and is not checked here.
int16_t halfCodeAt(const ZuMMatrixHImpl& m, int64_t position) {
    return static_cast<const int16_t*>(m.denseStorage().data)[position];
}
} // namespace

TEST(StorageRule, EachKindStoresByItsOwnRule) {
    QuietDebug quiet;
    struct Case {
        const char* kind;
        double in;
        double out;
    };
    // 0.10000000149011612 is 0.1 rounded to single precision. For bytes, 200 is 0xC8 and reads
    // -56, and 300 is 256 + 44. 1e10 saturates to 0x7FFFFFFF, whose low byte 0xFF reads -1; -1e10
    // saturates to 0x80000000, whose low byte is 0.
    const Case cases[] = {
        // 64-bit storage that keeps single precision.
        {"ZuMMatrixImpl", 0.1, 0.10000000149011612},
        {"ZuMMatrixImpl", 1e300, kInf},
        {"ZuMMatrixImpl", -0.0, -0.0},
        {"ZuMMatrixFImpl", 0.1, 0.10000000149011612},
        {"ZuMMatrixFImpl", -1e-50, -0.0},
        // Half codes truncate the mantissa to 10 bits: 0.1 keeps 1 + 614/1024 of 2^-4.
        {"ZuMMatrixHImpl", 0.1, 0.0999755859375},
        {"ZuMMatrixHImpl", 1.0, 1.0},
        {"ZuMMatrixHImpl", -2.75, -2.75},
        {"ZuMMatrixHImpl", 0.0, 0.0},
        // Bytes: truncated to a saturated 32-bit integer, then the low 8 bits.
        {"ZuMMatrixBImpl", 200, -56},
        {"ZuMMatrixBImpl", 300, 44},
        {"ZuMMatrixBImpl", -1.7, -1},
        {"ZuMMatrixBImpl", kNaN, 0},
        {"ZuMMatrixBImpl", 1e10, -1},
        {"ZuMMatrixBImpl", -1e10, 0},
        {"ZuMMatrixBImpl", 127.9, 127},
    };
    for (const Case& c : cases) {
        std::shared_ptr<ZuAbstMMatrix> m;
        // A name that matches no kind leaves m null, and the assertion below ends the test.
        for (const auto& k : matrixtest::typedKinds())
            if (k.name == c.kind) m = k.make(1, 1);
        ASSERT_TRUE(m) << c.kind;
        m->setValue(0, 0, c.in);
        // Compared by bits because == takes -0.0 and 0.0 as equal and would miss a lost sign.
        EXPECT_EQ(bitsOf(m->getValue(0, 0)), bitsOf(c.out)) << c.kind << " storing " << c.in;
    }
}

TEST(StorageRule, OnlyTheDoubleKindsFillUnrounded) {
    ZuMMatrixImpl m(2, 2);
    // fillValue keeps the double as given, while setValue rounds through single precision, so the
    // same 0.1 reads back differently after each.
    m.fillValue(0.1);
    EXPECT_EQ(m.getValue(1, 1), 0.1);
    m.setValue(1, 1, 0.1);
    EXPECT_EQ(m.getValue(1, 1), 0.10000000149011612);
    ZuMMatrixFImpl f(2, 2);
    f.fillValue(0.1);
    EXPECT_EQ(f.getValue(1, 1), 0.10000000149011612);
    // A matrix without storage has nothing to fill.
    ZuMMatrixImpl none;
    EXPECT_THROW(none.fillValue(1), jsem::NullReference);
}

TEST(StorageRule, OnlyTheFlatPositionIsChecked) {
    QuietDebug quiet;
    for (const auto& k : matrixtest::typedKinds()) {
        if (k.name == "ZuMVectorImpl") continue;
        auto m = k.make(2, 3);
        m->setValues(std::vector<double>{1, 2, 3, 4, 5, 6});
        // The position is row * 3 + column, and only that must lie in 0 to 5. (0, 3) gives 3, (-1,
        // 3) gives 0 and (2, -3) gives 3, all accepted; (1, 3) gives 6 and (0, -1) gives -1, both
        // refused.
        EXPECT_EQ(m->getValue(0, 3), 4) << k.name;  // element (1, 0)
        EXPECT_EQ(m->getValue(-1, 3), 1) << k.name; // element (0, 0)
        EXPECT_EQ(m->getValue(2, -3), 4) << k.name;
        EXPECT_THROW(m->getValue(1, 3), jsem::IndexError) << k.name;
        EXPECT_THROW(m->setValue(0, -1, 1), jsem::IndexError) << k.name;
        // Indices far out of range do not wrap onto elements.
        EXPECT_THROW(m->getValue(1 << 30, 8), jsem::IndexError) << k.name;
        // Clearing drops the storage itself, so access now fails as a null reference and not as a
        // bad index.
        m->clear();
        EXPECT_EQ(m->isize(), 0);
        EXPECT_THROW(m->getValue(0, 0), jsem::NullReference) << k.name;
    }
}

TEST(HalfKind, StoresCodesAndRefusesWhatTheyCannotHold) {
    auto text = std::make_shared<jsem::StringPrintStream>();
    // The printer is shared by the whole program, so the old one is kept here and put back once
    // the conversions are done.
    const auto saved = zupkg::fund::debug::ZuDebug::getPrinter();
    zupkg::fund::debug::ZuDebug::setPrinter(text);
    ZuMMatrixHImpl m(2, 2);
    // Zeroed storage is the code 0, which reads 0.
    EXPECT_EQ(bitsOf(m.getValue(1, 1)), bitsOf(0.0));
    m.setValue(0, 0, 1.0);
    // 1.0 has sign 0, biased exponent 15 and mantissa 0: 15 * 1024 is 0x3C00.
    EXPECT_EQ(halfCodeAt(m, 0), 0x3C00);
    m.setValue(0, 1, 2.0);
    // The refused values have biased exponents that do not fit: 143 for NaN, 34 for 1e6 (19 + 15)
    // and -5 for 1e-6 (-20 + 15). The 2.0 stored before them must survive.
    EXPECT_THROW(m.setValue(0, 1, kNaN), zupkg::fund::half::ZuHalfOverUnderFlowException);
    EXPECT_THROW(m.setValue(0, 1, 1e6), zupkg::fund::half::ZuHalfOverUnderFlowException);
    EXPECT_THROW(m.setValue(0, 1, 1e-6), zupkg::fund::half::ZuHalfOverUnderFlowException);
    EXPECT_EQ(m.getValue(0, 1), 2.0);
    zupkg::fund::debug::ZuDebug::setPrinter(saved);
    // One debug line per conversion, the refused ones too.
    EXPECT_EQ(text->text(), "ZuHalf:exponent = 15\nZuHalf:exponent = 16\nZuHalf:exponent = 143\n"
                            "ZuHalf:exponent = 34\nZuHalf:exponent = -5\n");
}

TEST(BitKind, ColumnsCountBytesPerRow) {
    ZuMMatrix1Impl m(2, 16);
    EXPECT_EQ(m.isize(), 2);
    EXPECT_EQ(m.jsize(), 2);
    // A set bit reads as its weight within a signed byte, not as 1. Bit 7 therefore gives -128,
    // and bit 9, which is bit 1 of the second byte, gives 2.
    m.setValue(0, 7, 1);
    EXPECT_EQ(m.getValue(0, 7), -128);
    m.setValue(0, 9, 0.5);
    EXPECT_EQ(m.getValue(0, 9), 2);
    EXPECT_EQ(m.getByteValue(0, 1), 2);
    EXPECT_EQ(m.getValue(0, 8), 0);
    // Without a tolerance argument, 1e-6 counts as zero and clears the bit. The fourth argument
    // below lowers the limit to 1e-7, so the same value sets bit 3, which reads 8. NaN clears a
    // bit.
    m.setValue(0, 9, 1e-6);
    EXPECT_EQ(m.getValue(0, 9), 0);
    m.setValue(1, 3, 1e-6, 1e-7);
    EXPECT_EQ(m.getValue(1, 3), 8);
    m.setValue(1, 3, kNaN);
    EXPECT_EQ(m.getValue(1, 3), 0);

    // The base's loops cover jsize() = 2 bit columns only.
    ZuMMatrix1Impl f(2, 16);
    f.fillValue(1);
    // Bits 0 and 1 set make 1 + 2 = 3; the second byte of each row is never reached.
    EXPECT_EQ(f.getByteValue(0, 0), 3);
    EXPECT_EQ(f.getByteValue(0, 1), 0);
    EXPECT_EQ(f.getByteValue(1, 0), 3);
    EXPECT_EQ(f.toLineString(), "2 2 1.0000 2.0000 1.0000 2.0000");
    // A copy is made with 2 columns, so it keeps one byte per row.
    auto copy = f.cloneAs<ZuMMatrix1Impl>();
    EXPECT_EQ(copy->jsize(), 1);
    EXPECT_EQ(copy->getByteValue(1, 0), 3);

    EXPECT_THROW(m.getValue(0, -1), jsem::IndexError);
    EXPECT_THROW(m.getValue(2, 0), jsem::IndexError);
    // Bits are rounded up to whole bytes: 9 columns take 2 bytes, and a request for 0 columns
    // still gets 1.
    EXPECT_EQ(ZuMMatrix1Impl(3, 1).jsize(), 1);
    EXPECT_EQ(ZuMMatrix1Impl(3, 9).jsize(), 2);
    EXPECT_EQ(ZuMMatrix1Impl(3, 0).jsize(), 1);
}

TEST(BitKind, MakesOnlyEmptyOrSizedMatrices) {
    const ZuMMatrixImpl other(2, 2);
    EXPECT_THROW(ZuMMatrix1Impl(2, 2, std::vector<double>{1, 0, 0, 1}), jsem::UnsupportedOperation);
    // The variable needs a name: written without one, ZuMMatrix1Impl(other) as a statement would
    // declare a new variable called other and not copy the matrix. The same holds for v below.
    EXPECT_THROW(ZuMMatrix1Impl m(other), jsem::UnsupportedOperation);
    EXPECT_THROW(ZuMMatrix1Impl(std::vector<std::vector<double>>{{1}}), jsem::UnsupportedOperation);
    EXPECT_THROW(ZuMVector1Impl(2, std::vector<double>{1, 0}), jsem::UnsupportedOperation);
    EXPECT_THROW(ZuMVector1Impl v(other), jsem::UnsupportedOperation);
    ZuMMatrix1Impl m(1, 8);
    EXPECT_THROW(m.mkMMatrix(2, 2), jsem::UnsupportedOperation);
    ZuMVector1Impl v(10);
    EXPECT_EQ(v.jsize(), 1);
    // Each row holds a single bit, so any value that counts as nonzero reads back as 1, the weight
    // of bit 0.
    v.setValue(3, 5.0);
    EXPECT_EQ(v.getValue(3), 1);
    EXPECT_EQ(v.getValue(2), 0);
}

TEST(Vectors, AreOneColumnOfTheirMatrixKind) {
    ZuMMatrixImpl m(3, 2, {1, 2, 3, 4, 5, 6});
    // Made from a 3 x 2 matrix, the vector keeps both columns. size() counts the rows, and
    // getValues() reads column 0 only: 1, 3, 5.
    ZuMVectorImpl v(m);
    EXPECT_EQ(v.isize(), 3);
    EXPECT_EQ(v.jsize(), 2);
    EXPECT_EQ(v.size(), 3);
    EXPECT_EQ(v.getValues(), (std::vector<double>{1, 3, 5}));
    v.setValue(1, 9);
    EXPECT_EQ(v.getValue(1, 0), 9);

    ZuMVectorBImpl b({200, 1.5, -3});
    EXPECT_EQ(b.size(), 3);
    EXPECT_EQ(b.getValues(), (std::vector<double>{-56, 1, -3}));
    EXPECT_EQ(b.getByteValue(0, 0), -56);

    ZuMVectorHImpl h(4);
    EXPECT_EQ(h.getValues(), (std::vector<double>(4, 0.0)));
}

TEST(Vectors, NormalizeDividesByTheNormOnce) {
    ZuMVectorImpl v({3, 4});
    EXPECT_EQ(v.norm(), 5);
    // The norm has to be taken before any element changes. Were it taken again after 3 became 0.6,
    // the second element would be divided by about 4.04 and not by 5.
    v.normalize();
    EXPECT_EQ(v.getValue(0), static_cast<double>(0.6f));
    EXPECT_EQ(v.getValue(1), static_cast<double>(0.8f));
    const std::vector<std::shared_ptr<ZuOperativeMVector>> zeros = {std::make_shared<ZuMVectorImpl>(2),
                                                                    std::make_shared<ZuMVectorFImpl>(2)};
    for (const auto& zero : zeros) {
        // A zero vector has norm 0, and 0 / 0 is NaN; no exception is raised, so callers must test
        // for a zero vector themselves.
        zero->normalize();
        EXPECT_TRUE(std::isnan(zero->getValue(0)));
        EXPECT_TRUE(std::isnan(zero->getValue(1)));
    }
}

TEST(Maker, MakesTheChosenDepths) {
    // These defaults are shared static state, so they hold only if earlier tests put back the
    // depths they changed.
    EXPECT_EQ(ZuMMatrixMaker::getMVectorDepth(), 32);
    EXPECT_EQ(ZuMMatrixMaker::getMMatrixDepth(), 32);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZuMMatrixFImpl>(ZuMMatrixMaker::makeMMatrix(2, 3)));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZuMVectorFImpl>(ZuMMatrixMaker::makeMVector(4)));

    struct Case {
        int32_t vectorDepth, matrixDepth;
        const char* vector;
        const char* matrix;
    };
    // Each depth is chosen on its own. One without a kind, such as 8 or 33, gives a null pointer
    // and not a failure, and leaves the other one usable.
    const Case cases[] = {
        {64, 16, "zupkg.fund.mmatrix.ZuMVectorImpl", "zupkg.fund.mmatrix.ZuMMatrixHImpl"},
        {16, 64, "zupkg.fund.mmatrix.ZuMVectorHImpl", "zupkg.fund.mmatrix.ZuMMatrixImpl"},
        {8, 8, nullptr, nullptr},
        {33, 32, nullptr, "zupkg.fund.mmatrix.ZuMMatrixFImpl"},
    };
    for (const Case& c : cases) {
        // Constructing a maker sets the shared depths that the static functions below use; the
        // object itself is not needed again.
        ZuMMatrixMaker maker(c.vectorDepth, c.matrixDepth);
        auto v = ZuMMatrixMaker::makeMVector(4);
        auto m = ZuMMatrixMaker::makeMMatrix(2, 3);
        if (c.vector == nullptr) {
            EXPECT_FALSE(v) << c.vectorDepth;
        } else {
            ASSERT_TRUE(v) << c.vectorDepth;
            EXPECT_EQ(v->className(), c.vector);
            EXPECT_EQ(v->size(), 4);
            EXPECT_EQ(v->jsize(), 1);
        }
        if (c.matrix == nullptr) {
            EXPECT_FALSE(m) << c.matrixDepth;
        } else {
            ASSERT_TRUE(m) << c.matrixDepth;
            EXPECT_EQ(m->className(), c.matrix);
            EXPECT_EQ(m->toLineString(), "2 3 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000");
        }
    }
    // Puts back the shared defaults for whichever test runs next.
    ZuMMatrixMaker::setDepth(32, 32);
}

TEST(Sizes, StorageThatCannotExistIsRefusedBeforeTheOldIsDropped) {
    struct Case {
        int32_t isize, jsize;
    };
    // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, and 46341 * 46341 is 2147488281, just
    // above the 32-bit maximum. A product taken in 32 bits would miss such sizes.
    const Case cases[] = {
        {-1, 3}, {3, -1}, {65536, 65536}, {46341, 46341}, {std::numeric_limits<int32_t>::max(), 2}};
    for (const Case& c : cases) {
        ZuMMatrixFImpl m(2, 2, {1, 2, 3, 4});
        EXPECT_THROW(m.makeMMatrix(c.isize, c.jsize), jsem::NegativeSize) << c.isize << " x " << c.jsize;
        EXPECT_EQ(m.toLineString(), "2 2 1.0000 2.0000 3.0000 4.0000");
    }
    EXPECT_THROW(ZuMMatrixImpl(-2, 1), jsem::NegativeSize);
    // A size of zero is allowed; the line then holds the two sizes and no elements.
    EXPECT_EQ(ZuMMatrixImpl(0, 5).toLineString(), "0 5");
}

TEST(Constructors, FillFromValuesRowsAndMatrices) {
    const ZuMMatrixImpl fromValues(2, 2, {1.5, 2, 3, 4});
    EXPECT_EQ(fromValues.toLineString(), "2 2 1.5000 2.0000 3.0000 4.0000");
    const ZuMMatrixImpl fromRows(std::vector<std::vector<float>>{{1, 2, 3}, {4, 5, 6}});
    EXPECT_EQ(fromRows.toLineString(), "2 3 1.0000 2.0000 3.0000 4.0000 5.0000 6.0000");
    const ZuMMatrixBImpl fromMatrix(fromRows);
    EXPECT_EQ(fromMatrix.toLineString(), fromRows.toLineString());
    EXPECT_EQ(ZuMMatrixFImpl(std::vector<std::vector<double>>{{0.1}}).getValue(0, 0), 0.10000000149011612);

    // The column count comes from row 0, which an empty list does not have.
    EXPECT_THROW(ZuMMatrixImpl(std::vector<std::vector<double>>{}), jsem::IndexError);
    // A row shorter than row 0 fails at its end, after the elements before it.
    ZuMMatrixImpl m(2, 2);
    EXPECT_THROW(m.setValues(std::vector<std::vector<double>>{{1, 2}, {3}}), jsem::IndexError);
    EXPECT_EQ(m.toLineString(), "2 2 1.0000 2.0000 3.0000 0.0000");
    // A list that is too short also writes what it has before it fails. setValues does not undo
    // its work, so the last element keeps its old 0.
    EXPECT_THROW(m.setValues(std::vector<double>{7, 8, 9}), jsem::IndexError);
    EXPECT_EQ(m.toLineString(), "2 2 7.0000 8.0000 9.0000 0.0000");
}

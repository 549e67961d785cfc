// The large sparse matrices: sorted rows of defined elements, the DF
// operations, the text form with undefined elements, and the limits of the
// 16-bit kind.
#include <gtest/gtest.h>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixIF.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixSF.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

using namespace zupkg::fund::mmatrix;

namespace {
// Lists the column indices in slot order without sorting them, so comparing the result checks the
// row's order as well as its content.
template <class M> std::vector<int32_t> columns(const M& m, int32_t i) {
    std::vector<int32_t> out;
    for (int32_t k = 0; k < m.jnumDF(i); ++k)
        out.push_back(m.jDF(i, k));
    return out;
}
} // namespace

TEST(SparseMatrix, NewRowsDefineNothing) {
    ZuLargeSparseMMatrixSF m(2, 3);
    EXPECT_EQ(m.getValue(1, 2), 0.0);
    EXPECT_EQ(m.jnumDF(1), 0);
    EXPECT_EQ(m.capacityDF(1), 0);
    EXPECT_EQ(m.toLineString(), "2 3 U U U U U U");
    // The row has no slots yet, so access by slot fails, while getValue above treats the same row
    // as all zeros.
    EXPECT_THROW(m.getValueDF(0, 0), jsem::NullReference);
    EXPECT_THROW(m.jnumDF(2), jsem::IndexError);
    EXPECT_THROW(m.getValue(-1, 0), jsem::IndexError);
}

TEST(SparseMatrix, RowsStaySortedAndGrowByTheirKindsStep) {
    ZuLargeSparseMMatrixSF sf(2, 3);
    // Column 2 goes in before column 0, so the second write has to insert in front of the first.
    sf.setValue(1, 2, 5);
    sf.setValue(1, 0, 7);
    EXPECT_EQ(sf.jnumDF(1), 2);
    EXPECT_EQ(columns(sf, 1), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(sf.getValueDF(1, 0), 7);
    EXPECT_EQ(sf.capacityDF(1), 2);
    EXPECT_EQ(sf.toLineString(), "2 3 U U U 7.0000 U 5.0000");
    sf.setValue(1, 1, 1.1);
    EXPECT_EQ(columns(sf, 1), (std::vector<int32_t>{0, 1, 2}));
    // The element is stored as a float, and this is 1.1 rounded to float and widened again.
    EXPECT_EQ(sf.getValue(1, 1), 1.100000023841858);
    // This kind grows by one slot at a time: two elements gave capacity 2, the third gives 3.
    EXPECT_EQ(sf.capacityDF(1), 3);
    sf.setValue(1, 1, 2); // overwrites
    EXPECT_EQ(sf.jnumDF(1), 3);
    sf.setValue(1, 5, 3); // beyond jsize(): accepted, not shown
    EXPECT_EQ(columns(sf, 1), (std::vector<int32_t>{0, 1, 2, 5}));
    EXPECT_EQ(sf.toLineString(), "2 3 U U U 7.0000 2.0000 5.0000");

    ZuLargeSparseMMatrixIF in(1, 100);
    // Descending columns make each write an insertion at the front. The eleven elements overflow
    // the first ten slots, so the capacity steps from 10 to 20.
    for (int32_t j = 40; j >= 0; j -= 4)
        in.setValue(0, j, j);
    EXPECT_EQ(in.jnumDF(0), 11);
    EXPECT_EQ(in.capacityDF(0), 20);
    EXPECT_EQ(columns(in, 0), (std::vector<int32_t>{0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40}));
    EXPECT_EQ(in.getValue(0, 28), 28);
    // Column 29 falls between the defined 28 and 32, so the search must report a miss rather than
    // a neighbour.
    EXPECT_EQ(in.getValue(0, 29), 0);
}

TEST(SparseMatrix, ZeroDefinesAndFillsDefineEverything) {
    ZuLargeSparseMMatrixSF m(2, 3);
    // Storing zero still takes a slot: the element changes from U to 0.0000 in the text.
    m.setValue(0, 1, 0.0);
    EXPECT_EQ(m.jnumDF(0), 1);
    EXPECT_EQ(m.toLineString(), "2 3 U 0.0000 U U U U");
    m.fillValue(0);
    EXPECT_EQ(m.jnumDF(0), 3);
    EXPECT_EQ(m.jnumDF(1), 3);
    // A copy defines every element too.
    ZuLargeSparseMMatrixIF sparse(2, 2);
    sparse.setValue(1, 1, 4);
    auto copy = sparse.cloneAs<ZuLargeSparseMMatrixIF>();
    EXPECT_EQ(copy->toLineString(), "2 2 0.0000 0.0000 0.0000 4.0000");
    EXPECT_EQ(sparse.toLineString(), "2 2 U U U 4.0000");
    // A dense source has no undefined elements, so its 0 arrives as a defined zero.
    const ZuLargeSparseMMatrixSF fromDense(ZuMMatrixImpl(1, 2, {0, 3}));
    EXPECT_EQ(fromDense.toLineString(), "1 2 0.0000 3.0000");
    m.clear();
    // After clear the rows themselves are gone, so even getValue fails instead of giving 0.0.
    EXPECT_THROW(m.getValue(0, 0), jsem::NullReference);
}

TEST(SparseMatrix, DFOperationsTrustTheirSlotUpToTheCapacity) {
    ZuLargeSparseMMatrixIF m(1, 50);
    m.inseartDF(0, 0, 30, 3);
    m.inseartDF(0, 0, 10, 1); // moves column 30 up
    // The slot is taken as given, although just two elements are in the row. The count goes up by
    // one to 3, not to 6, so slot 5 lies outside what jnumDF reports.
    m.inseartDF(0, 5, 20, 2); // leaves slots 2 .. 4 as they were
    EXPECT_EQ(m.jnumDF(0), 3);
    EXPECT_EQ(m.jDF(0, 1), 30);
    EXPECT_EQ(m.jDF(0, 5), 20);
    EXPECT_EQ(m.jDF(0, 3), 0);
    // Slot 9 is the last of the ten allocated; the bound is the capacity, not the count of 3, so
    // this passes and slot 10 below fails.
    m.setValueDF(0, 9, 1.5);
    EXPECT_EQ(m.getValueDF(0, 9), 1.5);
    EXPECT_THROW(m.jDF(0, 10), jsem::IndexError);
    EXPECT_THROW(m.inseartDF(0, -1, 1, 1), jsem::IndexError);
    // A slot beyond the capacity grows the row to it and ten more.
    m.inseartDF(0, 25, 40, 4);
    EXPECT_EQ(m.capacityDF(0), 35);
}

TEST(SparseMatrix, The16BitKindRefusesWhatItsIndicesCannotHold) {
    ZuLargeSparseMMatrixSF m(2, 40000);
    m.setValue(0, 32767, 1);
    m.setValue(0, -32768, 2);
    EXPECT_EQ(m.getValue(0, 32767), 1);
    EXPECT_EQ(m.getValue(0, -32768), 2);
    // 32768 and -32769 are the first values outside a signed 16-bit index. 39999 is refused too,
    // although it lies within the matrix's 40000 columns.
    for (int32_t column : {32768, 39999, -32769}) {
        try {
            m.setValue(0, column, 1);
            ADD_FAILURE() << column;
        } catch (const ZuMMatrixException& e) {
            EXPECT_NE(e.message().value_or("").find(std::to_string(column)), std::string::npos);
        }
    }
    EXPECT_EQ(m.jnumDF(0), 2);
    // Cut to 16 bits, 32768 would become -32768, whose element holds 2; reading 0 shows that the
    // lookup does not wrap.
    EXPECT_EQ(m.getValue(0, 32768), 0);
    // A row holds at most 32767 elements.
    for (int32_t j = 0; j < 32767; ++j)
        m.setValue(1, j, 1);
    EXPECT_EQ(m.jnumDF(1), 32767);
    // Column 32767 would fit the index, as row 0 showed; the refusal comes from the row being
    // full.
    EXPECT_THROW(m.setValue(1, 32767, 1), ZuMMatrixException);
    EXPECT_EQ(m.jnumDF(1), 32767);
    // The 32-bit kind takes any column.
    ZuLargeSparseMMatrixIF wide(1, 1);
    wide.setValue(0, 1 << 30, 6);
    EXPECT_EQ(wide.getValue(0, 1 << 30), 6);
}

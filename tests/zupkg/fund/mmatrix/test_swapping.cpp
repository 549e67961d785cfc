// The disk-backed matrices: the file's layout, failures raised to the
// caller, and files deleted when the matrix drops them.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <limits>

#include "MatrixTestSupport.hpp"
#include "jsem/Failure.hpp"
#include "jsem/PrintStream.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/half/ZuHalfOverUnderFlowException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixHImpl.hpp"
#include "zupkg/fund/mmatrix/ZuSwappingFloatMMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuSwappingHalfMMatrix.hpp"

using namespace zupkg::fund::mmatrix;
using testsupport::toHex;

namespace {
// Reads each element's left neighbour: a matrix the library knows nothing of
// that reads the row being written.
class LeftNeighbour : public matrixtest::PerElement {
public:
    using PerElement::PerElement;
    // Column 0 has no left neighbour and reads itself. In the other columns the value read is the
    // one a row-wise loop wrote just before, so a target that holds back its writes gives a
    // different result.
    double getValue(int32_t i, int32_t j) const override { return inner->getValue(i, j > 0 ? j - 1 : j); }
};

// Reads the file while the matrix is still in use, so the tests see what each write has already
// put there. A matrix without a file makes value() throw.
std::string bytesOf(const ZuAbstSwappingMMatrix& m) {
    return testsupport::readAll(m.filePath().value());
}
} // namespace

TEST(SwappingMatrix, FloatFileHoldsBigEndianPatterns) {
    ZuSwappingFloatMMatrix m(2, 3);
    // Six elements of four bytes each, zeroed when the file is made.
    EXPECT_EQ(bytesOf(m), std::string(24, '\0'));
    EXPECT_EQ(m.toLineString(), "2 3 0.0000 0.0000 0.0000 0.0000 0.0000 0.0000");
    m.setValue(1, 2, 1.5);
    // Element (1, 2) is number 1 * 3 + 2 = 5 in row order, so it starts at byte 5 * 4 = 20.
    EXPECT_EQ(toHex(bytesOf(m).substr(20)), "3fc00000");
    // The sign of the NaN is dropped on the way to the file: the stored pattern is 7fc00000, not
    // ffc00000.
    m.setValue(0, 0, -std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(toHex(bytesOf(m).substr(0, 4)), "7fc00000");
    m.setValue(0, 1, 0.1);
    EXPECT_EQ(m.getValue(0, 1), 0.10000000149011612);

    // Owner-only, exclusive temporary file.
    struct stat st {};
    ASSERT_EQ(::stat(m.filePath()->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SwappingMatrix, HalfFileHoldsCodesAndRefusesBeforeTouchingIt) {
    matrixtest::QuietDebug quiet;
    ZuSwappingHalfMMatrix m(2, 3);
    EXPECT_EQ(bytesOf(m).size(), 12u);
    EXPECT_EQ(m.getValue(0, 0), 0.0);
    m.setValue(1, 2, 1.0);
    // The same element starts at byte 5 * 2 = 10 here, as a half takes two bytes; 3c00 is 1.0.
    EXPECT_EQ(toHex(bytesOf(m).substr(10)), "3c00");
    m.setValue(1, 1, 0.0);
    // 1e9 is far above the largest half, 65504. The value is coded before the file is written, so
    // the 3c00 of the earlier write is still there afterwards.
    EXPECT_THROW(m.setValue(1, 2, 1e9), zupkg::fund::half::ZuHalfOverUnderFlowException);
    EXPECT_EQ(toHex(bytesOf(m).substr(8)), "00003c00");
}

TEST(SwappingMatrix, SameTextAsTheInMemoryKindOfTheSameDepth) {
    matrixtest::QuietDebug quiet;
    ZuSwappingFloatMMatrix f(3, 2);
    ZuMMatrixFImpl fm(3, 2);
    ZuSwappingHalfMMatrix h(3, 2);
    ZuMMatrixHImpl hm(3, 2);
    // All four get the same seed, so any difference in the text comes from how a kind stores its
    // elements.
    for (ZuMMatrix* m : std::initializer_list<ZuMMatrix*>{&f, &fm, &h, &hm})
        matrixtest::fillSample(*m, 3);
    EXPECT_EQ(f.toLineString(), fm.toLineString());
    EXPECT_EQ(h.toLineString(), hm.toLineString());
    // 0.1 is inexact in binary, so the sums agree only if both kinds round to float in the same
    // way.
    f.addValue(0.1);
    fm.addValue(0.1);
    EXPECT_TRUE(matrixtest::sameElements(f, fm));
}

TEST(SwappingMatrix, FailuresReachTheCaller) {
    matrixtest::QuietDebug quiet;
    ZuSwappingFloatMMatrix m(2, 3);
    // Past the last element: the read fails, the write lengthens the file.
    EXPECT_THROW(m.getValue(2, 0), jsem::EndOfFile);
    // Element (2, 1) is number 7 and covers bytes 28 to 31, so the file grows from 24 to 32 bytes.
    m.setValue(2, 1, 4);
    EXPECT_EQ(bytesOf(m).size(), 32u);
    EXPECT_EQ(m.getValue(2, 1), 4);
    // Negative indices give negative file positions, here -3 * 4 = -12, and the failure is an
    // IOError rather than the EndOfFile of a read past the end.
    EXPECT_THROW(m.getValue(-1, 0), jsem::IOError);
    EXPECT_THROW(m.setValue(0, -1, 1), jsem::IOError);

    // A matrix made without a size has no file, which elements report as a null reference. The
    // refused makeMMatrix below must not leave one behind either.
    ZuSwappingHalfMMatrix h;
    EXPECT_THROW(h.getValue(0, 0), jsem::NullReference);
    EXPECT_THROW(h.setValue(0, 0, 1), jsem::NullReference);
    EXPECT_THROW(h.makeMMatrix(-1, 2), jsem::NegativeSize);
    EXPECT_FALSE(h.filePath());

    // No rows or no columns: an empty file, no failure.
    ZuSwappingFloatMMatrix empty(0, 5);
    EXPECT_EQ(bytesOf(empty), "");
    EXPECT_EQ(empty.toLineString(), "0 5");
}

TEST(SwappingMatrix, FilesGoWhenTheMatrixDropsThem) {
    std::string first, second;
    {
        ZuSwappingFloatMMatrix m(2, 2);
        first = m.filePath().value();
        // Making the matrix anew gives it a new file and deletes the old one at once, not when the
        // matrix goes.
        m.makeMMatrix(3, 3);
        second = m.filePath().value();
        EXPECT_NE(first, second);
        EXPECT_FALSE(std::filesystem::exists(first));
        // Nine floats of four bytes.
        EXPECT_EQ(std::filesystem::file_size(second), 36u);

        // A copy has a file of its own; the original keeps its file.
        m.setValue(2, 2, 7);
        auto copy = m.cloneAs<ZuSwappingFloatMMatrix>();
        EXPECT_NE(copy->filePath(), m.filePath());
        EXPECT_EQ(copy->getValue(2, 2), 7);
        const std::string copyPath = copy->filePath().value();
        copy.reset();
        EXPECT_FALSE(std::filesystem::exists(copyPath));
        EXPECT_EQ(m.getValue(2, 2), 7);

        m.clear();
        EXPECT_FALSE(std::filesystem::exists(second));
        EXPECT_EQ(m.isize(), 0);
        EXPECT_THROW(m.getValue(0, 0), jsem::NullReference);
        // Clearing a matrix that has already dropped its file must do nothing, and the matrix must
        // remain usable for makeMMatrix.
        m.clear();
        m.makeMMatrix(1, 1);
        second = m.filePath().value();
    }
    // This file belonged to m when the block ended, so its removal is the destructor's work.
    EXPECT_FALSE(std::filesystem::exists(second));
}

TEST(SwappingMatrix, BulkOperationsWriteWhatTheyReachedBeforeAFailure) {
    ZuSwappingFloatMMatrix m(2, 2);
    // Three values for four elements: the failure comes when the fourth is fetched, and the three
    // already taken are in the file.
    EXPECT_THROW(m.setValues(std::vector<double>{1, 2, 3}), jsem::IndexError);
    EXPECT_EQ(m.toLineString(), "2 2 1.0000 2.0000 3.0000 0.0000");

    auto lines = std::make_shared<jsem::StringPrintStream>();
    // The printer is shared by the whole program, so the old one is kept and put back before the
    // checks that follow.
    const auto saved = zupkg::fund::debug::ZuDebug::getPrinter();
    zupkg::fund::debug::ZuDebug::setPrinter(lines);
    ZuSwappingHalfMMatrix h(2, 2);
    EXPECT_THROW(h.setValues(std::vector<double>{1, 2, 1e9, 4}),
                 zupkg::fund::half::ZuHalfOverUnderFlowException);
    zupkg::fund::debug::ZuDebug::setPrinter(saved);
    // 1 and 2 as 3c00 and 4000, then two untouched zero elements; the 4 after the refused value
    // was not reached.
    EXPECT_EQ(toHex(bytesOf(h)), "3c00400000000000");
    // One debug line per element coded, the refused one included, as element by element.
    EXPECT_EQ(lines->text(), "ZuHalf:exponent = 15\nZuHalf:exponent = 16\nZuHalf:exponent = 44\n");
}

TEST(SwappingMatrix, AnUnknownReaderOfTheRowBeingWrittenSeesEachWrite) {
    matrixtest::QuietDebug quiet;
    auto disk = std::make_shared<ZuSwappingFloatMMatrix>(3, 4);
    auto memory = std::make_shared<ZuMMatrixFImpl>(3, 4);
    matrixtest::fillSample(*disk, 5);
    matrixtest::fillSample(*memory, 5);
    // Each matrix is both target and source here. The in-memory kind goes through the same steps
    // and serves as the reference.
    disk->add(LeftNeighbour(disk));
    memory->add(LeftNeighbour(memory));
    EXPECT_TRUE(matrixtest::sameElements(*disk, *memory));
    // Element by element, column 1 takes column 0, column 2 takes the new column 1, and so on, so
    // column 0 spreads along the row. Fetching the whole row first would merely shift it.
    disk->setValues(LeftNeighbour(disk));
    memory->setValues(LeftNeighbour(memory));
    EXPECT_TRUE(matrixtest::sameElements(*disk, *memory));
}

TEST(SwappingMatrix, AFileThatCannotBeMadeLeavesTheMatrixAsItWas) {
    ZuSwappingFloatMMatrix m(1, 2, {3, 4});
    const std::string path = m.filePath().value();
    const char* saved = std::getenv("TMPDIR");
    // The text is copied because the pointer from getenv may not survive the setenv that follows.
    const std::string savedValue = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", "/nonexistent-folder-for-matrix-files", 1);
    // The new file has to be made before the old one is given up; otherwise this failure would
    // leave the matrix with neither its path nor its elements.
    EXPECT_THROW(m.makeMMatrix(5, 5), jsem::IOError);
    // The variable belongs to the whole process, so it goes back before the checks, and is removed
    // again if it was not set at first.
    if (saved != nullptr)
        ::setenv("TMPDIR", savedValue.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    EXPECT_EQ(m.filePath(), path);
    EXPECT_EQ(m.toLineString(), "1 2 3.0000 4.0000");
}

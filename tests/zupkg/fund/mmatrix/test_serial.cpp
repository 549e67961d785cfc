// The matrices' serial forms: each kind's fields come back as they were.
#include <gtest/gtest.h>

#include "MatrixTestSupport.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "jsem/Serial.hpp"
#include "zupkg/fund/mmatrix/ZuDiagonalMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixSF.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrix1Impl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixHImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuSwappingFloatMMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuTransposedMMatrix.hpp"

using namespace zupkg::fund::mmatrix;

namespace {
// One writer takes the whole list, so an object reached twice, such as a matrix and a view of it,
// is written within a single stream.
std::string serialOf(const std::vector<jsem::ObjectRef>& values) {
    auto bytes = std::make_unique<jsem::MemoryOutputStream>();
    // The stream is moved into out on the next line, so this plain pointer is the way back to its
    // bytes; it stays valid as long as out lives, which covers the return.
    jsem::MemoryOutputStream* raw = bytes.get();
    jsem::DataOutputStream out(std::move(bytes));
    jsem::SerialWriter writer(out);
    writer.begin();
    for (const auto& v : values)
        writer.writeValue(v);
    out.flush();
    return raw->bytes();
}

// The caller must know how many values were written, because count alone ends the loop; asking for
// more runs into the end of the data.
std::vector<jsem::ObjectRef> valuesOf(const std::string& bytes, size_t count) {
    ZuAbstMMatrix::registerSerialTypes();
    jsem::DataInputStream in(std::make_unique<jsem::MemoryInputStream>(bytes));
    jsem::SerialReader reader(in);
    reader.begin();
    std::vector<jsem::ObjectRef> out;
    for (size_t k = 0; k < count; ++k)
        out.push_back(reader.readValue());
    return out;
}
} // namespace

TEST(Serial, EachKindComesBackWithItsFields) {
    matrixtest::QuietDebug quiet;
    auto unrounded = std::make_shared<ZuMMatrixImpl>(2, 2);
    // 0.1 has no exact float form, so reading exactly 0.1 back below shows that the elements
    // travel as full doubles.
    unrounded->fillValue(0.1);
    auto half = std::make_shared<ZuMVectorHImpl>(std::vector<double>{1.5, -2, 0});
    auto bits = std::make_shared<ZuMMatrix1Impl>(2, 16);
    bits->setValue(1, 15, 1);
    auto diagonal = std::make_shared<ZuDiagonalMatrix>(2, 2, std::vector<double>{0.1, 0, 0, 3});
    auto sparse = std::make_shared<ZuLargeSparseMMatrixSF>(2, 4);
    sparse->setValue(1, 3, 2);
    sparse->setValue(1, 0, 1);
    auto view = std::make_shared<ZuTransposedMMatrix>(unrounded);
    // The view wraps unrounded, which is also the first value; the identity check at the end needs
    // both in this one list.
    const std::vector<jsem::ObjectRef> values = {unrounded, half, bits, diagonal, sparse, view};
    const auto back = valuesOf(serialOf(values), values.size());
    for (size_t k = 0; k < values.size(); ++k) {
        EXPECT_EQ(back[k]->className(), values[k]->className());
        EXPECT_TRUE(matrixtest::sameElements(dynamic_cast<const ZuConstMMatrix&>(*back[k]),
                                             dynamic_cast<const ZuConstMMatrix&>(*values[k])))
            << values[k]->className();
    }
    EXPECT_EQ(dynamic_cast<const ZuMMatrixImpl&>(*back[0]).getValue(0, 0), 0.1);
    // A set bit 15 reads as -128, the signed byte with just its top bit set, and not as the 1 that
    // was stored.
    EXPECT_EQ(dynamic_cast<const ZuMMatrix1Impl&>(*back[2]).getValue(1, 15), -128);
    // getValue gives 0.0 for an undefined element, so the text, with its U marks, is what tells
    // undefined elements from stored zeros.
    EXPECT_EQ(back[4]->toString(), "2 4\nU U U U\n1.0000 U U 2.0000");
    // The view and the matrix it wraps stay one matrix.
    EXPECT_EQ(dynamic_cast<const ZuTransposedMMatrix&>(*back[5]).mtx.get(),
              dynamic_cast<const ZuMMatrix*>(back[0].get()));
}

TEST(Serial, FileHandlesAndDamagedStreamsAreRefused) {
    EXPECT_THROW(serialOf({std::make_shared<ZuSwappingFloatMMatrix>(1, 1)}), jsem::InvalidArgument);
    const std::string bytes = serialOf({std::make_shared<ZuMMatrixImpl>(3, 3)});
    // Four bytes less cuts the last eight-byte double in half.
    EXPECT_THROW(valuesOf(bytes.substr(0, bytes.size() - 4), 1), jsem::EndOfFile);
    // A length claiming far more than follows ends when the data does.
    std::string claim = bytes.substr(0, bytes.size() - 72);
    // Without the nine doubles (9 x 8 = 72 bytes) the stream ends in the four-byte array length,
    // high byte first. Setting that byte to 0x7f turns 9 into 0x7f000009, over two thousand
    // million elements with no data behind them.
    claim[claim.size() - 4] = 0x7f;
    EXPECT_THROW(valuesOf(claim, 1), jsem::IOError);
}

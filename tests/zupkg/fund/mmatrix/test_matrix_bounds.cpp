// Matrix files whose sizes claim storage that their elements do not back:
// every kind refuses them before it makes any storage.
#include <gtest/gtest.h>

#include <functional>

#include "jsem/DataStream.hpp"
#include "jsem/Failure.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/BoundedChild.hpp"
#include "zupkg/fund/mmatrix/ZuDiagonalMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixSF.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"

using namespace zupkg::fund::mmatrix;

namespace {

std::string be32(int32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The kind's outcome for the bytes: "ok RxC" or the failure's kind.
template <class M> std::string readAs(const std::string& bytes) {
    M m;
    jsem::DataInputStream in(std::make_unique<jsem::MemoryInputStream>(bytes));
    try {
        m.read(in);
    } catch (const jsem::Failure& f) {
        return f.typeName();
    }
    return "ok " + std::to_string(m.isize()) + "x" + std::to_string(m.jsize());
}

struct Case {
    const char* name;
    std::string bytes;
    const char* dense;
    const char* sparse;
    const char* diagonal;
};

} // namespace

TEST(MatrixFileBounds, StorageFollowsTheElementsAFileHolds) {
    const Case cases[] = {
        // 8 bytes: a row count with no columns.
        {"ManyRowsNoColumns", be32(0x7fffffff) + be32(0), "ok 2147483647x0",
         "zupkg.fund.mmatrix.ZuMMatrixException", "zupkg.fund.mmatrix.ZuMMatrixException"},
        {"ManyColumnsNoRows", be32(0) + be32(0x7fffffff), "ok 0x2147483647", "ok 0x2147483647", "ok 0x0"},
        // A few rows without columns are still a matrix (a diagonal one is square).
        {"FewRowsNoColumns", be32(3) + be32(0), "ok 3x0", "ok 3x0", "ok 3x3"},
        {"ElementsMissing", be32(2) + be32(2) + std::string(8, '\0'), "jsem.EndOfFile", "jsem.EndOfFile",
         "zupkg.fund.debug.ZuExceptionWrapper"},
    };
    for (const Case& c : cases) {
        long resident = 0;
        const std::string got = testsupport::inBoundedChild(
            [&] {
                return readAs<ZuMMatrixImpl>(c.bytes) + "|" + readAs<ZuLargeSparseMMatrixSF>(c.bytes) + "|" +
                       readAs<ZuDiagonalMatrix>(c.bytes);
            },
            uint64_t{2} << 30, &resident);
        EXPECT_EQ(got, std::string(c.dense) + "|" + c.sparse + "|" + c.diagonal) << c.name;
        EXPECT_LT(resident, 256) << c.name << " took " << resident << " MiB";
    }
}

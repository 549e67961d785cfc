// The matrix package's failure type.
#include <gtest/gtest.h>

#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"

TEST(ZuMMatrixException, IsADeclaredFailure) {
    zupkg::fund::mmatrix::ZuMMatrixException e("行列のサイズが不正です．");
    EXPECT_EQ(e.toString(), "zupkg.fund.mmatrix.ZuMMatrixException: 行列のサイズが不正です．");
    // raise() throws something a ZuException handler catches, so callers need not name the matrix
    // package's own type.
    EXPECT_THROW(e.raise(), zupkg::fund::debug::ZuException);
}

// The numerical helpers' failure type.
#include <gtest/gtest.h>

#include "zupkg/tk/Stdlib/ZuMathException.hpp"

// Checks that the exception puts its dotted class name before the message and raises as a
// ZuException.
TEST(ZuMathException, IsADeclaredFailure) {
    zupkg::tk::Stdlib::ZuMathException e("singular");
    EXPECT_EQ(e.toString(), "zupkg.tk.Stdlib.ZuMathException: singular");
    EXPECT_THROW(e.raise(), zupkg::fund::debug::ZuException);
}

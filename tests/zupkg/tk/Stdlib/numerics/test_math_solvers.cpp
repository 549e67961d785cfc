// The small equation solvers: 2 x 2, quadratic, Gauss-Seidel on augmented
// rows and on vectors, 3 x 3 by cofactors, and the hyperbola crossing.
#include <gtest/gtest.h>

#include <memory>

#include "jsem/Failure.hpp"
#include "jsem/PrintStream.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixException.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/tk/Stdlib/ZuMath.hpp"
#include "zupkg/tk/Stdlib/ZuMathException.hpp"

using zupkg::fund::debug::ZuDebug;
using zupkg::fund::mmatrix::ZuMMatrixException;
using zupkg::fund::mmatrix::ZuMMatrixImpl;
using zupkg::fund::mmatrix::ZuMVectorImpl;
using zupkg::tk::Stdlib::ZuMath;
using zupkg::tk::Stdlib::ZuMathException;
using Array = std::vector<double>;

// Exercises the small equation solvers on systems whose answers can be worked by hand. The direct
// solvers answer through the pointer they return: the caller's own output when a solution was
// stored, null when there is none. Gauss-Seidel on augmented rows throws for a singular system
// instead. Wrongly sized arguments end in an exception in each family. The vector form of
// Gauss-Seidel also reports its progress through the process-wide ZuDebug printer, so that test
// swaps the printer and puts it back.
TEST(ZuMathSolvers, TwoByTwo) {
    Array out(2);
    EXPECT_EQ(ZuMath::calSimultaneousEquation(1, 1, 2, 1, -1, 0, out), &out);
    EXPECT_EQ(out, (Array{1, 1}));
    // The determinant is 1*4 - 2*2 = 0, so there is no unique solution and null comes back.
    EXPECT_EQ(ZuMath::calSimultaneousEquation(1, 2, 3, 2, 4, 5, out), nullptr);
    Array one(1);
    EXPECT_THROW(ZuMath::calSimultaneousEquation(1, 1, 2, 1, -1, 0, one), jsem::IndexError);
}

TEST(ZuMathSolvers, Quadratic) {
    Array one(1), two(2);
    // The returned pointer tells the caller which array was filled. Here the discriminant is 9 - 8
    // = 1, so both roots go into two, the smaller first.
    EXPECT_EQ(ZuMath::getRealSolutionsOfQuadraticEquation(1, -3, 2, 1e-10, one, two), &two);
    EXPECT_EQ(two, (Array{1, 2}));
    // The discriminant is 4 - 4 = 0: the double root -1 is stored once, in the one-element array.
    EXPECT_EQ(ZuMath::getRealSolutionsOfQuadraticEquation(1, 2, 1, 1e-10, one, two), &one);
    EXPECT_EQ(one[0], -1.0);
    EXPECT_EQ(ZuMath::getRealSolutionsOfQuadraticEquation(1, 0, 1, 1e-10, one, two), nullptr);
    // With a zero leading coefficient the equation is solved as the linear 2x - 4 = 0.
    EXPECT_EQ(ZuMath::getRealSolutionsOfQuadraticEquation(0, 2, -4, 1e-10, one, two), &one);
    EXPECT_EQ(one[0], 2.0);
    // Without any x term nothing can be solved, so the answer is null as for complex roots.
    EXPECT_EQ(ZuMath::getRealSolutionsOfQuadraticEquation(0, 0, 5, 1e-10, one, two), nullptr);
    // Both arrays must have their exact size, even the one this equation would not fill.
    Array wrong(2);
    EXPECT_THROW(ZuMath::getRealSolutionsOfQuadraticEquation(1, -3, 2, 1e-10, wrong, two), ZuMathException);
    EXPECT_THROW(ZuMath::getRealSolutionsOfQuadraticEquation(1, -3, 2, 1e-10, one, one), ZuMathException);

    // x y = 2 along the line (t, t): t = ±√2.
    EXPECT_EQ(ZuMath::intersectionBtwnLineAndHyperbola(0, 0, 9, 1, 1, 9, 2, 1e-10, one, two), &two);
    EXPECT_DOUBLE_EQ(two[0], -std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(two[1], std::sqrt(2.0));
}

TEST(ZuMathSolvers, GaussSeidelOnAugmentedRows) {
    // The first row has a zero on the diagonal, so the rows must be exchanged before any division
    // by it.
    std::vector<Array> a{{0, 1, 1}, {1, 0, 2}};
    Array x{0, 0};
    // Zero sweeps still reorder the caller's rows in place, but leave x as it was.
    ZuMath::gaussSeidel(a, 0, x);
    EXPECT_EQ(a, (std::vector<Array>{{1, 0, 2}, {0, 1, 1}}));
    EXPECT_EQ(x, (Array{0, 0}));
    // The off-diagonal entries are zero, so a single sweep already gives the exact answer.
    ZuMath::gaussSeidel(a, 1, x);
    EXPECT_EQ(x, (Array{2, 1}));

    // The second column is zero in both rows, so no exchange can supply a diagonal element for it.
    std::vector<Array> singular{{1, 0, 3}, {2, 0, 6}};
    EXPECT_THROW(ZuMath::gaussSeidel(singular, 5, x), ZuMathException);
    std::vector<Array> fewRows{{1, 2}};
    EXPECT_THROW(ZuMath::gaussSeidel(fewRows, 5, x), jsem::IndexError);
    // Two unknowns need three columns; these rows lack the right-hand side.
    std::vector<Array> shortRows{{1, 0}, {0, 1}};
    EXPECT_THROW(ZuMath::gaussSeidel(shortRows, 1, x), jsem::IndexError);
}

TEST(ZuMathSolvers, ThreeByThree) {
    ZuMMatrixImpl identity(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    ZuMVectorImpl b(3);
    b.setValue(0, 0.1);
    b.setValue(1, 2);
    b.setValue(2, -3);
    const auto x = ZuMath::solve3x3LinerEquation(identity, b);
    ASSERT_TRUE(x);
    // 0.1 comes back rounded to float, so it must be compared with 0.1f; -3 is exact in either
    // precision.
    EXPECT_EQ(x->getValue(0), static_cast<double>(0.1f));
    EXPECT_EQ(x->getValue(2), -3.0);

    // The rows read 2x = 2, 4y = 8 and x + z = 3, which gives (1, 2, 2).
    ZuMMatrixImpl a(3, 3, {2, 0, 0, 0, 4, 0, 1, 0, 1});
    ZuMVectorImpl rhs(3, {2, 8, 3});
    ZuMVectorImpl result(3);
    ZuMMatrixImpl work(3, 3);
    EXPECT_EQ(ZuMath::solve3x3LinerEquation(a, rhs, 1e-10, result, work), &result);
    EXPECT_EQ(result.getValues(), (Array{1, 2, 2}));
    // The work matrix is left holding the inverse: cofactor 4 over determinant 8 is 0.5.
    EXPECT_EQ(work.getValue(0, 0), 0.5);

    ZuMMatrixImpl singular(3, 3, {1, 2, 3, 2, 4, 6, 0, 0, 1});
    EXPECT_EQ(ZuMath::solve3x3LinerEquation(singular, rhs), nullptr);
    // The system solved above has determinant 8; with a threshold of 1e3 it is turned down as
    // singular.
    EXPECT_EQ(ZuMath::solve3x3LinerEquation(a, rhs, 1e3, result, work), nullptr);
    ZuMVectorImpl four(4);
    EXPECT_THROW(ZuMath::solve3x3LinerEquation(a, four), ZuMMatrixException);
}

TEST(ZuMathSolvers, GaussSeidelOnVectors) {
    auto sink = std::make_shared<jsem::StringPrintStream>();
    // The printer is shared by the whole process, so it is saved here and restored after the
    // solver has run.
    const ZuDebug::Printer saved = ZuDebug::getPrinter();
    ZuDebug::setPrinter(sink);
    ZuMMatrixImpl identity(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1});
    ZuMVectorImpl x(3);
    ZuMVectorImpl b(3, {1, 2, 3});
    const auto r = ZuMath::solveLinerEquationByGaussSeidel(identity, x, b);
    ZuDebug::setPrinter(saved);
    EXPECT_EQ(r->getValues(), (Array{1, 2, 3}));
    // The diff is the squared distance moved in the step: from the zero vector to (1, 2, 3) it is
    // 1 + 4 + 9 = 14.
    EXPECT_EQ(sink->text(), "k,diff = 0,14.0" + ZuDebug::LSEP);

    ZuMMatrixImpl a(2, 2, {4, 1, 1, 3});
    ZuMVectorImpl rhs(2, {1, 2});
    ZuMVectorImpl start(2);
    ZuMVectorImpl out(2);
    // The solver must also run with no printer set.
    ZuDebug::setPrinter(nullptr);
    ZuMath::solveLinerEquationByGaussSeidel(a, start, rhs, 50, 1e-7, out);
    ZuDebug::setPrinter(saved);
    // For 4x + y = 1 and x + 3y = 2 the determinant is 11, so x = (3 - 2)/11 and y = (8 - 1)/11.
    EXPECT_NEAR(out.getValue(0), 1.0 / 11, 1e-6);
    EXPECT_NEAR(out.getValue(1), 7.0 / 11, 1e-6);
    ZuMVectorImpl untouched(2, {5, 6});
    // With no iterations allowed the start vector itself is the result, replacing what out held
    // before.
    ZuMath::solveLinerEquationByGaussSeidel(a, untouched, rhs, 0, 1e-7, out);
    EXPECT_EQ(out.getValues(), (Array{5, 6}));
}

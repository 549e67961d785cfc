// The typed loops of the bulk operations against the per-element path, on
// every kind and mix of kinds, and the blocked product against the plain
// triple loop.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include "MatrixTestSupport.hpp"
#include "jsem/DataStream.hpp"
#include "jsem/MemoryStream.hpp"
#include "support/StreamSupport.hpp"
#include "zupkg/fund/mmatrix/ZuDenseKernels.hpp"
#include "zupkg/fund/mmatrix/ZuLargeSparseMMatrixIF.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixFImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixHImpl.hpp"
#include "zupkg/fund/mmatrix/ZuMMatrixImpl.hpp"
#include "zupkg/fund/mmatrix/ZuSwappingFloatMMatrix.hpp"
#include "zupkg/fund/mmatrix/ZuTransposedMMatrix.hpp"

using namespace zupkg::fund::mmatrix;
using matrixtest::Kind;
using matrixtest::PerElement;
using matrixtest::sameElements;
using testsupport::fileOf;

namespace {
// A matrix of the kind filled from seed, and the same behind the per-element wrapper.
struct Pair {
    // Operations on typed run the matrix's own bulk code. Operations on slow go through the
    // wrapper and land in inner, so a test applies the same step to typed and slow and then
    // compares typed with inner.
    std::shared_ptr<ZuAbstMMatrix> typed;
    std::shared_ptr<ZuAbstMMatrix> inner;
    std::shared_ptr<PerElement> slow;
};
// The maker is called twice, so the two matrices share no storage, and one seed fills both, so
// they start with equal elements.
Pair pairOf(const Kind& k, int32_t rows, int32_t cols, uint32_t seed) {
    Pair p{k.make(rows, cols), k.make(rows, cols), nullptr};
    matrixtest::fillSample(*p.typed, seed);
    matrixtest::fillSample(*p.inner, seed);
    p.slow = std::make_shared<PerElement>(p.inner);
    return p;
}

// Every kind but the bit kind, whose jsize() counts bytes and so differs
// from its partners' (it has no typed loops either).
std::vector<Kind> sizedKinds() {
    std::vector<Kind> kinds;
    for (const Kind& k : matrixtest::allKinds())
        if (k.name != "ZuMMatrix1Impl") kinds.push_back(k);
    return kinds;
}

// Operand kinds: those, and a transposed view of a double and of a float matrix.
std::vector<Kind> operandKinds() {
    std::vector<Kind> kinds = sizedKinds();
    // The wrapped matrix is made j x i, so that the view itself has the i x j shape the caller
    // asked for.
    kinds.push_back({"transposed ZuMMatrixImpl", [](int32_t i, int32_t j) {
                         return std::make_shared<ZuTransposedMMatrix>(std::make_shared<ZuMMatrixImpl>(j, i));
                     }});
    kinds.push_back({"transposed ZuMMatrixFImpl", [](int32_t i, int32_t j) {
                         return std::make_shared<ZuTransposedMMatrix>(std::make_shared<ZuMMatrixFImpl>(j, i));
                     }});
    return kinds;
}
} // namespace

TEST(TypedLoops, OperationsOnOneMatrixMatchThePerElementPath) {
    matrixtest::QuietDebug quiet;
    struct Op {
        const char* name;
        std::function<void(ZuAbstMMatrix&)> apply;
    };
    // One value for each element of the 5 x 7 matrices used below.
    const std::vector<double> values(35, 0.75);
    const Op ops[] = {
        {"fillValue", [](ZuAbstMMatrix& m) { m.fillValue(-1.5); }},
        {"addValue", [](ZuAbstMMatrix& m) { m.addValue(0.5); }},
        {"subValue", [](ZuAbstMMatrix& m) { m.subValue(0.25); }},
        {"mulValue", [](ZuAbstMMatrix& m) { m.mulValue(3); }},
        {"divValue", [](ZuAbstMMatrix& m) { m.divValue(4); }},
        {"setValues(values)", [&](ZuAbstMMatrix& m) { m.setValues(values); }},
        {"add(itself)", [](ZuAbstMMatrix& m) { m.add(m); }},
        {"sub(itself)", [](ZuAbstMMatrix& m) { m.sub(m); }},
        {"read",
         [](ZuAbstMMatrix& m) {
             // The source is a double matrix whatever the kind under test, so reading also
             // converts to the target's element type.
             const ZuMMatrixImpl source(5, 7, std::vector<double>(35, 2.5));
             auto in = std::make_unique<jsem::MemoryInputStream>(fileOf(source));
             jsem::DataInputStream data(std::move(in));
             m.read(data);
         }},
    };
    // The bit kind can take part here because each operation works on one matrix alone, or on
    // values sized for it, with no partner whose jsize() would have to agree.
    for (const Kind& k : matrixtest::allKinds()) {
        for (const Op& op : ops) {
            // A fresh pair for each operation keeps one operation's rounding or failure out of the
            // next one's result.
            Pair p = pairOf(k, 5, 7, 11);
            op.apply(*p.typed);
            op.apply(*p.slow);
            EXPECT_TRUE(sameElements(*p.typed, *p.inner)) << k.name << " " << op.name;
        }
        // The reading side: file form, double and float arrays and the copy, each taken from typed
        // and from its per-element twin without changing either.
        Pair p = pairOf(k, 5, 7, 12);
        EXPECT_EQ(fileOf(*p.typed), fileOf(*p.slow)) << k.name;
        EXPECT_EQ(p.typed->getValues2d(), p.slow->getValues2d()) << k.name;
        EXPECT_EQ(p.typed->getValues2f(), p.slow->getValues2f()) << k.name;
        EXPECT_TRUE(sameElements(*p.typed->clone(), *p.inner)) << k.name;
    }
}

TEST(TypedLoops, OperationsOnTwoMatricesMatchThePerElementPathForEveryMix) {
    matrixtest::QuietDebug quiet;
    struct Op {
        const char* name;
        std::function<void(ZuAbstMMatrix&, const ZuConstMMatrix&)> apply;
    };
    const Op ops[] = {
        {"add", [](ZuAbstMMatrix& m, const ZuConstMMatrix& o) { m.add(o); }},
        {"sub", [](ZuAbstMMatrix& m, const ZuConstMMatrix& o) { m.sub(o); }},
        {"setValues", [](ZuAbstMMatrix& m, const ZuConstMMatrix& o) { m.setValues(o); }},
    };
    // Targets come from the sized kinds and operands from the wider list with the transposed
    // views, so each typed target also meets a source whose elements do not lie row by row.
    for (const Kind& k : sizedKinds()) {
        for (const Kind& ok : operandKinds()) {
            for (const Op& op : ops) {
                Pair p = pairOf(k, 4, 6, 21);
                // Another seed than the target's, so that mixing up target and operand shows in
                // the result.
                Pair o = pairOf(ok, 4, 6, 22);
                op.apply(*p.typed, *o.typed);
                // Both the target and the operand are wrapped here, which keeps typed loops out of
                // the reference on either side.
                op.apply(*p.slow, *o.slow);
                EXPECT_TRUE(sameElements(*p.typed, *p.inner)) << k.name << " " << op.name << " " << ok.name;
            }
        }
    }
}

TEST(TypedLoops, OperationsWithAViewOfThemselvesReadWhatTheyWrote) {
    matrixtest::QuietDebug quiet;
    for (const Kind& k : sizedKinds()) {
        // The matrix is square so that it and its own transposed view have the same shape.
        Pair p = pairOf(k, 6, 6, 51);
        ZuTransposedMMatrix typedView(p.typed), slowView(p.inner);
        // The view reads elements this very loop has changed. With 2 at (0, 1) and 3 at (1, 0),
        // the first becomes 2 + 3 = 5 and the second then 3 + 5 = 8; working from a saved copy
        // would give 5 for both.
        p.typed->add(typedView);
        p.slow->add(slowView);
        // Copying from the view gives (0, 1) the value of (1, 0), and by the time (1, 0) is
        // reached its partner already equals it, so the lower triangle ends up on both sides.
        p.typed->setValues(typedView);
        p.slow->setValues(slowView);
        EXPECT_TRUE(sameElements(*p.typed, *p.inner)) << k.name;
    }
}

TEST(TypedLoops, ProductsMatchThePerElementPathForEveryMix) {
    matrixtest::QuietDebug quiet;
    // Small products run the plain loop; 40 x 37 x 45 runs the blocked one with edge tiles.
    struct Shape {
        int32_t m, k, n;
    };
    const Shape shapes[] = {{3, 4, 5}, {40, 37, 45}};
    for (const Shape& s : shapes) {
        for (const Kind& ak : operandKinds()) {
            for (const Kind& bk : operandKinds()) {
                // Disk-backed operands take a file read per term of the per-element product: small shapes
                // only.
                const bool onDisk = ak.name.find("Swapping") != std::string::npos ||
                                    bk.name.find("Swapping") != std::string::npos;
                // The output kind is not looked at, so the large shape still runs with disk-backed
                // outputs.
                if (onDisk && s.m > 10) continue;
                for (const Kind& ok : sizedKinds()) {
                    // The shapes chain as m x k times k x n into m x n, with a seed of its own for
                    // each matrix.
                    Pair a = pairOf(ak, s.m, s.k, 31);
                    Pair b = pairOf(bk, s.k, s.n, 32);
                    // The output starts out filled, not zero, so a product that added to the old
                    // content or missed an edge element would differ from the reference.
                    Pair out = pairOf(ok, s.m, s.n, 33);
                    // mulConst takes its output as a ZuOperativeMMatrix, while the pair holds a
                    // ZuAbstMMatrix. The reference cast throws if a kind does not have that type,
                    // so such a kind cannot slip by unnoticed.
                    a.typed->mulConst(*b.typed, dynamic_cast<ZuOperativeMMatrix&>(*out.typed));
                    a.slow->mulConst(*b.slow, *out.slow);
                    EXPECT_TRUE(sameElements(*out.typed, *out.inner))
                        << s.m << "x" << s.k << "x" << s.n << " " << ak.name << " x " << bk.name << " into "
                        << ok.name;
                }
            }
        }
    }
}

TEST(TypedLoops, ProductsIntoAnOperandReadItAsTheyWrite) {
    // Out shares its elements with an operand: the product reads what it has
    // already written, as the per-element loop does.
    Pair a = pairOf(matrixtest::typedKinds()[0], 40, 40, 41);
    // Both operands and the output are one matrix. For rows {1, 2} and {3, 4}, the first element
    // becomes 1 * 1 + 2 * 3 = 7, and the next uses that 7: 7 * 2 + 2 * 4 = 22 instead of 10. A
    // blocked loop that copies its operands first would give 10.
    a.typed->mulConst(*a.typed, *a.typed);
    a.slow->mulConst(*a.slow, *a.slow);
    EXPECT_TRUE(sameElements(*a.typed, *a.inner));

    auto m = std::make_shared<ZuMMatrixImpl>(40, 40);
    auto n = std::make_shared<ZuMMatrixImpl>(40, 40);
    // One seed for both, so n can go through the per-element loop as the reference for m.
    matrixtest::fillSample(*m, 42);
    matrixtest::fillSample(*n, 42);
    // The output is the transpose of the left operand: writing (i, j) of the view changes (j, i)
    // of m, which later rows of the product read.
    ZuTransposedMMatrix view(m);
    // The right operand is a separate copy, so the sharing under test is between the left operand
    // and the output alone. It stays unchanged and can serve both runs.
    const ZuMMatrixImpl b(*m);
    m->mulConst(b, view);
    PerElement slowView(std::make_shared<ZuTransposedMMatrix>(n));
    PerElement slowN(n);
    slowN.mulConst(b, slowView);
    EXPECT_TRUE(sameElements(*m, *n));
}

TEST(TypedLoops, TheBlockedProductSumsEachElementInOrder) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Shape {
        int32_t m, k, n;
    };
    // Edge tiles, several blocks of terms (over 256), of rows (over 96) and of columns (over 1200).
    const Shape shapes[] = {{1, 1, 1},     {3, 0, 4},    {33, 33, 33}, {97, 61, 53}, {300, 200, 1},
                            {2, 300, 400}, {9, 300, 14}, {200, 7, 31}, {8, 5, 1250}};
    for (const Shape& s : shapes) {
        // Magnitudes from 2^-20 to 2^16, so that another order of the terms rounds otherwise.
        std::vector<double> a(static_cast<size_t>(s.m) * s.k), b(static_cast<size_t>(s.k) * s.n);
        for (int32_t i = 0; i < s.m; ++i)
            for (int32_t k = 0; k < s.k; ++k)
                a[static_cast<size_t>(i) * s.k + k] =
                    std::ldexp(1.0 + (i * 7 + k) % 13, (k % 5) * 9 - 20) / 3;
        for (int32_t k = 0; k < s.k; ++k)
            for (int32_t j = 0; j < s.n; ++j)
                b[static_cast<size_t>(k) * s.n + j] = ((k * 3 + j) % 11 - 5) / 7.0;
        if (s.m > 2 && s.k > 2) {
            a[1 * s.k + 1] = -0.0;
            // The infinity meets a zero of b in row 2, first at column 10, where (2 * 3 + 10) % 11
            // - 5 = 0. The sum there is NaN, so a kernel that skipped zero factors would be
            // caught.
            a[2 * s.k + 2] = inf;
        }
        // b also seen through transposed strides: bt holds its transpose.
        std::vector<double> bt(b.size());
        for (int32_t k = 0; k < s.k; ++k)
            for (int32_t j = 0; j < s.n; ++j)
                bt[static_cast<size_t>(j) * s.k + k] = b[static_cast<size_t>(k) * s.n + j];
        // The 99.0 must vanish everywhere. In the 3 x 0 x 4 case there are no terms at all, and
        // the product still has to write 0.0 into each element.
        std::vector<double> c(static_cast<size_t>(s.m) * s.n, 99.0), ct(c.size(), 99.0);
        // Each operand is followed by two steps, from row to row and from column to column: s.k
        // and 1 for a, s.n and 1 for b.
        ZuDenseKernels::product(a.data(), s.k, 1, b.data(), s.n, 1, c.data(), s.m, s.n, s.k);
        // In bt, element (k, j) of b lies at j * s.k + k, so the row step is 1 and the column step
        // s.k. The product must be the same as from b itself.
        ZuDenseKernels::product(a.data(), s.k, 1, bt.data(), 1, s.k, ct.data(), s.m, s.n, s.k);
        for (int32_t i = 0; i < s.m; ++i) {
            for (int32_t j = 0; j < s.n; ++j) {
                // The reference starts from 0.0 and adds the terms with k rising. Floating-point
                // addition depends on the order, so a kernel may split the work into blocks but
                // must add each element's terms in this sequence.
                double sum = 0.0;
                for (int32_t k = 0; k < s.k; ++k)
                    sum = sum + b[static_cast<size_t>(k) * s.n + j] * a[static_cast<size_t>(i) * s.k + k];
                // Bits are compared instead of values so that 0.0 and -0.0 count as different. Any
                // NaN matches any other, since sign and payload are not fixed.
                for (const double got :
                     {c[static_cast<size_t>(i) * s.n + j], ct[static_cast<size_t>(i) * s.n + j]})
                    ASSERT_TRUE(matrixtest::bitsOf(got) == matrixtest::bitsOf(sum) ||
                                (std::isnan(got) && std::isnan(sum)))
                        << s.m << "x" << s.k << "x" << s.n << " at (" << i << ", " << j << ")";
            }
        }
    }
}

// Every kernel this processor runs, forced in turn, against the plain triple
// loop: rows and columns over a run of sizes that leaves every remainder of
// every kernel's tile, terms over one and several blocks, blocks of rows and
// of columns, and operands seen row by row and through transposed strides.
// Random mantissas over a wide range of magnitudes make any other order of
// the terms, or a fused multiply-add, round otherwise.
TEST(TypedLoops, EveryProductKernelGivesThePlainLoopsBits) {
    struct Shape {
        int32_t m, k, n;
    };
    std::vector<Shape> shapes;
    // 24 successive row counts, so each remainder occurs for any tile height up to 24; the 300
    // terms run past one block of 256.
    for (int32_t m = 30; m < 54; ++m)
        shapes.push_back({m, 300, 41});
    // The same run of sizes for the columns, with 37 rows and 129 terms, which stay within one
    // block.
    for (int32_t n = 30; n < 54; ++n)
        shapes.push_back({37, 129, n});
    // These reach the larger limits: 203 rows span three blocks of 96, and 2430 columns span two
    // full blocks of 1200 and 30 more. The last shape has a single term per element.
    for (const Shape& s : {Shape{49, 40, 49}, Shape{203, 70, 60}, Shape{13, 35, 2430}, Shape{40, 1, 2000}})
        shapes.push_back(s);

    // The fixed seed repeats the same generator sequence in each run, so a mismatch can be
    // reproduced.
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    const auto randomValues = [&](size_t count) {
        std::vector<double> v(count);
        // A factor between -1 and 1 scaled by 2^-30 to 2^30. The inputs stay finite, so no NaN
        // arises and the check below can ask for equal bits outright.
        for (double& x : v)
            x = std::ldexp(unit(rng), exponent(rng));
        return v;
    };
    // Element (i, j) moves from i * cols + j to j * rows + i; the strided calls below rely on this
    // layout for their steps.
    const auto transposed = [](const std::vector<double>& v, int32_t rows, int32_t cols) {
        std::vector<double> t(v.size());
        for (int32_t i = 0; i < rows; ++i)
            for (int32_t j = 0; j < cols; ++j)
                t[static_cast<size_t>(j) * rows + i] = v[static_cast<size_t>(i) * cols + j];
        return t;
    };

    // The list depends on the processor, so a run covers the kernels available on it. The portable
    // one must come first, which also shows that the list is not empty.
    const auto kernels = ZuDenseKernels::productKernels();
    ASSERT_EQ(kernels.front(), ZuDenseKernels::ProductKernel::Portable);
    for (const Shape& s : shapes) {
        const std::vector<double> a = randomValues(static_cast<size_t>(s.m) * s.k);
        const std::vector<double> b = randomValues(static_cast<size_t>(s.k) * s.n);
        const std::vector<double> at = transposed(a, s.m, s.k), bt = transposed(b, s.k, s.n);
        std::vector<double> expected(static_cast<size_t>(s.m) * s.n);
        for (int32_t i = 0; i < s.m; ++i)
            for (int32_t j = 0; j < s.n; ++j) {
                // A plain sum with a separate multiplication and addition for each term, k rising.
                // A fused multiply-add would round once instead of twice and could change the last
                // bit.
                double sum = 0.0;
                for (int32_t k = 0; k < s.k; ++k)
                    sum = sum + a[static_cast<size_t>(i) * s.k + k] * b[static_cast<size_t>(k) * s.n + j];
                expected[static_cast<size_t>(i) * s.n + j] = sum;
            }
        for (const auto kernel : kernels) {
            // The strided pass reads the transposed copies with the steps swapped: 1 and s.m for
            // at, 1 and s.k for bt. The expected bits are the same, as the operands stand for the
            // same matrices.
            for (const bool strided : {false, true}) {
                std::vector<double> c(expected.size(), 99.0);
                if (strided)
                    ZuDenseKernels::product(at.data(), 1, s.m, bt.data(), 1, s.k, c.data(), s.m, s.n, s.k,
                                            kernel);
                else
                    ZuDenseKernels::product(a.data(), s.k, 1, b.data(), s.n, 1, c.data(), s.m, s.n, s.k,
                                            kernel);
                // The position in the flat result gives back the element: row p / n, column p % n.
                // The first mismatch ends the test, so the message names the kernel, the layout
                // and the place once.
                for (size_t p = 0; p < c.size(); ++p)
                    ASSERT_EQ(matrixtest::bitsOf(c[p]), matrixtest::bitsOf(expected[p]))
                        << ZuDenseKernels::nameOf(kernel) << (strided ? " strided " : " ") << s.m << "x"
                        << s.k << "x" << s.n << " at (" << p / s.n << ", " << p % s.n << ")";
            }
        }
    }
}

// The native labelling bridge: the converters (which need no library), the
// entry through a stand-in library of ours, and a missing library, which
// fails the labelling only (checked in a child started without the
// library's folder on its search path).
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "support/TestSupport.hpp"
#include "zupkg/fund/parl/ZuParl.hpp"
#include "zupkg/fund/pixels/ZuMemoryPixelBufferm.hpp"
#include "zupkg/tk/ParlLib/ZuParlLib.hpp"

using zupkg::fund::pixels::ZuMemoryPixelBufferm;
using zupkg::tk::ParlLib::ZuParlLib;
using Depth = zupkg::fund::voxels::ZuConstVoxels::Depth;

namespace {

// The variable marks the child process by its presence, since the tests only check that getenv
// finds it. MissingLibraryFailsLabelingOnly sets it when it starts this same binary again and
// branches on it, which also keeps the child from starting a child of its own.
const char* const kMissingMarker = "ZU_PARL_TEST_WITHOUT_LIBRARY";

// Called from the Converters test and again from the child, so the same expectations hold with and
// without the library's folder on the search path.
void convertersWork() {
    // 0 stays 0 and the other values, -5 included, become 255. Comparing addresses shows that the
    // conversion works in place and returns its own argument.
    std::vector<int16_t> v{0, 1, -5, 255};
    EXPECT_EQ(&ZuParlLib::binary(v), &v);
    EXPECT_EQ(v, (std::vector<int16_t>{0, 255, 255, 255}));

    // A pixel lands at y * 3 + x, so (2, 1) goes to index 5 and (0, 1) to index 3. Narrowing keeps
    // the low 16 bits: 70000 - 65536 = 4464.
    ZuMemoryPixelBufferm p(3, 2, Depth::BP32);
    p.setValue(2, 1, 70000);
    p.setValue(0, 1, -2);
    auto shorts = ZuParlLib::toShortArray(p);
    EXPECT_EQ(shorts, (std::vector<int16_t>{0, 0, 0, -2, 0, 4464}));

    zupkg::fund::parl::ZuParl empty;
    EXPECT_TRUE(ZuParlLib::toShortArray(empty).empty());
}

} // namespace

TEST(ParlLib, Converters) {
    convertersWork();
}

TEST(ParlLib, ToPixelsAndBack) {
    ZuMemoryPixelBufferm p(3, 2, Depth::BP16);
    // Index 3 of the array is the first pixel of the second row, (0, 1), and index 5 is (2, 1).
    // Negative values must come back with their sign.
    ZuParlLib::toPixels(std::vector<int16_t>{1, 2, 3, -4, 5, -6}, p);
    EXPECT_EQ(p.getValue(0, 1), -4);
    EXPECT_EQ(p.getValue(2, 1), -6);
    ZuMemoryPixelBufferm q(3, 2, Depth::BP32);
    ZuParlLib::toPixels(std::vector<int32_t>{1, 2, 3, 100000, 5, -6}, q);
    EXPECT_EQ(q.getValue(0, 1), 100000);
    // Filled with 9, which is not among the pixel values, so an element left unwritten would show.
    std::vector<int16_t> out(6, 9);
    EXPECT_EQ(ZuParlLib::toShortArray(p, &out), &out);
    EXPECT_EQ(out, (std::vector<int16_t>{1, 2, 3, -4, 5, -6}));
}

TEST(ParlLib, RefusedArrays) {
    ZuMemoryPixelBufferm p(3, 2, Depth::BP32);
    // A mark that differs from the 3s in the source arrays: if a refused copy had begun with the
    // first pixel, it would read 3.
    p.setValue(0, 0, 8);
    // Index 4 is the first beyond 4 entries in x-outer order: (0,0) (0,1)
    // (1,0) (1,1)=4.
    struct Case {
        size_t length;
        std::string message;
    };
    // In that order the indices run 0, 3, 1, 4, 2, 5. Length 5 therefore fails only at the last
    // pixel and length 0 at the first.
    const Case cases[] = {{4, "Index 4 out of bounds for length 4"},
                          {0, "Index 0 out of bounds for length 0"},
                          {5, "Index 5 out of bounds for length 5"}};
    for (const auto& c : cases) {
        std::vector<int32_t> ints(c.length, 3);
        try {
            ZuParlLib::toPixels(ints, p);
            ADD_FAILURE() << c.length;
        } catch (const jsem::IndexError& e) {
            EXPECT_EQ(std::string(e.what()), "jsem.IndexError: " + c.message);
        }
        EXPECT_EQ(p.getValue(0, 0), 8) << "nothing written";
        // The other direction keeps the same rule: a target that is too short is refused before
        // any element changes.
        std::vector<int16_t> shorts(c.length, 3);
        EXPECT_THROW(ZuParlLib::toShortArray(p, &shorts), jsem::IndexError);
        EXPECT_EQ(shorts, std::vector<int16_t>(c.length, 3));
    }
    EXPECT_THROW(ZuParlLib::toPixels(static_cast<const std::vector<int32_t>*>(nullptr), p),
                 jsem::NullReference);
    EXPECT_THROW(ZuParlLib::toShortArray(p, nullptr), jsem::NullReference);
    EXPECT_THROW(ZuParlLib::binary(static_cast<std::vector<int16_t>*>(nullptr)), jsem::NullReference);
    // Nothing to copy: no array needed.
    zupkg::fund::parl::ZuParl empty;
    EXPECT_NO_THROW(ZuParlLib::toPixels(static_cast<const std::vector<int32_t>*>(nullptr), empty));
}

TEST(ParlLib, LabelingThroughTheLibrary) {
    if (std::getenv(kMissingMarker)) GTEST_SKIP() << "run without the library";
    // The sum 68 is added to each element of a, together with the element of b at the same index:
    // 68 + 1 + 10 = 79, 68 + 2 + 20 = 90. b has no third element, so the last is 68 + 3 = 71.
    std::vector<int16_t> a{1, 2, 3}, b{10, 20};
    auto r = ZuParlLib::labeling3D(a, b, 1, 2, 3, {4, 5}, {{6}, {7, 8}}, 9);
    // 1 + 2*2 + 3*3 + 9 + (4 + 5) + 1*6 + 2*(7 + 8) = 68
    EXPECT_EQ(r, (std::vector<int16_t>{79, 90, 71}));
    EXPECT_THROW(ZuParlLib::labeling3D(a, b, 1, 1, 1, {}, {}, -2), jsem::InvalidArgument);
}

TEST(ParlLib, MissingLibraryFailsLabelingOnly) {
    if (std::getenv(kMissingMarker)) {
        // The child: the converters still work, the labelling fails, twice.
        convertersWork();
        // The second round shows that a failed load is reported again and not taken for a loaded
        // library.
        for (int i = 0; i < 2; ++i)
            EXPECT_THROW(ZuParlLib::labeling3D({1}, {}, 1, 1, 1, {}, {}, 0), jsem::LinkError);
        return;
    }
    char self[PATH_MAX] = {};
    // readlink writes no terminator. The zeroed buffer and the size less one leave a zero byte at
    // the end even for the longest path.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // The loader reads the search path when a program starts: the child
    // starts without the stand-in's folder.
    std::string saved = std::getenv("LD_LIBRARY_PATH") ? std::getenv("LD_LIBRARY_PATH") : "";
    ::unsetenv("LD_LIBRARY_PATH");
    // The filter limits the child to this one test, and the marker sends it into the branch above.
    auto r = testsupport::runCommand({self, "--gtest_filter=ParlLib.MissingLibraryFailsLabelingOnly"}, {},
                                     {std::string(kMissingMarker) + "=1"});
    // Put back for the tests that run later in this process; a variable that was unset or empty
    // stays unset.
    if (!saved.empty()) ::setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // A filter that matches nothing can also exit with 0, so the summary line is needed to prove
    // that the test ran.
    EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

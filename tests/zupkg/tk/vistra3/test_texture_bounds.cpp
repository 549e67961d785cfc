// Texture files that claim more than memory or the renderer holds: the
// triangle fails with the toolkit's own failure, naming the file, and
// attaches nothing.
#include <gtest/gtest.h>

#include "AreaSupport.hpp"
#include "jsem/Failure.hpp"
#include "support/BoundedChild.hpp"
#include "support/TestSupport.hpp"

using namespace zupkg::tk::vistra3;

namespace {

std::string be16(int32_t v) {
    return std::string{char(v >> 8), char(v)};
}
std::string be32(int32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
// An MI file of a tag and a size element only: an image of zeros.
std::string sizeOnlyMi(int32_t x, int32_t y, int32_t z) {
    return be16(0) + be32(10) + "MIFormat00" + be16(1) + be32(16) + be32(x) + be32(y) + be32(z) + be32(8);
}

std::string textureOutcome(ZuVistraArea& area, const std::string& path) {
    try {
        area.addTextureTriangle(0, 0, 0, 1, 0, 0, 0, 1, 0, path, 0, 0, 1, 0, 0, 1);
    } catch (const jsem::Failure& f) {
        return f.toString();
    }
    return "attached";
}

} // namespace

TEST(TextureBounds, ASideBeyondTheRendererIsRefusedBeforeItsCopiesAreMade) {
    testsupport::TempDir dir;
    const std::string path = dir.file("wide.mi");
    testsupport::writeAll(path, sizeOnlyMi(20000, 3, 1));
    areatest::MemoryTextureArea area(50, 50);
    EXPECT_EQ(textureOutcome(area, path),
              "zupkg.fund.voxels.ZuVoxelMakingFailureException: texture image too "
              "large: 20000 pixels on a side, at most 16384 are taken");
    EXPECT_EQ(area.getObjectsTg()->numChildren(), 0);
}

TEST(TextureBounds, MemoryRunningOutNamesTheTextureFile) {
    if (testsupport::kAddressSanitizer) GTEST_SKIP() << "the address-space limit does not combine with ASan";
    testsupport::TempDir dir;
    const std::string path = dir.file("zeros.mi");
    // 16 GiB of zeros, in a child with 4 GiB of address space.
    testsupport::writeAll(path, sizeOnlyMi(32768, 32768, 16));
    areatest::MemoryTextureArea area(50, 50);
    const std::string got =
        testsupport::inBoundedChild([&] { return textureOutcome(area, path); }, uint64_t{4} << 30);
    EXPECT_EQ(got.rfind("jsem.OutOfMemoryError: " + path + ": not enough memory to read it", 0), 0u) << got;
}

// The voxel model's failure types: declared failures with their dotted names.
#include <gtest/gtest.h>

#include "zupkg/fund/voxels/ZuCannotChgDepthException.hpp"
#include "zupkg/fund/voxels/ZuUnknownDepthSpecifiedException.hpp"
#include "zupkg/fund/voxels/ZuVoxelMakingFailureException.hpp"
#include "zupkg/fund/voxels/ZuVoxelsException.hpp"

using namespace zupkg::fund::voxels;

TEST(VoxelFailures, AreDeclaredFailuresWithTheirNames) {
    // The text is the dotted name, then a colon and the message. ZuCannotChgDepthException is
    // built without a message, so its text ends after the name.
    struct Case {
        std::shared_ptr<jsem::Failure> failure;
        const char* text;
    } cases[] = {
        {std::make_shared<ZuVoxelsException>("x"), "zupkg.fund.voxels.ZuVoxelsException: x"},
        {std::make_shared<ZuVoxelMakingFailureException>("x"),
         "zupkg.fund.voxels.ZuVoxelMakingFailureException: x"},
        {std::make_shared<ZuUnknownDepthSpecifiedException>("x"),
         "zupkg.fund.voxels.ZuUnknownDepthSpecifiedException: x"},
        {std::make_shared<ZuCannotChgDepthException>(), "zupkg.fund.voxels.ZuCannotChgDepthException"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.failure->toString(), c.text);
        // raise() is called through the base pointer, yet what it throws must be catchable as
        // ZuException; a handler for that one type therefore covers all four kinds.
        EXPECT_THROW(c.failure->raise(), zupkg::fund::debug::ZuException) << c.text;
    }
}

TEST(VoxelFailures, KeepTheirCause) {
    // Built from another failure instead of a message; that failure has to stay reachable, with
    // its own name and text, through cause().
    ZuUnknownDepthSpecifiedException e(std::make_shared<jsem::IOError>("inner"));
    // An ASSERT, so that a missing cause ends the test before the next line dereferences it.
    ASSERT_NE(e.cause(), nullptr);
    EXPECT_EQ(e.cause()->toString(), "jsem.IOError: inner");
}

// Loading outside native libraries by name, with zlib standing in for one.
#include <gtest/gtest.h>

#include <cstring>

#include "jsem/Failure.hpp"
#include "jsem/NativeLibrary.hpp"

using jsem::LinkError;
using jsem::NativeLibrary;

TEST(NativeLibrary, BindsARoutineByName) {
    const auto z = NativeLibrary::load("z");
    // The caller supplies the signature; a symbol looked up by name carries no type to check it
    // against.
    const auto version = z->function<const char*()>("zlibVersion");
    EXPECT_EQ(std::strncmp(version(), "1.", 2), 0);
    EXPECT_THROW(z->symbol("noSuchRoutine"), LinkError);
}

TEST(NativeLibrary, RefusesMissingLibrariesAndPathsInNames) {
    // Besides the unknown name, these are empty, contain a slash or are just dots: a name must not
    // choose a directory.
    for (const char* name : {"ZuNoSuchLibrary", "", "../z", "/usr/lib/z", "a/b", ".."}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(NativeLibrary::load(name), LinkError);
    }
    try {
        NativeLibrary::load("ZuNoSuchLibrary");
        FAIL();
    } catch (const LinkError& e) {
        // Only the library's name is required in the message.
        EXPECT_NE(std::string(e.what()).find("ZuNoSuchLibrary"), std::string::npos) << e.what();
    }
}

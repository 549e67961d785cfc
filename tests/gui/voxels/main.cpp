// The clipboard and platform-image tests run with one application object,
// made before any test when there is a display; without one, the tests that
// need it skip.
#include <QApplication>
#include <gtest/gtest.h>

#include "support/TestSupport.hpp"

#include <memory>

#include "gui/Application.hpp"

int main(int argc, char** argv) {
    const testsupport::OwnDisplay display;
    std::unique_ptr<QApplication> app;
    if (gui::hasDisplay()) app = std::make_unique<QApplication>(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

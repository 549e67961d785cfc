// The window tests run with one application object, made before any test.
#include <QApplication>
#include <gtest/gtest.h>

#include "support/TestSupport.hpp"

int main(int argc, char** argv) {
    const testsupport::OwnDisplay display;
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The viewer's window tests run with one application object on a private
// 1920 x 1080 screen, so that sizes bound to the screen are the same everywhere.
#include <QApplication>
#include <gtest/gtest.h>

#include "support/TestSupport.hpp"

int main(int argc, char** argv) {
    const testsupport::OwnDisplay display(1920, 1080);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The displayer's tests draw in real windows: the application object is
// made once, after the surface format the renderer needs.
#include <QApplication>
#include <gtest/gtest.h>

#include "support/TestSupport.hpp"

#include "scene/Canvas3D.hpp"

int main(int argc, char** argv) {
    const testsupport::OwnDisplay display;
    ::testing::InitGoogleTest(&argc, argv);
    scene::GraphicsConfiguration::installDefaultFormat();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

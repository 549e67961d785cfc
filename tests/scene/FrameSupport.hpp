// Showing a canvas under the test's X server and reading its frames back.
#pragma once

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>

namespace scenetest {

// Shows the widget and waits until it is on screen and has painted.
inline bool showAndWait(QWidget& w) {
    w.show();
    if (!QTest::qWaitForWindowExposed(&w, 5000)) return false;
    QApplication::processEvents();
    return true;
}

inline QRgb at(const QImage& img, int x, int y) {
    return img.pixel(x, y) & 0xFFFFFFu;
}

} // namespace scenetest

// The motion panel of a display window: a switch between moving the objects
// and the view point, twelve step buttons (rotation and translation, each
// axis, forward and reverse) and the two step fields. The windows listening
// to a panel connect to its controls themselves; the switch is the panel's own.
#pragma once

#include <QWidget>

#include <array>
#include <string>

class QLineEdit;
class QPushButton;

namespace zupkg::tk::vistra3 {

class ZuVSController : public QWidget {
    Q_OBJECT

public:
    static inline const std::string 正 = "正";
    static inline const std::string 逆 = "逆";
    static inline const std::string 回転 = "回転";
    static inline const std::string 移動 = "移動";

    // rotationStep in radians; the degree field shows it in degrees.
    ZuVSController(double rotationStep, double translationStep);

    // "objects" while the buttons move the objects, "view point" otherwise.
    void labelMotionSwitch();

    // The twelve motion buttons in panel order: rotations x, y, z forward,
    // then reverse, then translations likewise.
    std::array<QPushButton*, 12> motionButtons() const;

    QPushButton* motionSwitch = nullptr;
    QPushButton* sync = nullptr;
    QPushButton *xfrot = nullptr, *yfrot = nullptr, *zfrot = nullptr;
    QPushButton *xrrot = nullptr, *yrrot = nullptr, *zrrot = nullptr;
    QPushButton *xftrans = nullptr, *yftrans = nullptr, *zftrans = nullptr;
    QPushButton *xrtrans = nullptr, *yrtrans = nullptr, *zrtrans = nullptr;
    QLineEdit* rotResTF = nullptr;
    QLineEdit* transResTF = nullptr;
    bool tObject_fViewPlatform = true;
};

} // namespace zupkg::tk::vistra3

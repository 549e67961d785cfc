/*
 * Builds the motion panel: a switch row on top, four rows of step buttons and a row with the two
 * step fields. The panel handles just its motion switch, flipping the flag and renewing the label;
 * the other controls are created and laid out here but get their actions from whoever connects to
 * them. The Qt parent, this panel, owns the child widgets and deletes them with itself.
 */
#include "zupkg/tk/vistra3/ZuVSController.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "jsem/NumberText.hpp"

namespace zupkg::tk::vistra3 {

namespace {
constexpr double kPi = 3.141592653589793;
}

ZuVSController::ZuVSController(double rotationStep, double translationStep) {
    tObject_fViewPlatform = true;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);

    motionSwitch = new QPushButton(this);
    sync = new QPushButton(QStringLiteral("sync"), this);
    grid->addWidget(new QLabel(QStringLiteral("Motion: "), this), 0, 0);
    grid->addWidget(motionSwitch, 0, 1);
    grid->addWidget(sync, 0, 2);
    // Needs both the flag and the switch button, so it comes after they are set.
    labelMotionSwitch();
    // Connected in the constructor, ahead of any listener. Qt calls directly connected slots in
    // connection order, so listeners find the flag already flipped.
    connect(motionSwitch, &QPushButton::clicked, this, [this] {
        // Once per click, however many windows listen to this panel.
        tObject_fViewPlatform = !tObject_fViewPlatform;
        labelMotionSwitch();
    });

    auto button = [this](const char* axis, const std::string& kind, const std::string& sense) {
        return new QPushButton(QString::fromUtf8(std::string(axis) + kind + sense), this);
    };
    xfrot = button("x", 回転, 正);
    yfrot = button("y", 回転, 正);
    zfrot = button("z", 回転, 正);
    xrrot = button("x", 回転, 逆);
    yrrot = button("y", 回転, 逆);
    zrrot = button("z", 回転, 逆);
    xftrans = button("x", 移動, 正);
    yftrans = button("y", 移動, 正);
    zftrans = button("z", 移動, 正);
    xrtrans = button("x", 移動, 逆);
    yrtrans = button("y", 移動, 逆);
    zrtrans = button("z", 移動, 逆);
    // Fetched only after all twelve pointers are assigned. Three buttons go in a row below the
    // switch: index 7, yftrans, lands in row 1 + 7 / 3 = 3, column 7 % 3 = 1.
    const auto buttons = motionButtons();
    for (size_t i = 0; i < buttons.size(); ++i)
        grid->addWidget(buttons[i], 1 + static_cast<int>(i / 3), static_cast<int>(i % 3));

    grid->addWidget(new QLabel(QStringLiteral("ΔΘ度,Δx="), this), 5, 0);
    // Radians become degrees for display: a step of pi / 18 shows as about 10.
    rotResTF = new QLineEdit(QString::fromStdString(jsem::numberText(rotationStep * 180.0 / kPi)), this);
    transResTF = new QLineEdit(QString::fromStdString(jsem::numberText(translationStep)), this);
    grid->addWidget(rotResTF, 5, 1);
    grid->addWidget(transResTF, 5, 2);

    resize(sizeHint());
    setVisible(true);
}

void ZuVSController::labelMotionSwitch() {
    motionSwitch->setText(tObject_fViewPlatform ? QStringLiteral("objects") : QStringLiteral("view point"));
}

// The constructor places the buttons by their index here, so a changed order moves them on the
// panel.
std::array<QPushButton*, 12> ZuVSController::motionButtons() const {
    return {xfrot, yfrot, zfrot, xrrot, yrrot, zrrot, xftrans, yftrans, zftrans, xrtrans, yrtrans, zrtrans};
}

} // namespace zupkg::tk::vistra3

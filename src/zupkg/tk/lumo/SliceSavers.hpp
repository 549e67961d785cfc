// The two slice-range savers of a viewer window. The animated-GIF saver
// writes the slices as the viewer maps them to colours, cut to its clip box,
// one frame a slice; the specified-z saver writes the slices' own values and
// depth, whole, as one MI image and closes itself after a successful save.
// Both refuse a range whose last slice lies before its first before any file
// is opened.
#pragma once

#include <QPointer>

#include <cstdint>
#include <string>

#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zupkg::fund::winv {
class ZuVoxelArea;
}

namespace zupkg::tk::lumo {

class ZuLumoFrame;

// directory, then a separator unless the directory already ends with one, then name.
std::string joinPath(const std::string& directory, const std::string& name);

class AGifSaver : public fund::sframe::ZuSimpleFrame {
public:
    static AGifSaver* create(ZuLumoFrame& lmf);
    explicit AGifSaver(ZuLumoFrame& lmf);
    ~AGifSaver() override;

    // Writes the GIF; a failure is raised and the monitor keeps "saving".
    void saveFile(const std::string& directory, const std::string& name) override;
    // From the toolkit's events (the File items): a failure reported.
    void actionPerformed(QObject* source) override;
    void closeFrame() override;

    QPointer<ZuLumoFrame> lmf;
    QSpinBox* z0Spn = nullptr;
    QSpinBox* z1Spn = nullptr;
    QLineEdit* delayTimeTF = nullptr;
    QLineEdit* loopTF = nullptr;
    QLabel* monitor = nullptr;
};

class SpecifiedZSaver : public fund::sframe::ZuSimpleFrame {
public:
    static SpecifiedZSaver* create(ZuLumoFrame& lmf);
    explicit SpecifiedZSaver(ZuLumoFrame& lmf);

    void perform(QObject* source);
    void actionPerformed(QObject* source) override;
    // Writes the slices; a failure goes to the debug convention and the
    // window stays open.
    void saveFile(const std::string& directory, const std::string& name) override;
    // The save itself, raising its failure.
    void save(const std::string& path);

    QPushButton* currZBtn = nullptr;
    QSpinBox* z0Spn = nullptr;
    QSpinBox* z1Spn = nullptr;
    QPointer<fund::winv::ZuVoxelArea> va;
    QPointer<ZuLumoFrame> lmf;

protected:
    void addListeners() override;
};

} // namespace zupkg::tk::lumo

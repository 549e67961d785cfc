// The mask overlayer window of one viewer window: eight rows, each a mask
// image read from a file, a label, a combination ("-", "or", "and", "set")
// and a colour, tinting the viewer's grey wherever the row's mask holds its
// label. Only the display changes.
//
// The display area's setter is a MaskOverlaySetter shared with the window:
// it may outlive the window (a viewer may have saved it and put it back
// later) and then shows the plain grey of its range.
#pragma once

#include <QPointer>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"
#include "zupkg/fund/winv/ZuValueSetter.hpp"

class QAction;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zupkg::tk::lumo {

class ZuLumoFrame;

// The grey of a fixed range, tinted by the rows that take part.
class MaskOverlaySetter : public virtual fund::winv::ZuGrayDisplayValueSetter {
public:
    enum class Type { NONE, OR, AND, SET };
    struct Row {
        std::shared_ptr<fund::voxels::ZuVoxels> mask;
        int32_t label = 1;
        Type type = Type::NONE;
        // The packed colour, red in the low byte.
        int32_t color = 0;
    };

    explicit MaskOverlaySetter(fund::winv::ZuRange minMax);

    // The grey of value, then every taking part row in order.
    int32_t colorAt(int32_t value, int32_t x, int32_t y, int32_t z) const;
    void setValue(fund::winv::ZuVoxelArea& area, int32_t x, int32_t y, int32_t z, int32_t value) override;
    // The same over a box in typed loops: the grey of every point, then one
    // pass per taking part row.
    bool setValues(fund::winv::ZuVoxelArea& area, const fund::voxels::ZuConstVoxels::Direct& mem, int32_t z,
                   int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;

    fund::winv::ZuValueNormalizerImpl vnormalizer;
    std::vector<Row> rows;
    bool overlayFlag = false;
};

class MaskOverlayer : public fund::sframe::ZuSimpleFrame {
public:
    // The initial red, green and blue texts of the eight rows.
    static const std::array<std::array<const char*, 3>, 8> MASK_BGR;
    static constexpr const char* TYPES[] = {"-", "or", "and", "set"};

    struct Mask {
        QPushButton* fileOpenBtn = nullptr;
        QLineEdit* fileNameTF = nullptr;
        QSpinBox* tgtValueSP = nullptr;
        QComboBox* maskTypeCB = nullptr;
        QLineEdit *redTF = nullptr, *greenTF = nullptr, *blueTF = nullptr;
        std::shared_ptr<fund::voxels::ZuVoxels> maskImg;
    };

    static MaskOverlayer* create(ZuLumoFrame& lmf);
    explicit MaskOverlayer(ZuLumoFrame& lmf);
    ~MaskOverlayer() override;

    // The handling of an event, its failure raised.
    void perform(QObject* source);
    // From the toolkit's events: perform, a failure reported.
    void actionPerformed(QObject* source) override;
    void stateChanged(QObject* source);
    // Gives row (0 to 7) the mask of the path, read once per path and
    // shared; a file no reader takes is raised and the row keeps its mask.
    void loadMask(int32_t row, const std::string& directory, const std::string& name);
    // Hands the rows to the setter. A row taking part with a colour field
    // that is no integer, or a mask that does not cover the image, is
    // reported once and drawn as "-".
    void syncRows();
    void redraw();
    void closeFrame() override;

    QPointer<ZuLumoFrame> lmf;
    std::vector<Mask> masks;
    std::map<std::string, std::shared_ptr<fund::voxels::ZuVoxels>> fileNamesToMaskImages;
    QAction* overlayMI = nullptr;
    QPushButton* overlayBtn = nullptr;
    std::shared_ptr<MaskOverlaySetter> setter;
    std::shared_ptr<fund::winv::ZuValueSetter> savedSetter;

protected:
    void addListeners() override;
    void makeFrame(const MenuSpec& menuSpec) override;

private:
    void restore();
    bool closed_ = false;
    // The row problems already reported, so that each is told once.
    std::vector<std::string> reported_;
};

} // namespace zupkg::tk::lumo

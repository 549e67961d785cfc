// The value extractor: a tool window of one viewer that shows only the
// pixel values listed in its text area; every other value is drawn as 0.
// It changes the display only, never the image.
#pragma once

#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zupkg/fund/bbox/ZuBBox2i.hpp"
#include "zupkg/fund/sframe/ZuSimpleFrame.hpp"
#include "zupkg/fund/winv/ZuVoxelArea.hpp"

class QPlainTextEdit;
class QPushButton;

namespace zupkg::tk::lumo {

class ZuLumoFrame;

// The listed values as sorted, disjoint, non-adjacent closed intervals: a
// list of any span costs only its number of entries.
class ListedValues {
public:
    void add(int32_t lo, int32_t hi);
    bool contains(int32_t v) const {
        // One span, the common list: two compares.
        if (spans_.size() == 1) return v >= spans_[0].first && v <= spans_[0].second;
        if (!flags_.empty()) {
            const uint32_t i = static_cast<uint32_t>(v) - static_cast<uint32_t>(flagsFrom_);
            return i < flags_.size() && flags_[i] != 0;
        }
        return containsInSpans(v);
    }
    bool empty() const { return spans_.empty(); }
    const std::vector<std::pair<int32_t, int32_t>>& spans() const { return spans_; }
    // The smallest and largest listed value; none for an empty list.
    std::optional<std::pair<int32_t, int32_t>> bounds() const;

private:
    bool containsInSpans(int32_t v) const;
    void normalize();
    std::vector<std::pair<int32_t, int32_t>> spans_;
    // A flag a value from the smallest listed one, kept only while the span
    // is small; any span still works through the intervals.
    std::vector<uint8_t> flags_;
    int32_t flagsFrom_ = 0;
    bool sorted_ = true;
    friend class ValueExtractor;
};

class ValueExtractor : public fund::sframe::ZuSimpleFrame {
public:
    // Builds and shows the window of the viewer.
    static ValueExtractor* create(ZuLumoFrame* lmf);
    explicit ValueExtractor(ZuLumoFrame* lmf);

    // The list syntax: comma-separated cells over any number of lines, "#"
    // lines are comments; a number lists its integer part, "a>b" the values a
    // to b (nothing when b < a). A bad range cell is an IndexError or a
    // NumberFormatError naming the cell.
    static ListedValues parseEffectiveValues(const std::string& text);

    // Hides the unlisted values of box on the area's current slice; points
    // outside the image are skipped.
    void display(fund::winv::ZuVoxelArea& area, const fund::bbox::ZuBBox2i& box) const;
    // The two ways display draws, each drawing exactly what the other does:
    // straight from the image's storage into the display buffer, which only
    // a setter that promises one colour for the value 0 allows (false, and
    // nothing drawn, otherwise); and point by point through the area's
    // getValue and setValue, which any area and setter allow.
    bool displayFromStorage(fund::winv::ZuVoxelArea& area, const fund::bbox::ZuBBox2i& box) const;
    void displayPointByPoint(fund::winv::ZuVoxelArea& area, const fund::bbox::ZuBBox2i& box) const;
    std::string extractLabel() const { return extractOn ? "extractOn" : "extractOff"; }

    void actionPerformed(QObject* source) override;
    void closeFrame() override;

    QPlainTextEdit* csvTA = nullptr;
    QPushButton* extractBtn = nullptr;
    QAction* selectAllMI = nullptr;
    QAction* copyMI = nullptr;
    QAction* pasteMI = nullptr;
    // None until the first parse and again after every edit of the text.
    std::optional<ListedValues> listed;
    bool extractOn = false;

protected:
    void addListeners() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The box cut to the area's image on its current slice; none when
    // extraction is off, there is no table, or the slice is outside.
    struct Region {
        int32_t z, x0, y0, x1, y1;
    };
    std::optional<Region> region(const fund::winv::ZuVoxelArea& area, const fund::bbox::ZuBBox2i& box) const;
    void toggle();
    QPointer<ZuLumoFrame> lmf_;
};

} // namespace zupkg::tk::lumo

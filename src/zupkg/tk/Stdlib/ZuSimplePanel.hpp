// A plain panel: a widget holding a layout.
#pragma once

#include <cstdint>

#include <QWidget>

class QLayout;

namespace zupkg::tk::Stdlib {

class ZuSimplePanel : public QWidget {
public:
    // A panel whose children flow left to right.
    ZuSimplePanel();
    // A panel with that layout, which it takes over; a null one fails.
    explicit ZuSimplePanel(QLayout* layout);
    // A grid of rows x columns cells, filled row by row by addCell; the
    // panel fills its background, tracks the mouse and keeps its enabled
    // state.
    ZuSimplePanel(int32_t rows, int32_t columns);

    // The next free cell of the grid form; the panel takes the widget over.
    void addCell(QWidget* widget);

    int32_t gridRows() const { return rows_; }
    int32_t gridColumns() const { return columns_; }

private:
    int32_t rows_ = 0;
    int32_t columns_ = 0;
    int32_t filled_ = 0;
};

} // namespace zupkg::tk::Stdlib

/*
 * Sets up a widget with one layout, chosen by the constructor used. The grid form also stores its
 * row and column counts, from which addCell() works out the next cell by counting the widgets
 * added so far.
 */
#include "zupkg/tk/Stdlib/ZuSimplePanel.hpp"

#include <string>

#include <QGridLayout>
#include <QHBoxLayout>

#include "jsem/Failure.hpp"

namespace zupkg::tk::Stdlib {

ZuSimplePanel::ZuSimplePanel() {
    setLayout(new QHBoxLayout);
} // owned by the panel

ZuSimplePanel::ZuSimplePanel(QLayout* layout) {
    if (!layout) throw jsem::NullReference("ZuSimplePanel: the layout is null");
    setLayout(layout);
}

ZuSimplePanel::ZuSimplePanel(int32_t rows, int32_t columns) : rows_(rows), columns_(columns) {
    // One side may be zero and so open-ended, but not both, because addCell() divides by one of
    // the two counts.
    if (rows < 0 || columns < 0 || (rows == 0 && columns == 0))
        throw jsem::InvalidArgument("ZuSimplePanel: invalid grid " + std::to_string(rows) + " x " +
                                    std::to_string(columns));
    setLayout(new QGridLayout); // owned by the panel
    setAutoFillBackground(true);
    setMouseTracking(true);
    setEnabled(isEnabled());
}

void ZuSimplePanel::addCell(QWidget* widget) {
    auto* grid = qobject_cast<QGridLayout*>(layout());
    if (!grid) throw jsem::UnsupportedOperation("ZuSimplePanel: addCell needs the grid form");
    if (!widget) throw jsem::NullReference("ZuSimplePanel: the widget is null");
    // A zero count on one side grows along it, as a grid of that form does.
    const int32_t row = columns_ > 0 ? filled_ / columns_ : filled_ % rows_;
    // With 3 columns the fifth widget (filled_ is 4) goes to row 1, column 1; with 2 rows and 0
    // columns it goes to row 0, column 2.
    const int32_t column = columns_ > 0 ? filled_ % columns_ : filled_ / rows_;
    grid->addWidget(widget, row, column);
    ++filled_;
}

} // namespace zupkg::tk::Stdlib

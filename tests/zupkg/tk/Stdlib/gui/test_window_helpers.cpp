// The appendable text area (appending without a paragraph break, null,
// parts of a text in UTF-16 units) and the simple panel's three forms.
#include <gtest/gtest.h>

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <optional>
#include <string>

#include "jsem/Failure.hpp"
#include "zupkg/tk/Stdlib/ZuAppendableTextArea.hpp"
#include "zupkg/tk/Stdlib/ZuSimplePanel.hpp"

namespace {

using zupkg::tk::Stdlib::ZuAppendableTextArea;
using zupkg::tk::Stdlib::ZuSimplePanel;

// The calls chain because append returns the area. An empty optional is not skipped but appended
// as the word null.
TEST(ZuAppendableTextArea, AppendsWithoutParagraphBreaks) {
    ZuAppendableTextArea area("first");
    area.append(std::optional<std::string>(" second")).append(u'!').append(std::optional<std::string>());
    EXPECT_EQ(area.toPlainText().toStdString(), "first second!null");
    // The document counts paragraphs as blocks. Three appends must leave one block, and only the
    // line break inside the appended text below opens a second.
    EXPECT_EQ(area.document()->blockCount(), 1);
    area.append(std::optional<std::string>("\nline"));
    EXPECT_EQ(area.toPlainText().toStdString(), "first second!null\nline");
    EXPECT_EQ(area.document()->blockCount(), 2);
}

TEST(ZuAppendableTextArea, AppendsPartsInUtf16Units) {
    ZuAppendableTextArea area;
    // "画" is one unit, "𝄞" two.
    area.append(std::optional<std::string>("a画𝄞b"), 1, 4);
    // The end is exclusive: unit 1 is the first character and units 2 and 3 are the surrogate pair
    // of the second, so 1 to 4 stops before b.
    EXPECT_EQ(area.toPlainText().toStdString(), "画𝄞");
    // A start equal to the length is allowed when the end equals it too, and adds nothing.
    area.append(std::optional<std::string>("xyz"), 3, 3);
    EXPECT_EQ(area.toPlainText().toStdString(), "画𝄞");
    // The form with a range needs a real text, unlike the plain append, which writes null for a
    // missing one.
    EXPECT_THROW(area.append(std::nullopt, 0, 0), jsem::NullReference);
    // In turn a negative start, a start after the end, and an end beyond the three units of abc.
    const struct { int32_t start, end; } bad[] = {{-1, 1}, {2, 1}, {0, 4}};
    for (const auto& b : bad)
        EXPECT_THROW(area.append(std::optional<std::string>("abc"), b.start, b.end), jsem::IndexError)
            << b.start << ", " << b.end;
    // The refused calls must leave the text as it was.
    EXPECT_EQ(area.toPlainText().toStdString(), "画𝄞");
}

TEST(ZuAppendableTextArea, SizesAndScrollBars) {
    // The numbers are rows, then columns. Pixel sizes depend on the font, so the size hints are
    // only compared with each other.
    ZuAppendableTextArea small("t", 2, 10), large("t", 20, 80);
    EXPECT_EQ(large.rows(), 20);
    EXPECT_EQ(large.columns(), 80);
    EXPECT_GT(large.sizeHint().width(), small.sizeHint().width());
    EXPECT_GT(large.sizeHint().height(), small.sizeHint().height());
    ZuAppendableTextArea none("t", 2, 10, ZuAppendableTextArea::SCROLLBARS_NONE);
    EXPECT_EQ(none.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(none.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    ZuAppendableTextArea vertical("t", 2, 10, ZuAppendableTextArea::SCROLLBARS_VERTICAL_ONLY);
    EXPECT_EQ(vertical.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(vertical.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_THROW(ZuAppendableTextArea(-1, 3), jsem::InvalidArgument);
}

TEST(ZuSimplePanel, ThreeForms) {
    ZuSimplePanel plain;
    EXPECT_NE(plain.layout(), nullptr);
    auto* column = new QVBoxLayout; // the panel takes it over
    ZuSimplePanel given(column);
    EXPECT_EQ(given.layout(), column);
    // The cast selects the constructor that takes a layout, which refuses null.
    EXPECT_THROW(ZuSimplePanel(static_cast<QLayout*>(nullptr)), jsem::NullReference);

    ZuSimplePanel grid(2, 3);
    EXPECT_TRUE(grid.autoFillBackground());
    EXPECT_TRUE(grid.hasMouseTracking());
    EXPECT_TRUE(grid.isEnabled());
    // Two rows of three have room for six cells; five are added, so the last place stays free.
    for (int i = 0; i < 5; ++i)
        grid.addCell(new QLabel(QString::number(i)));
    // qobject_cast gives null for any other kind of layout, and the assertion then stops the test
    // before the pointer is used.
    auto* cells = qobject_cast<QGridLayout*>(grid.layout());
    ASSERT_NE(cells, nullptr);
    // Row by row: cell 4 is row 1, column 1.
    auto* item = cells->itemAtPosition(1, 1);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(qobject_cast<QLabel*>(item->widget())->text(), "4");
    // Cell 2 closes the first row, which shows that the row length is the second constructor
    // argument.
    EXPECT_EQ(qobject_cast<QLabel*>(cells->itemAtPosition(0, 2)->widget())->text(), "2");
    // A panel made without rows and columns has no grid to fill, so adding a cell is refused.
    EXPECT_THROW(plain.addCell(new QLabel), jsem::UnsupportedOperation);
    EXPECT_THROW(ZuSimplePanel(-1, 2), jsem::InvalidArgument);
}

} // namespace

// The pixel descriptor window and its table.
#include "zupkg/tk/lumo/PixelDescriptor.hpp"

#include <vector>

#include "jsem/Cell.hpp"
#include "jsem/Failure.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/tk/lumo/HelpLMF.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

using fund::debug::ZuDebug;

namespace {

bool integerCell(const jsem::ObjectRef& cell, int64_t& value) {
    jsem::CellValue v;
    // A null cell, or one that does not unbox, counts as not an integer; value then keeps what the
    // caller put in it.
    if (!cell || !jsem::unboxCell(*cell, v)) return false;
    switch (v.kind) {
    case jsem::CellKind::Byte:
    case jsem::CellKind::Short:
    case jsem::CellKind::Integer:
    case jsem::CellKind::Long:
        value = v.integer;
        return true;
    default:
        return false;
    }
}

// The delimiter keeps (1, 23) and (12, 3) apart as "1 23" and "12 3". readTable stores and
// describePixel looks up with this same key, so its form must stay common to both.
std::string keyOf(int64_t x, int64_t y) {
    return std::to_string(x) + PixelDescriptor::DELIMITER + std::to_string(y);
}

} // namespace

bool CsvForPD::necessaryRow(const fund::oline3::ZuObjLine& row) {
    // Counted before any test, so the error gives the row's position among all rows offered, not
    // among those kept.
    ++rowsSeen_;
    int64_t x = 0, y = 0;
    if (row.size() < 2 || !integerCell(row.get(0), x) || !integerCell(row.get(1), y))
        throw jsem::TypeMismatch("Row " + std::to_string(rowsSeen_) +
                                 " of the pixel descriptions does not start with integer x and y cells");
    return bbox.x0 <= x && x <= bbox.x1 && bbox.y0 <= y && y <= bbox.y1;
}

PixelDescriptor* PixelDescriptor::create(ZuLumoFrame* lmf, const std::string& title,
                                         const std::string& text) {
    auto* pd = newFrame<PixelDescriptor>(lmf, title);
    pd->setHelpTitleMessage("LM" + std::to_string(lmf->indexLM()), HelpPD::message());
    pd->makeFrame(text, 0, 0, std::string("Fo-cH"));
    return pd;
}

PixelDescriptor::PixelDescriptor(ZuLumoFrame* lmf, const std::string& title)
    : ZuTextAreaFrame(title), lmf_(lmf) {}

void PixelDescriptor::readTable(const std::string& path) {
    if (!lmf_) throw jsem::NullReference("The pixel descriptor's viewer is closed");
    CsvForPD table(*lmf_->displayArea("describe pixel").getClipBox());
    try {
        table.readCommaSeparatedCsv(path);
    } catch (const jsem::Failure& e) {
        throw jsem::IOError("Reading the pixel descriptions " + path + ": " + e.what());
    }
    // Filled aside and moved into pdata only after the loop, so a failure while reading leaves the
    // earlier descriptions in use.
    Descriptions fresh;
    std::vector<std::string> refused;
    const int32_t rows = table.ysize();
    for (int32_t r = 0; r < rows; ++r) {
        const int32_t cells = table.xsize(r);
        int64_t x = 0, y = 0, z = 0;
        // The cell count is tested first, so columns 0 to 2 exist when they are read. z is checked
        // as 64 bits before it is narrowed for the map key; otherwise 4294967296 would end up as
        // slice 0.
        if (cells < 3 || !integerCell(table.get(0, r), x) || !integerCell(table.get(1, r), y) ||
            !integerCell(table.get(2, r), z) || z < 0 || z > INT32_MAX) {
            refused.push_back(std::to_string(r + 1));
            continue;
        }
        std::string text;
        // Column 3 is reserved and skipped. Each later cell adds a delimiter, even an empty one:
        // "a", empty, "b" gives "a", two spaces, "b" and a space. A row of three or four cells is
        // kept with an empty text.
        for (int32_t c = 4; c < cells; ++c) {
            const jsem::ObjectRef cell = table.get(c, r);
            // An empty free cell is the empty text.
            if (cell) text += cell->toString();
            text += DELIMITER;
        }
        // A later row for the same x, y and z replaces the earlier text.
        fresh[static_cast<int32_t>(z)][keyOf(x, y)] = std::move(text);
    }
    append(path + LSEP);
    pdata = std::move(fresh);
    // Raised only after the new table is in place, so the accepted rows can be described even
    // though the caller gets an error.
    if (!refused.empty()) {
        std::string list;
        for (const auto& r : refused)
            list += (list.empty() ? "" : ", ") + r;
        throw jsem::IndexError("The pixel descriptions " + path +
                               " have rows without a slice z >= 0 (kept rows " +
                               "inside the crop, counted from 1: " + list + "); they were left out");
    }
}

void PixelDescriptor::openFile(const std::string& directory, const std::string& name) {
    try {
        std::string path = directory;
        if (!path.empty() && path.back() != '/') path += fund::io::ZuIOMacro::FSEP;
        readTable(path + name);
    } catch (const std::exception& e) {
        ZuDebug::treatException(e);
    }
}

void PixelDescriptor::describePixel(int32_t x, int32_t y, int32_t z) {
    // The last position changes only when a text is appended, so going from a described pixel over
    // undescribed ones and back does not append its text again.
    if (!pdata || (x == prevX && y == prevY && z == prevZ)) return;
    const auto slice = pdata->find(z);
    if (slice == pdata->end()) return;
    const auto found = slice->second.find(keyOf(x, y));
    if (found == slice->second.end()) return;
    append(std::to_string(x) + DELIMITER + std::to_string(y) + DELIMITER + std::to_string(z) + DELIMITER +
           found->second + LSEP);
    prevX = x;
    prevY = y;
    prevZ = z;
}

void PixelDescriptor::closeFrame() {
    // Cleared only if the viewer still points to this window, so that another descriptor
    // registered there is kept.
    if (lmf_ && lmf_->pdesc == this) lmf_->pdesc = nullptr;
    ZuTextAreaFrame::closeFrame();
}

} // namespace zupkg::tk::lumo

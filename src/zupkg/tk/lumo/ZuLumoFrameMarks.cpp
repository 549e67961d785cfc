// The viewer's marks: rows of the shared mark table whose id matches the
// window's image name, drawn as crosses or circles over the refresh.
#include <string>

#include "jsem/Failure.hpp"
#include "jsem/Regex.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/tk/Stdlib/ZuDrawer.hpp"
#include "zupkg/tk/lumo/LMMarkFeatures.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

using fund::debug::ZuDebug;

namespace {

std::string underscored(std::string s) {
    for (char& c : s) {
        if (c == '\\') c = '_';
    }
    return s;
}

const std::string kBadCellLine = "候補点の座標値，マークサイズ，カラーは全て整数値で記述して下さい．";

} // namespace

const std::array<const char*, 14> ZuLumoFrame::FCSV_MARK = {
    "id",         "画像ファイル名",
    "x",          "x座標(整数値)",
    "y",          "y座標(整数値)",
    "z",          "z座標(整数値)",
    "mark_color", "マークの色 BGR を整数で指定する(例えば赤は 0x0000ff)．",
    "mark_type",  "マークの形を指定する．中抜き十字形:cross，丸形:circle",
    "mark_size",  "マークの大きさを整数値で指定する"};

std::string ZuLumoFrame::toFCSVMARKString() {
    std::string s;
    for (size_t i = 0; i + 1 < FCSV_MARK.size(); i += 2)
        s += std::string("\t") + FCSV_MARK[i] + "\t" + FCSV_MARK[i + 1] + fund::io::ZuIOMacro::LSEP;
    return s;
}

bool ZuLumoFrame::markRowMatches(const std::string& id, const std::string& imageName) {
    return jsem::regexMatches(".*" + underscored(id) + ".*", imageName) ||
           jsem::regexMatches(".*" + underscored(imageName) + ".*", id);
}

std::vector<LMMark> ZuLumoFrame::extractLMMark() const {
    const auto& table = markShare();
    if (!table) throw jsem::IOError("No FCsv File");
    // A table without an id column fails here, before any row.
    table->fieldIndex(FCSV_MARK_ID);
    std::vector<LMMark> marks;
    for (int32_t row = 1; row < table->ysize(); ++row) {
        try {
            const auto id = table->getString(row, FCSV_MARK_ID);
            if (!id || id->empty())
                throw jsem::InvalidArgument("Row " + std::to_string(row) + " of the mark table has no id");
            if (!markRowMatches(*id, imageName)) continue;
        } catch (const std::exception& e) {
            // One bad row leaves the others to be built.
            ZuDebug::treatException(e, fund::io::ZuIOMacro::LSEP + kBadCellLine);
            continue;
        }
        LMMark m;
        try {
            m.x = table->getInt(row, FCSV_MARK_X);
            m.y = table->getInt(row, FCSV_MARK_Y);
            m.z = table->getInt(row, FCSV_MARK_Z);
            m.type = FCSV_MARK_TYPE_CROSS;
            m.color = 0xffffff;
            m.size = 2;
            m.type = table->getString(row, FCSV_MARK_TYPE);
            m.color = table->getInt(row, FCSV_MARK_COLOR);
            m.size = table->getInt(row, FCSV_MARK_SIZE);
        } catch (const std::exception& e) {
            ZuDebug::treatException(e, fund::io::ZuIOMacro::LSEP + kBadCellLine);
        }
        marks.push_back(m);
    }
    return marks;
}

void ZuLumoFrame::drawMarks(const ZuBBox2i&) {
    if (!markShare()) throw jsem::IOError("No FCsv File");
    if (!mark) {
        // Built now, drawn from the next refresh on.
        mark = extractLMMark();
        return;
    }
    const int32_t z = area("marks").currentZ();
    for (const LMMark& m : *mark) {
        if (m.z == z) drawMark(m);
    }
}

void ZuLumoFrame::drawMark(const LMMark& m) {
    ZuVoxelArea& a = area("marks");
    if (m.type == std::optional<std::string>(FCSV_MARK_TYPE_CROSS)) {
        Stdlib::ZuDrawer::drawCrossCursor(m.x, m.y, 2, m.color, a);
    } else if (m.type == std::optional<std::string>(FCSV_MARK_TYPE_CIRCLE)) {
        // The marks land in the display, which has the area's sizes.
        Stdlib::ZuDrawer::drawCircleWithinSizes(m.x, m.y, m.size, m.color, a);
    } else {
        // A missing type is reported like an unknown one; the other marks are still drawn.
        ZuDebug::printw("Invalid Mark Type : " + m.type.value_or("null") + fund::io::ZuIOMacro::LSEP);
    }
}

void ZuLumoFrame::setLocalFCsv() {
    if (markLocal) return;
    const auto& table = markShare();
    if (!table) throw jsem::IOError("No FCsv File");
    markLocal = LMMarkFeatures::localTable(*table, imageName);
}

std::vector<fund::debug::ZuTextAreaFrame*> ZuLumoFrame::printFeatureVectorOfMarkPoint() {
    if (!markOn) return {};
    setLocalFCsv();
    return LMMarkFeatures::show(*markLocal, mouseClickedX, mouseClickedY, area("marks").currentZ());
}

} // namespace zupkg::tk::lumo
